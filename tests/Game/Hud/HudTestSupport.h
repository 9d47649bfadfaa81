// What the HUD tests share: pictures packed as textures (and atlases naming them) and read into the 2D rig's
// resource cache, so that the HUD finds them by name as it finds the game's; the vertices the 2D draw list holds
// for one (layer, texture, blend) combination, taken apart into quads; and the log lines of one kind and channel.
#pragma once

#include "Engine/Render2D/Render2DTestSupport.h"

#include "Core/io/io_MemStream.h"
#include "tools/font_baker.h"
#include "tools/package_builder.h"
#include "tools/texture_atlas_writer.h"
#include "tools/texture_writer.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace hud_test {

// A package being put together: textures from pixels or DDS files, atlases from their text.
class PackageBuilder {
public:
    // A width x height texture; pixel (x, y) is the colour fill gives, 0xAARRGGBB.
    template <class Fill> void texture(const std::string& name, u32 width, u32 height, Fill fill) {
        tp25::GlyphPage page;
        page.name = name;
        page.width = width, page.height = height;
        page.bgra.resize(size_t(width) * height * 4);
        for (u32 y = 0; y < height; ++y)
            for (u32 x = 0; x < width; ++x) {
                const u32 c = fill(x, y);
                u8* p = &page.bgra[(size_t(y) * width + x) * 4];
                p[0] = u8(c), p[1] = u8(c >> 8), p[2] = u8(c >> 16), p[3] = u8(c >> 24);
            }
        add_dds(name, tp25::page_dds(page));
    }
    void texture_file(const std::string& name, const std::string& dds_path) {
        std::ifstream file(dds_path, std::ios::binary);
        add_dds(name, std::vector<u8>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>()));
    }
    void atlas(const std::string& name, const std::string& source) {
        std::vector<u8> payload;
        std::string error;
        EXPECT_TRUE(tp25::texture_atlas_payload(source, payload, error)) << error;
        _package.add("TextureAtlas", name, tp25::TextureAtlasVersion, payload);
    }
    void resource(const std::string& class_name, const std::string& name, u8 version, std::vector<u8> payload) {
        _package.add(class_name, name, version, std::move(payload));
    }
    // The package read into the cache under the name; false when the cache refuses it.
    bool read(ResourceCache* cache, const char* name) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(_package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return cache->read_package(stream, name);
    }

private:
    void add_dds(const std::string& name, const std::vector<u8>& dds) {
        std::vector<u8> payload;
        std::string error;
        EXPECT_TRUE(tp25::texture_payload(dds, {}, payload, error)) << name << ": " << error;
        _package.add("Texture", name, TextureDX9::FormatVersion, payload);
    }
    tp25::Package _package;
};

// A quad of the draw list back in the placed images' terms: its corners as image() takes them (half a pixel
// after the vertices) and the texture coordinates at its top-left and bottom-right corners.
struct Quad {
    f32 left, top, right, bottom;
    f32 ua, va, ub, vb;
    f32 z;
    u32 colour;
};

// This frame's vertices of the image batch of the combination, six a quad.
inline std::vector<Vertex2D> queued(Render2D* r2d, u32 layer, Texture_ref texture, u32 blend = blendAlpha) {
    Render2D::ImageBatch* batch = r2d->insert_drawable(layer, texture, blend);
    if (!batch || !batch->primitive_count())
        return {};
    const auto* v = static_cast<const Vertex2D*>(batch->vertices());
    return {v, v + batch->primitive_count() * 3};
}

// The quads of those vertices: the corners are the extremes of each six, so either triangle order serves.
inline std::vector<Quad> quads(const std::vector<Vertex2D>& vertices) {
    std::vector<Quad> out;
    for (size_t i = 0; i + 6 <= vertices.size(); i += 6) {
        const Vertex2D* v = &vertices[i];
        Quad q{1e30f, 1e30f, -1e30f, -1e30f, 0, 0, 0, 0, v[0].z, v[0].colour};
        for (u32 k = 0; k < 6; ++k) {
            const f32 x = v[k].x + 0.5f, y = -v[k].y + 0.5f;
            if (x <= q.left && y <= q.top)
                q.ua = v[k].u, q.va = v[k].v;
            if (x >= q.right && y >= q.bottom)
                q.ub = v[k].u, q.vb = v[k].v;
            q.left = std::min(q.left, x), q.top = std::min(q.top, y);
            q.right = std::max(q.right, x), q.bottom = std::max(q.bottom, y);
        }
        out.push_back(q);
    }
    return out;
}

// The texts of the recorded log lines of the kind ("warning", "error") and channel.
inline std::vector<std::string> log_lines(test::LogSession& log, const std::string& kind, const std::string& channel) {
    std::vector<std::string> out;
    const std::string prefix = kind + "|" + channel + "|";
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

// Every warning and error recorded.
inline std::vector<std::string> complaints(test::LogSession& log) {
    std::vector<std::string> out;
    for (const std::string& line : log.lines())
        if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
            out.push_back(line);
    return out;
}

} // namespace hud_test
