// The shader lint: every "VertexProg" and "FragmentShader" record of the packages the project ships (the
// packages marked SHIPPED in the build) and of the shader fixtures translates, and links with a
// pass-through partner on an OpenGL 3.3 compatibility context of SDL's offscreen driver. A failure names
// the package, the record and the reason; the lint says how many shaders it checked, and finding none is
// a failure.
#include "Platform/d3d9/d3d9_ShaderTranslator.h"

#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "tools/package_builder.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

namespace {

// A compiled shader record as the cache hands it over: its header, render class and code.
class LintRecord : public Resource {
public:
    explicit LintRecord(const char* name) : Resource(name) {}

    ResourceHeader header;
    std::string render_class;
    std::vector<u8> code;

protected:
    bool do_load(InStream& stream) override {
        if (!header.read(stream))
            return false;
        char tag[4] = {};
        stream.read(4, tag);
        render_class.assign(tag, 4);
        code.resize(stream.remaining());
        return stream.read(u32(code.size()), code.data()) == code.size();
    }
    bool do_unload() override { return true; }
    bool do_release_device_objects() override { return true; }
    bool do_restore_device_objects() override { return true; }
};

// The GL calls of the lint, through SDL's loader.
struct Gl {
    PFNGLCREATESHADERPROC CreateShader;
    PFNGLSHADERSOURCEPROC ShaderSource;
    PFNGLCOMPILESHADERPROC CompileShader;
    PFNGLGETSHADERIVPROC GetShaderiv;
    PFNGLGETSHADERINFOLOGPROC GetShaderInfoLog;
    PFNGLDELETESHADERPROC DeleteShader;
    PFNGLCREATEPROGRAMPROC CreateProgram;
    PFNGLATTACHSHADERPROC AttachShader;
    PFNGLLINKPROGRAMPROC LinkProgram;
    PFNGLGETPROGRAMIVPROC GetProgramiv;
    PFNGLGETPROGRAMINFOLOGPROC GetProgramInfoLog;
    PFNGLDELETEPROGRAMPROC DeleteProgram;
};

// An OpenGL 3.3 compatibility context on a hidden window of SDL's offscreen driver. The one the lint uses
// stays open until the process ends (shared()): what Mesa's driver keeps for the process then stays
// reachable, where closing the context and unloading the driver leaves it to the leak checker.
class OffscreenGl {
public:
    // The process's context, opened on first use; null with the reason when it cannot be had.
    static const OffscreenGl* shared(std::string& error) {
        static std::string failure;
        static OffscreenGl* gl = nullptr;
        if (!gl && failure.empty()) {
            OffscreenGl* made = new OffscreenGl;
            if (made->open(failure))
                gl = made;
            else
                delete made;
        }
        error = failure;
        return gl;
    }

    ~OffscreenGl() {
        if (_context)
            SDL_GL_DeleteContext(_context);
        if (_window)
            SDL_DestroyWindow(_window);
        if (_video)
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool open(std::string& error) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            return fail("SDL_InitSubSystem", error);
        _video = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        _window = SDL_CreateWindow("shader lint", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (!_window)
            return fail("SDL_CreateWindow", error);
        _context = SDL_GL_CreateContext(_window);
        if (!_context)
            return fail("SDL_GL_CreateContext", error);
        bool all = true;
        auto load = [&all](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(SDL_GL_GetProcAddress(name));
            all = all && function;
        };
        load(gl.CreateShader, "glCreateShader");
        load(gl.ShaderSource, "glShaderSource");
        load(gl.CompileShader, "glCompileShader");
        load(gl.GetShaderiv, "glGetShaderiv");
        load(gl.GetShaderInfoLog, "glGetShaderInfoLog");
        load(gl.DeleteShader, "glDeleteShader");
        load(gl.CreateProgram, "glCreateProgram");
        load(gl.AttachShader, "glAttachShader");
        load(gl.LinkProgram, "glLinkProgram");
        load(gl.GetProgramiv, "glGetProgramiv");
        load(gl.GetProgramInfoLog, "glGetProgramInfoLog");
        load(gl.DeleteProgram, "glDeleteProgram");
        if (!all)
            error = "the context lacks the GL 2.0 shader calls";
        return all;
    }

    // Compiles both stages and links them; false with the compiler's or linker's log.
    bool link(const std::string& vertex, const std::string& fragment, std::string& error) const {
        const GLuint vs = compile(GL_VERTEX_SHADER, vertex, "vertex", error);
        const GLuint fs = vs ? compile(GL_FRAGMENT_SHADER, fragment, "fragment", error) : 0;
        bool ok = vs && fs;
        if (ok) {
            const GLuint program = gl.CreateProgram();
            gl.AttachShader(program, vs);
            gl.AttachShader(program, fs);
            gl.LinkProgram(program);
            GLint linked = 0;
            gl.GetProgramiv(program, GL_LINK_STATUS, &linked);
            if (!linked) {
                char log[2048] = "";
                gl.GetProgramInfoLog(program, sizeof(log), nullptr, log);
                error = std::string("does not link: ") + log;
                ok = false;
            }
            gl.DeleteProgram(program);
        }
        if (vs)
            gl.DeleteShader(vs);
        if (fs)
            gl.DeleteShader(fs);
        return ok;
    }

    Gl gl = {};

private:
    bool fail(const char* call, std::string& error) {
        error = std::string(call) + " failed: " + SDL_GetError();
        return false;
    }

    GLuint compile(GLenum stage, const std::string& text, const char* what, std::string& error) const {
        const GLuint shader = gl.CreateShader(stage);
        const char* source = text.c_str();
        gl.ShaderSource(shader, 1, &source, nullptr);
        gl.CompileShader(shader);
        GLint compiled = 0;
        gl.GetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
        if (compiled)
            return shader;
        char log[2048] = "";
        gl.GetShaderInfoLog(shader, sizeof(log), nullptr, log);
        error = std::string("the ") + what + " shader does not compile: " + log;
        gl.DeleteShader(shader);
        return 0;
    }

    SDL_Window* _window = nullptr;
    SDL_GLContext _context = nullptr;
    bool _video = false;
};

const char* const PassThroughFragment = "#version 120\nvoid main()\n{\n\tgl_FragColor = gl_Color;\n}\n";

// A vertex stage that writes the position, the colours and every varying the fragment shader reads.
std::string pass_through_vertex(const std::string& fragment) {
    std::string declarations, writes;
    const std::regex varying(R"(varying (\w+) (\w+);)");
    for (auto it = std::sregex_iterator(fragment.begin(), fragment.end(), varying); it != std::sregex_iterator();
         ++it) {
        declarations += (*it)[0].str() + "\n";
        writes += "\t" + (*it)[2].str() + " = " + (*it)[1].str() + "(0.0);\n";
    }
    return "#version 120\n" + declarations +
           "void main()\n{\n\tgl_Position = gl_Vertex;\n\tgl_FrontColor = gl_Color;\n"
           "\tgl_FrontSecondaryColor = gl_SecondaryColor;\n" +
           writes + "}\n";
}

struct LintCounts {
    u32 vertex_programs = 0, fragment_shaders = 0;
};

// Loads the package, checks each of its shader records, unloads it. Failures get one line each.
void lint_package(const std::string& path, const OffscreenGl& gl, LintCounts& counts,
                  std::vector<std::string>& failures) {
    ResourcePoolT<LintRecord> programs("VertexProg"), shaders("FragmentShader");
    ResourceCache cache;
    cache.initialize();
    const std::filesystem::path file(path);
    cache.search_paths().add(file.parent_path().string().c_str());
    cache.register_class(&programs);
    cache.register_class(&shaders);
    const std::string package = file.stem().string();
    if (!cache.load_package(package.c_str()))
        failures.push_back("package " + path + " does not load");
    const d3d9::ShaderTranslator translator;
    for (ResourcePool* pool : {static_cast<ResourcePool*>(&programs), static_cast<ResourcePool*>(&shaders)}) {
        const bool vertex = pool == &programs;
        Array<Resource*> records;
        pool->collect_all(records);
        for (Resource* resource : records) {
            const LintRecord& record = *static_cast<LintRecord*>(resource);
            const std::string where =
                "package " + package + ", " + pool->class_name().text() + " \"" + record.name().text() + "\": ";
            (vertex ? counts.vertex_programs : counts.fragment_shaders)++;
            d3d9::ShaderTranslation t;
            std::string error;
            if (record.header.version != 11)
                error = "payload version " + std::to_string(record.header.version) + ", not 11";
            else if (record.render_class != "DX9 ")
                error = "render class \"" + record.render_class + "\", not \"DX9 \"";
            else if (!vertex && record.code.size() >= 2048)
                error = "pixel shader code of " + std::to_string(record.code.size()) + " bytes (under 2048 load)";
            else if (!translator.translate(record.code.data(), u32(record.code.size()), nullptr, t))
                error = std::string("does not translate: ") + t.error.text();
            else if ((t.stage == d3d9::shaderStageVertex) != vertex)
                error = vertex ? "holds pixel shader code" : "holds vertex shader code";
            else if (vertex)
                gl.link(t.glsl.data(), PassThroughFragment, error);
            else
                gl.link(pass_through_vertex(t.glsl.data()), t.glsl.data(), error);
            if (!error.empty())
                failures.push_back(where + error);
        }
    }
    cache.unload_package(package.c_str());
    cache.uninitialize();
}

std::vector<std::string> paths_of(const std::string& list) {
    std::vector<std::string> paths;
    size_t start = 0;
    for (size_t at; (at = list.find(':', start)) != std::string::npos; start = at + 1)
        if (at > start)
            paths.push_back(list.substr(start, at - start));
    if (start < list.size())
        paths.push_back(list.substr(start));
    return paths;
}

TEST(ShaderLint, EveryShippedShaderTranslatesAndLinks) {
    std::string error;
    const OffscreenGl* gl = OffscreenGl::shared(error);
    ASSERT_TRUE(gl) << "no offscreen GL context for the shader lint: " << error;
    const std::vector<std::string> shipped = paths_of(TARVOS_SHIPPED_PACKAGES);
    const std::vector<std::string> fixtures = paths_of(TARVOS_SHADER_FIXTURE_PACKAGES);
    LintCounts counts;
    std::vector<std::string> failures;
    for (const std::vector<std::string>* list : {&shipped, &fixtures})
        for (const std::string& path : *list)
            lint_package(path, *gl, counts, failures);
    for (const std::string& failure : failures)
        ADD_FAILURE() << failure;
    std::printf("shader lint: %zu shipped and %zu fixture packages, %u vertex programs and %u fragment shaders "
                "translated and linked%s\n",
                shipped.size(), fixtures.size(), counts.vertex_programs, counts.fragment_shaders,
                shipped.empty() ? " (no shipped package yet: the fixtures only)" : "");
    std::printf("shader lint: known gaps, refused by the assembler and absent from the content: ps_1_4 (its texld is "
                "not translated) and relative addressing in vs_1_1 (it does not assemble)\n");
    EXPECT_GT(counts.vertex_programs, 0u);
    EXPECT_GT(counts.fragment_shaders, 0u);
}

TEST(ShaderLint, FailuresNameThePackageTheRecordAndTheReason) {
    std::string error;
    const OffscreenGl* gl = OffscreenGl::shared(error);
    ASSERT_TRUE(gl) << "no offscreen GL context for the shader lint: " << error;
    auto payload = [](const char* tag, const std::vector<u32>& tokens) {
        std::vector<u8> bytes(tag, tag + 4);
        for (u32 t : tokens)
            bytes.insert(bytes.end(), {u8(t), u8(t >> 8), u8(t >> 16), u8(t >> 24)});
        return bytes;
    };
    const std::vector<u32> mov_r0_v0 = {0xFFFF0101, 0x00000001, 0x800F0000, 0x90E40000, 0x0000FFFF};
    const std::vector<u32> ps_1_4 = {0xFFFF0104, 0x00000042, 0x800F0000, 0xB0E40000, 0x0000FFFF};
    tp25::Package package;
    package.add("FragmentShader", "good", 11, payload("DX9 ", mov_r0_v0));
    package.add("FragmentShader", "old", 11, payload("DX9 ", ps_1_4));
    package.add("FragmentShader", "other", 11, payload("GL  ", mov_r0_v0));
    package.add("VertexProg", "pixel", 11, payload("DX9 ", mov_r0_v0));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("lint_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string path = (dir / "broken.tp25").string();
    ASSERT_TRUE(tp25::write_file(package, path, error)) << error;

    test::LogSession log;
    LintCounts counts;
    std::vector<std::string> failures;
    lint_package(path, *gl, counts, failures);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(counts.vertex_programs, 1u);
    EXPECT_EQ(counts.fragment_shaders, 3u);
    std::sort(failures.begin(), failures.end());
    EXPECT_EQ(failures, (std::vector<std::string>{
                            "package broken, FragmentShader \"old\": does not translate: ps_1_4 is not supported: its "
                            "texld is not translated (use ps_2_0 or later)",
                            "package broken, FragmentShader \"other\": render class \"GL  \", not \"DX9 \"",
                            "package broken, VertexProg \"pixel\": holds pixel shader code",
                        }));
}

} // namespace
