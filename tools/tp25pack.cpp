// tp25pack: builds a compiled resource package from source files.
// Usage: tp25pack [-m stored|lzf|lz4] [-t] [-r package]... output.tp25 class:name:file[:version[:flags]]...
//   -m       compression of the records that follow (default lz4)
//   -t       accepted as before; no class compiles its source any more (LuaScript records hold text)
//   -r       a package this one needs (loaded before it)
//   version  the payload version; defaults to the class's own
//   flags    s (streamable), f (force stream-in)
// A class with a registered payload writer turns the file into its payload; others take the file's bytes.
// The shader classes (VertexProg, FragmentShader, VertexDecl) have theirs (tools/shader_tools.h), and
// Texture takes a DDS file, followed by the default sampler bytes (wrap, wrap, linear, linear),
// TextureAtlas a text list of pages and images (tools/texture_atlas_writer.h), Driver3DState a state
// block written as text (tools/state_block_writer.h), CollisionGeometry2 a Wavefront OBJ file
// (tools/collision_geometry_writer.h), RenderPipeline2 and RenderPipelineCfg2 .tc descriptions
// (tools/render_pipeline_writer.h), LuaScript a Lua file, stored as source text once luac5.2 -p has
// checked it (tools/lua_script_writer.h), AudioBuffer a 16-bit PCM WAV file (tools/audio_buffer_writer.h),
// Animation2 a .tc clip description (tools/animation_clip_writer.h), and ClipMesh2 a .tc description naming
// its Wavefront OBJ file (tools/clipmesh2_writer.h), MultiMesh2 a .tc description naming its glTF models or a
// glTF model (tools/multimesh_writer.h), MeshSkeleton a glTF model with a skin (tools/skeleton_writer.h),
// StaticMesh2 a .tc description naming its glTF models or a glTF model (tools/staticmesh_writer.h), and
// StaticScene2 a .tc scene description (tools/staticscene_writer.h). AudioScene and AudioBufferSet take .tc
// descriptions (tools/audio_scene_writer.h), and so do TriggerSet2, MarkerSet2 and GraphSet2
// (tools/level_logic_writer.h).
#include "tools/animation_clip_writer.h"
#include "tools/audio_buffer_writer.h"
#include "tools/audio_scene_writer.h"
#include "tools/clipmesh2_writer.h"
#include "tools/collision_geometry_writer.h"
#include "tools/level_logic_writer.h"
#include "tools/lua_script_writer.h"
#include "tools/multimesh_writer.h"
#include "tools/staticmesh_writer.h"
#include "tools/staticscene_writer.h"
#include "tools/package_builder.h"
#include "tools/render_pipeline_writer.h"
#include "tools/shader_tools.h"
#include "tools/skeleton_writer.h"
#include "tools/state_block_writer.h"
#include "tools/texture_atlas_writer.h"
#include "tools/texture_writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

int usage() {
    std::fprintf(stderr, "usage: tp25pack [-m stored|lzf|lz4] [-t] [-r package]... output.tp25 "
                         "class:name:file[:version[:flags]]...\n");
    return 2;
}

std::vector<std::string> split(const std::string& text, char delim) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t at; (at = text.find(delim, start)) != std::string::npos; start = at + 1)
        parts.push_back(text.substr(start, at - start));
    parts.push_back(text.substr(start));
    return parts;
}

} // namespace

int main(int argc, char** argv) {
    shader_tools::register_writers();
    tp25::register_texture_writer();
    tp25::register_texture_atlas_writer();
    tp25::register_state_block_writer();
    tp25::register_collision_geometry_writer();
    tp25::register_clipmesh2_writer();
    tp25::register_multimesh_writer();
    tp25::register_staticmesh_writer();
    tp25::register_staticscene_writer();
    tp25::register_render_pipeline_writers();
    tp25::register_lua_script_writer();
    tp25::register_audio_buffer_writer();
    tp25::register_animation_clip_writer();
    tp25::register_skeleton_writer();
    tp25::register_audio_scene_writers();
    tp25::register_level_logic_writers();
    tp25::Package package;
    package.stamp_now();
    u8 method = tp25::methodLZ4;
    bool keep_text = false;
    std::string output;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-m" && i + 1 < argc) {
            const std::string m = argv[++i];
            if (m != "stored" && m != "lzf" && m != "lz4") {
                std::fprintf(stderr, "tp25pack: unknown method \"%s\" (stored, lzf, lz4)\n", m.c_str());
                return 2;
            }
            method = m == "stored" ? tp25::methodStored : m == "lzf" ? tp25::methodLZF : tp25::methodLZ4;
        } else if (arg == "-t") {
            keep_text = true;
        } else if (arg == "-r" && i + 1 < argc) {
            package.references.push_back(argv[++i]);
        } else if (output.empty()) {
            output = arg;
        } else {
            const std::vector<std::string> parts = split(arg, ':');
            if (parts.size() < 3 || parts.size() > 5)
                return usage();
            const std::string& class_name = parts[0];
            std::ifstream in(parts[2], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "tp25pack: cannot read %s\n", parts[2].c_str());
                return 1;
            }
            const std::vector<u8> source((std::istreambuf_iterator<char>(in)), {});
            int version = parts.size() > 3 ? std::atoi(parts[3].c_str()) : tp25::class_version(class_name);
            if (version < 0 || version > 255) {
                std::fprintf(stderr, "tp25pack: %s: give the payload version of class \"%s\"\n", parts[2].c_str(),
                             class_name.c_str());
                return 1;
            }
            u8 flags = 0;
            if (parts.size() > 4)
                for (char c : parts[4])
                    flags |= c == 's' ? tp25::flagStreamable : c == 'f' ? tp25::flagForceStreamIn : 0;
            std::vector<u8> payload = source;
            std::string error;
            bool written = true;
            if (tp25::FileWriter fw = tp25::file_writer(class_name))
                written = fw(tp25::SourceFile{parts[2], source, keep_text}, payload, error);
            else if (tp25::PayloadWriter w = tp25::writer(class_name))
                written = w(source, payload, error);
            if (!written) {
                for (const std::string& line : split(error, '\n'))
                    std::fprintf(stderr, "tp25pack: %s: %s\n", parts[2].c_str(), line.c_str());
                return 1;
            }
            package.add(class_name, parts[1], u8(version), std::move(payload), method, flags);
        }
    }
    if (output.empty())
        return usage();
    std::string error;
    if (!tp25::write_file(package, output, error)) {
        std::fprintf(stderr, "tp25pack: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
