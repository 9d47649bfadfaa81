// Particles on the OpenGL backend (Mesa's llvmpipe through SDL's offscreen driver) against pictures ImageMagick
// composes: an orthographic camera of one world unit per pixel draws whole-pixel particles whose frames pick cells of
// a 4 x 4 atlas of flat colours (made by ImageMagick, stored by the texture tool with point sampling), and the
// expected pictures are the same cells cut, scaled with the point filter and composited Over (Alpha) or Plus
// (Additive), channels doubled for x2, alpha scaled by the opacity. A quad turned by 45 degrees and a velocity quad
// are checked against ImageMagick polygons: every pixel that the antialiased polygon covers wholly or not at all
// must match; the edge pixels may be either colour.
#include "Driver/video/video_TextureImage.h"
#include "Engine/Particles/ps_Container.h"
#include "Engine/Particles/ps_Render.h"
#include "tools/package_builder.h"
#include "tools/texture_writer.h"

#include "Engine/Visual/VisualGLSupport.h"
#include "Engine/Visual/VisualTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace particle_gl_test {

constexpr u32 Size = 128;
constexpr u32 Cell = 8; // pixels of an atlas cell
constexpr u32 Background = 0xFF404040u;

// The atlas cells, left to right, top to bottom (RRGGBBAA); cells 5 and 10 are partly transparent.
const char* const Cells[16] = {"ff0000ff", "00ff00ff", "0000ffff", "ffff00ff", "ff00ffff", "00ffff80",
                               "804020ff", "204080ff", "ffffffff", "808080ff", "ff800040", "80ff80ff",
                               "8080ffff", "c0c000ff", "00c0c0ff", "c000c0ff"};

// The visual tests' GL rig at 128 x 128 with the demo effects package, the atlas texture "atlas", particle memory
// and the particle renderer, whose camera is the rig's: orthographic, one world unit per pixel, at (0, 0, -10).
class Rig : public visual_gl::WorldRig {
public:
    Rig() : WorldRig(Size, Size) {
        up = WorldRig::ready() && cache->load_package("effects") && load_atlas() &&
             ps_Container::set_memory_size(ps_Container::DefaultMemorySize) && ps_Render::create_instance();
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -10));
        camera.set_ortho(f32(Size), f32(Size));
        camera.set_clip_distances(1.0f, 50.0f);
        ps_Render::set_camera(&camera);
    }
    ~Rig() {
        ps_Render::set_camera(nullptr);
        ps_Render::destroy_instance();
        ps_Container::shutdown_memory();
    }

    // The atlas: ImageMagick writes the cells as a 32 x 32 PNG (the references' source) and a DDS, which the
    // texture tool stores with clamped addressing and point sampling.
    bool load_atlas() {
        std::string command = "convert";
        for (u32 row = 0; row < 4; ++row) {
            command += " \\(";
            for (u32 col = 0; col < 4; ++col)
                command += " -size 8x8 'xc:#" + std::string(Cells[row * 4 + col]) + "'";
            command += " +append \\)";
        }
        command += " -append -alpha set atlas.png && convert atlas.png -define dds:compression=none "
                   "-define dds:mipmaps=0 atlas.dds";
        if (!test::run_command(command))
            return false;
        const std::string dds = test::read_file("atlas.dds");
        tp25::TextureSampler sampler;
        sampler.address_u = sampler.address_v = 3; // D3DTADDRESS_CLAMP
        sampler.filter = 1;                        // D3DTEXF_POINT
        sampler.mip_filter = 0;
        std::vector<u8> payload;
        std::string error;
        tp25::register_texture_writer();
        if (!tp25::texture_payload(std::vector<u8>(dds.begin(), dds.end()), sampler, payload, error)) {
            ADD_FAILURE() << error;
            return false;
        }
        tp25::Package package;
        package.add("Texture", "atlas", u8(tp25::class_version("Texture")), payload);
        return visual_test::load_package("particle-atlas", package, packages) && image.construct("atlas") == 1;
    }

    // One frame over the background: the batches, then the picture read back.
    template <class Batches> test::Image frame(Batches batches) {
        return WorldRig::frame(Background, [&](RenderDX9& render) { batches(*ps_Render::instance(), &render); });
    }

    TextureImage image;
    bool up = false;
};

// A particle covering the pixels [x, x + w) x [y, y + h) of the frame (w and h even), showing the cell.
struct Sprite {
    u32 x, y, w, h, cell;
};

ps_Particle particle_for(const Sprite& s) {
    ps_Particle p{};
    // Pixel i's centre lies at i - 64 in world x and 64 - i in world y: edges half a pixel off the centres.
    p.position = Vector3(f32(s.x) + f32(s.w) / 2 - 64.5f, 64.5f - f32(s.y) - f32(s.h) / 2, 0.0f);
    p.size = Vector2(f32(s.w) / 2, f32(s.h) / 2);
    p.scale = Vector2(1, 1);
    p.color[0] = p.color[1] = p.color[2] = p.color[3] = 1.0f;
    p.frame = f32(s.cell) + 0.5f;
    p.rotation_sign = 1.0f;
    p.alive = 1;
    return p;
}

// The byte a colour channel of opacity becomes in the vertex colour.
u32 opacity_byte(f32 opacity) {
    return u32(opacity * 255.0f);
}

struct Batch {
    u32 blending;
    u32 overbright;
    f32 opacity;
    std::vector<Sprite> sprites;
};

// ImageMagick's picture of the batches over the background.
bool compose(const std::string& name, const std::vector<Batch>& batches) {
    std::string command = "convert -size " + std::to_string(Size) + "x" + std::to_string(Size) + " xc:'#404040'";
    for (const Batch& b : batches) {
        const std::string factor = std::to_string(f64(opacity_byte(b.opacity)) / 255.0);
        for (const Sprite& s : b.sprites) {
            const u32 cx = s.cell % 4 * Cell, cy = s.cell / 4 * Cell;
            command += " \\( atlas.png -crop 8x8+" + std::to_string(cx) + "+" + std::to_string(cy) +
                       " +repage -filter point -resize " + std::to_string(s.w) + "x" + std::to_string(s.h) + "!";
            if (b.blending == ps_Render::BlendingAdditive)
                command += " -channel RGB -evaluate multiply " + factor + " +channel";
            else
                command += " -channel A -evaluate multiply " + factor + " +channel";
            if (b.overbright == 2)
                command += " -channel RGB -evaluate multiply 2 +channel -clamp";
            if (b.blending == ps_Render::BlendingAdditive)
                command += " -alpha off";
            command += " \\) -geometry +" + std::to_string(s.x) + "+" + std::to_string(s.y) + " -compose " +
                       (b.blending == ps_Render::BlendingAdditive ? "Plus" : "Over") + " -composite";
        }
    }
    return test::run_command(command + " -alpha off " + name + ".png");
}

TEST(ParticleRenderGL, WholePixelParticlesShowTheirCellsBlendedAsImageMagickComposesThem) {
    Rig rig;
    ASSERT_TRUE(rig.up);
    struct Case {
        const char* name;
        std::vector<Batch> batches;
    };
    std::vector<Sprite> grid;
    for (u32 cell = 0; cell < 16; ++cell)
        grid.push_back({8 + cell % 4 * 28, 8 + cell / 4 * 28, 16 + cell % 2 * 8, 16 + cell / 8 * 4, cell});
    const Case cases[] = {
        {"ps-cells-alpha", {{ps_Render::BlendingAlpha, 1, 0.75f, grid}}},
        {"ps-additive",
         {{ps_Render::BlendingAdditive, 1, 0.5f, {{10, 10, 60, 40, 0}, {40, 30, 50, 60, 2}, {20, 70, 80, 30, 13}}}}},
        {"ps-alpha-x2",
         {{ps_Render::BlendingAlpha, 2, 1.0f, {{10, 10, 60, 40, 9}, {40, 30, 50, 60, 5}}},
          {ps_Render::BlendingAlpha, 1, 0.5f, {{30, 80, 60, 30, 7}, {60, 60, 40, 40, 10}}}}},
        {"ps-opaque", {{ps_Render::BlendingOpaque, 1, 1.0f, {{0, 0, 64, 64, 6}, {64, 64, 64, 64, 11}}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Batch> expected = c.batches;
        for (Batch& b : expected)
            if (b.blending == ps_Render::BlendingOpaque)
                b.opacity = 1.0f; // opaque quads replace what is behind them: cells without alpha show as they are
        ASSERT_TRUE(compose(c.name, expected));
        const test::Image frame = rig.frame([&](ps_Render& renderer, RenderDX9* render) {
            for (const Batch& b : c.batches) {
                ps_Container container;
                container.set_capacity(u32(b.sprites.size()));
                ASSERT_TRUE(container.allocate());
                for (const Sprite& s : b.sprites)
                    *container.append() = particle_for(s);
                renderer.set_texture(rig.image.frame(0), b.blending);
                ps_RenderParams params;
                params.animated = true;
                params.overbright = b.overbright;
                params.opacity = b.opacity;
                renderer.render_batch(container, params, render);
            }
        });
        EXPECT_TRUE(test::matches_png(frame, std::string(c.name) + ".png", c.name, 2));
    }
}

// A flat quad given by its four corners in pixel coordinates (D3D9's: pixel centres on whole numbers).
struct Polygon {
    f32 x[4], y[4];
};

// Pixels that ImageMagick's polygon covers wholly or not at all must match its hard-edged picture; the others, on
// the edge, must show either the fill or the background.
testing::AssertionResult matches_polygon(const test::Image& actual, const std::string& name, const Polygon& q,
                                         const std::string& fill) {
    std::string points;
    for (u32 k = 0; k < 4; ++k)
        points += std::to_string(q.x[k]) + "," + std::to_string(q.y[k]) + " ";
    const std::string canvas = "convert -size " + std::to_string(Size) + "x" + std::to_string(Size);
    if (!test::run_command(canvas + " xc:'#404040' +antialias -fill '#" + fill + "' -draw 'polygon " + points + "' " +
                           name + ".png") ||
        !test::run_command(canvas + " xc:black -antialias -fill white -draw 'polygon " + points + "' " + name +
                           "-coverage.png"))
        return testing::AssertionFailure() << "ImageMagick failed";
    test::Image expected, coverage;
    if (!test::load_png(name + ".png", expected) || !test::load_png(name + "-coverage.png", coverage) ||
        expected.width != actual.width || expected.height != actual.height)
        return testing::AssertionFailure() << "no pictures to compare";
    const u32 fill_rgb = u32(std::strtoul(fill.c_str(), nullptr, 16));
    const u8 fill_bytes[3] = {u8(fill_rgb >> 16), u8(fill_rgb >> 8), u8(fill_rgb)};
    const u8 back_bytes[3] = {0x40, 0x40, 0x40};
    auto near = [](const u8* a, const u8* b) {
        return std::abs(a[0] - b[0]) <= 2 && std::abs(a[1] - b[1]) <= 2 && std::abs(a[2] - b[2]) <= 2;
    };
    u32 wrong = 0, covered = 0;
    std::string first;
    for (u32 y = 0; y < Size; ++y)
        for (u32 x = 0; x < Size; ++x) {
            const u8* a = actual.at(x, y);
            const u8 c = coverage.at(x, y)[0];
            const bool ok =
                (c == 0 || c == 255) ? near(a, expected.at(x, y)) : near(a, fill_bytes) || near(a, back_bytes);
            covered += near(a, fill_bytes) ? 1 : 0;
            if (!ok && wrong++ == 0)
                first = std::to_string(x) + "," + std::to_string(y);
        }
    if (wrong) {
        test::write_png(name + "-actual.png", actual);
        return testing::AssertionFailure()
               << wrong << " pixels differ, the first at " << first << " (" << name << "-actual.png)";
    }
    return testing::AssertionSuccess() << covered << " pixels filled";
}

TEST(ParticleRenderGL, TurnedAndVelocityQuadsCoverImageMagicksPolygons) {
    Rig rig;
    ASSERT_TRUE(rig.up);
    // The quad's corner (u, v) lands at world (px - u, py - v): pixel (px - u + 64, 64 - py + v).
    auto polygon = [](const ps_Particle& p, const f32(&u)[4], const f32(&v)[4]) {
        Polygon q;
        for (u32 k = 0; k < 4; ++k) {
            q.x[k] = p.position.x - u[k] + 64.0f;
            q.y[k] = 64.0f - p.position.y + v[k];
        }
        return q;
    };
    struct Case {
        const char* name;
        ps_Particle particle;
        bool velocity;
    };
    ps_Particle turned{};
    turned.position = Vector3(-3.3f, 5.2f, 0.0f);
    turned.size = Vector2(30, 18);
    turned.scale = Vector2(1, 1);
    turned.rotation = 0.7853982f;
    turned.rotation_sign = -1.0f;
    ps_Particle moving = turned;
    moving.rotation = 0.0f;
    moving.size = Vector2(6, 20);
    moving.scale = Vector2(1.5f, 2.0f);
    moving.velocity = Vector3(1.0f, 2.0f, 0.0f);
    for (ps_Particle* p : {&turned, &moving}) {
        p->color[0] = p->color[1] = p->color[2] = p->color[3] = 1.0f;
        p->alive = 1;
    }

    const Case cases[] = {{"ps-turned-45", turned, false}, {"ps-velocity", moving, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ps_Particle& p = c.particle;
        f32 u[4], v[4];
        if (c.velocity) {
            // Stretched along the velocity as the camera sees it: d = v / |v|, e = right.d, h = up.d.
            const f32 length = std::sqrt(p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y);
            const f32 e = p.velocity.x / length, h = p.velocity.y / length;
            const f32 sx = p.size.x * p.scale.x, sy = p.size.y * p.scale.y;
            const f32 uu[4] = {e * sy - h * sx, h * sx + e * sy, h * sx - e * sy, -e * sy - h * sx};
            const f32 vv[4] = {h * sy + e * sx, h * sy - e * sx, -h * sy - e * sx, -h * sy + e * sx};
            std::copy(uu, uu + 4, u);
            std::copy(vv, vv + 4, v);
        } else {
            const f32 a = p.rotation * p.rotation_sign, cs = std::cos(a), sn = std::sin(a);
            const f32 cu[4] = {-p.size.x, p.size.x, p.size.x, -p.size.x};
            const f32 cv[4] = {p.size.y, p.size.y, -p.size.y, -p.size.y};
            for (u32 k = 0; k < 4; ++k) {
                u[k] = cu[k] * cs - cv[k] * sn;
                v[k] = cu[k] * sn + cv[k] * cs;
            }
        }
        const test::Image frame = rig.frame([&](ps_Render& renderer, RenderDX9* render) {
            ps_Container container;
            container.set_capacity(1);
            ASSERT_TRUE(container.allocate());
            *container.append() = p;
            renderer.set_texture(rig.image.frame(0), ps_Render::BlendingAlpha);
            ps_RenderParams params;
            params.animated = true; // frame 0: the red cell
            params.velocity = c.velocity;
            renderer.render_batch(container, params, render);
        });
        EXPECT_TRUE(matches_polygon(frame, c.name, polygon(p, u, v), "ff0000"));
    }
}

} // namespace particle_gl_test
