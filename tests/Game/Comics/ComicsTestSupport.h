// What the comics composition tests share: compositions written as files into the test's folder, the video system
// on the null or the OpenGL backend with the base render pipeline's and the comics' packages (the program's own, as
// the build writes them) and a test atlas, and a render that records the composition's device calls in order
// before passing them on.
#pragma once

#include "Game/Comics/kt_ComicsComposition.h"
#include "Game/Hud/HudTestSupport.h"

#include "Platform/d3d9/GLTestSupport.h"
#include "Platform/win32/win32_Support.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace comics_test {

using ktw1::ComicsComposition;
using ktw1::ComicsRect;
using ktw1::VertexPTC;

inline void write_file(const std::string& name, const std::string& text) {
    std::ofstream(name) << text;
}

// A key of a linear channel: time and one or three values.
struct Key {
    f32 time;
    std::vector<f32> values;
};

inline std::string channel(const std::string& name, const std::vector<Key>& keys) {
    std::ostringstream out;
    out << "channel { name = \"" << name << "\" data_type = \""
        << (keys.empty() || keys[0].values.size() == 1 ? "float1" : "float3") << "\" interp_type = \"linear\"\n";
    for (const Key& k : keys) {
        out << "  key { type = \"linear\" time = " << k.time;
        for (size_t i = 0; i < k.values.size(); ++i)
            out << " val_" << i << " = " << k.values[i];
        out << " }\n";
    }
    out << "}\n";
    return out.str();
}

// "layer { <attributes> transform { <channels> } <rest> }"; an empty channel text leaves the transform out.
inline std::string layer(const std::string& attributes, const std::string& channels = "",
                         const std::string& rest = "") {
    return "layer {\n" + attributes + "\n" + (channels.empty() ? "" : "transform {\n" + channels + "}\n") + rest +
           "}\n";
}

inline std::string composition(f32 width, f32 height, const std::string& layers) {
    std::ostringstream out;
    out << "composition {\nwidth = " << width << "\nheight = " << height << "\n" << layers << "}\n";
    return out.str();
}

// A render that records the composition's calls as lines ("cull 1", "viewport 0 218 1000 562") and its draws,
// then passes each to the real render.
class RecordingRender : public RenderDX9 {
public:
    struct Draw {
        u32 kind, count, stride;
        Texture_ref texture;
        std::vector<f32> matrix; // the last four registers set from register 12
        std::vector<VertexPTC> vertices;
        std::vector<u16> indices;
    };

    explicit RecordingRender(RenderDX9* real) : _real(real) {}

    using RenderDX9::set_fragment_shader;
    using RenderDX9::set_texture;
    using RenderDX9::set_vertex_decl;
    using RenderDX9::set_vertex_prog;
    using RenderDX9::set_viewport;

    bool get_viewport(Viewport& out) override {
        calls.push_back("get_viewport");
        return _real->get_viewport(out);
    }
    bool set_viewport(const Viewport& v) override {
        calls.push_back("viewport " + numbers({f32(v.x), f32(v.y), f32(v.width), f32(v.height), v.min_z, v.max_z}));
        return _real->set_viewport(v);
    }
    bool set_scissor(const ScissorRect& r) override {
        calls.push_back("scissor " + numbers({f32(r.x), f32(r.y), f32(r.width), f32(r.height)}));
        return _real->set_scissor(r);
    }
    bool set_vertex_decl(VertexDecl_ref d) override {
        decl = d;
        calls.push_back("decl");
        return _real->set_vertex_decl(d);
    }
    bool set_vertex_prog(VertexProg_ref p) override {
        prog = p;
        calls.push_back("prog");
        return _real->set_vertex_prog(p);
    }
    bool set_fragment_shader(FragmentShader_ref s) override {
        shader = s;
        calls.push_back("shader");
        return _real->set_fragment_shader(s);
    }
    bool set_alpha_blend(bool on) override {
        calls.push_back(std::string("blend ") + (on ? "on" : "off"));
        return _real->set_alpha_blend(on);
    }
    bool set_blend_func(u32 s, u32 d) override {
        calls.push_back("blend_func " + numbers({f32(s), f32(d)}));
        return _real->set_blend_func(s, d);
    }
    bool set_z_enable(bool on) override {
        calls.push_back(std::string("z_enable ") + (on ? "on" : "off"));
        return _real->set_z_enable(on);
    }
    bool set_z_write(bool on) override {
        calls.push_back(std::string("z_write ") + (on ? "on" : "off"));
        return _real->set_z_write(on);
    }
    bool set_cull_mode(u32 mode) override {
        calls.push_back("cull " + numbers({f32(mode)}));
        return _real->set_cull_mode(mode);
    }
    bool set_texture(u32 stage, Texture_ref t) override {
        calls.push_back("texture " + numbers({f32(stage)}));
        _texture = t;
        return _real->set_texture(stage, t);
    }
    bool apply_textures() override {
        calls.push_back("apply_textures");
        return _real->apply_textures();
    }
    bool set_address(u32 stage, u32 u, u32 v) override {
        calls.push_back("address " + numbers({f32(stage), f32(u), f32(v)}));
        return _real->set_address(stage, u, v);
    }
    bool set_vs_const_f(u32 start, const f32* data, u32 count) override {
        calls.push_back("vs_const " + numbers({f32(start), f32(count)}));
        if (start == 12 && count == 4)
            _matrix.assign(data, data + 16);
        return _real->set_vs_const_f(start, data, count);
    }
    bool indexed_primitive_up(u32 kind, u32 count, const void* vertices, u32 stride, u32 vertex_count,
                              const u16* indices) override {
        calls.push_back("draw " + numbers({f32(kind), f32(count), f32(stride), f32(vertex_count)}));
        const auto* v = static_cast<const VertexPTC*>(vertices);
        draws.push_back(
            {kind, count, stride, _texture, _matrix, {v, v + vertex_count}, {indices, indices + count * 3}});
        return _real->indexed_primitive_up(kind, count, vertices, stride, vertex_count, indices);
    }

    std::vector<std::string> calls;
    std::vector<Draw> draws;
    VertexDecl_ref decl;
    VertexProg_ref prog;
    FragmentShader_ref shader;

private:
    static std::string numbers(const std::vector<f32>& values) {
        std::ostringstream out;
        for (size_t i = 0; i < values.size(); ++i)
            out << (i ? " " : "") << values[i];
        return out.str();
    }
    RenderDX9* _real;
    Texture_ref _texture;
    std::vector<f32> _matrix;
};

// The video system on a backend with the program's BaseRP and KT-Comics packages in the cache (each loaded when
// asked for), and the test atlases "movie" and "extra" over one 4 x 4 picture "pic": "movie" has "square" (the
// whole picture), "turned" (0.1, 0.2)-(0.6, 0.9) stored turned; "extra" has "square" as (0.5, 0.5)-(1, 1) and
// "only-extra".
class Rig {
public:
    Rig(u32 width, u32 height, d3d9::BackendKind backend = d3d9::backendNull)
        : window(backend == d3d9::backendOpenGL ? d3d9_test::make_gl_window(int(width), int(height)) : nullptr),
          base(std::make_unique<r2d_test::Rig>(width, height, backend, window,
                                               window ? &win32::client_size : &r2d_test::client_size)) {
        const std::string package = TARVOS_COMICS_PACKAGE;
        base->cache->search_paths().add(package.substr(0, package.rfind('/')).c_str());
        const std::string base_rp = TARVOS_BASE_RP_PACKAGE;
        base->cache->search_paths().add(base_rp.substr(0, base_rp.rfind('/')).c_str());
        ComicsComposition::forget_draw_resources();
    }
    ~Rig() {
        ComicsComposition::forget_draw_resources();
        base.reset();
        if (window)
            win32::shutdown();
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    bool ready() const { return base->ready(); }
    bool load_program_packages() {
        return base->cache->load_package("BaseRP") && base->cache->load_package("KT-Comics");
    }
    bool load_test_atlases() {
        hud_test::PackageBuilder package;
        package.texture("pic", 4, 4, [](u32, u32) { return 0xFFFFFFFFu; });
        package.atlas("movie", "page pic\nimage square 0 0 0 1 1\nimage turned 0 0.1 0.2 0.6 0.9 rotated\n");
        package.atlas("extra", "page pic\nimage square 0 0.5 0.5 1 1\nimage only-extra 0 0 0 0.25 0.25\n");
        return package.read(base->cache, "comics-test-atlases");
    }
    RenderDX9* render() const { return base->render; }

    HWND window;
    std::unique_ptr<r2d_test::Rig> base;
};

// The reference's numbers for the file at the time (comics_ref.py matrices): the viewport, the field of view and
// per drawn layer in drawing order its id, alpha and matrix.
struct RefLayer {
    u32 id;
    u32 alpha;
    std::vector<double> m;
};
struct RefFrame {
    std::vector<double> viewport;
    double fov = 0;
    std::vector<RefLayer> layers;
};

inline std::vector<double> json_numbers(const std::string& text, size_t& pos) {
    std::vector<double> out;
    pos = text.find('[', pos) + 1;
    while (text[pos] != ']') {
        size_t used = 0;
        out.push_back(std::stod(text.substr(pos), &used));
        pos += used;
        while (text[pos] == ',' || text[pos] == ' ')
            ++pos;
    }
    return out;
}
inline double json_number_after(const std::string& text, const std::string& key, size_t& pos) {
    pos = text.find("\"" + key + "\": ", pos) + key.size() + 4;
    size_t used = 0;
    const double v = std::stod(text.substr(pos), &used);
    pos += used;
    return v;
}

inline RefFrame reference(const std::string& file, f32 seconds, const ComicsRect& r, bool fill) {
    std::ostringstream command;
    command << "/usr/bin/python3 '" TARVOS_COMICS_REF "' matrices '" << file << "' " << seconds << " " << r.top << " "
            << r.left << " " << r.right << " " << r.bottom << " " << (fill ? 1 : 0) << " ref.json";
    RefFrame out;
    if (!test::run_command(command.str())) {
        ADD_FAILURE() << command.str();
        return out;
    }
    std::ifstream in("ref.json");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    out.viewport = json_numbers(text, pos);
    out.fov = json_number_after(text, "fov", pos);
    while (text.find("\"id\": ", pos) != std::string::npos) {
        RefLayer l;
        l.id = u32(json_number_after(text, "id", pos));
        l.alpha = u32(json_number_after(text, "alpha", pos));
        l.m = json_numbers(text, pos);
        out.layers.push_back(l);
    }
    return out;
}

// Each element within 1e-5 of the reference's, relative to the larger of 1 and its size.
inline testing::AssertionResult same_matrix(const std::vector<f32>& actual, const std::vector<double>& expected) {
    if (actual.size() != 16 || expected.size() != 16)
        return testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size();
    for (u32 i = 0; i < 16; ++i)
        if (std::fabs(actual[i] - expected[i]) > 1e-5 * std::max(1.0, std::fabs(expected[i])))
            return testing::AssertionFailure() << "element " << i << ": " << actual[i] << " against " << expected[i];
    return testing::AssertionSuccess();
}

} // namespace comics_test
