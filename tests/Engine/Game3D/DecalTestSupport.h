// What the ground-decal tests share: the level the marks are laid on, a clip mesh that the ClipMesh2 writer makes
// from OBJ text (flat ground, a 45-degree slope and a wall), in the physics world at scale 1, and textures that
// ImageMagick draws, stored by the texture tool.
//
//     ground  y = 0 over x in [-12, 0], z in [-6, 6], split along its diagonal from (-12, -6) to (0, 6); a 2 x 2
//             mark centred at x in [-10, -7], z = 4 lies wholly in the triangle above the diagonal
//     slope   y = x over x in [0, 4], z in [-6, 6], facing up and towards -x (45 degrees)
//     wall    x = -1 over z in [-6, 6], y in [0, 2], upright
#pragma once

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Engine/Physics20/phys_ClipMesh.h"
#include "Engine/Physics20/phys_World.h"
#include "tools/clipmesh2_writer.h"
#include "tools/package_builder.h"
#include "tools/texture_writer.h"

#include "ConfigTestSupport.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace decal_test {

// OBJ text of triangles, each with its own three vertices.
struct LevelObj {
    std::ostringstream text;
    u32 vertices = 0;
    LevelObj& tri(const Vector3& a, const Vector3& b, const Vector3& c) {
        for (const Vector3& p : {a, b, c})
            text << "v " << p.x << " " << p.y << " " << p.z << "\n";
        text << "f " << vertices + 1 << " " << vertices + 2 << " " << vertices + 3 << "\n";
        vertices += 3;
        return *this;
    }
    // Four corners in order, as two triangles (a b c) and (a c d).
    LevelObj& quad(const Vector3& a, const Vector3& b, const Vector3& c, const Vector3& d) {
        tri(a, b, c);
        return tri(a, c, d);
    }
};

inline std::string level_obj() {
    LevelObj obj;
    // Corners wound so that the normal (b - a) x (c - a) points up (the left-handed frame's cross product).
    obj.quad({-12, 0, -6}, {-12, 0, 6}, {0, 0, 6}, {0, 0, -6});
    obj.quad({0, 0, -6}, {0, 0, 6}, {4, 4, 6}, {4, 4, -6});
    obj.quad({-1, 0, -6}, {-1, 2, -6}, {-1, 2, 6}, {-1, 0, 6});
    return obj.text.str();
}

// The physics world at scale 1 with the level's clip mesh "level" in the group "Level"; all of it goes with the
// object. Made after the rig that initialised the resource cache, gone before it.
class Level {
public:
    Level() {
        _tree = test::parse("PhysWorld { scale = 1 collision-group-list { group { name = \"Level\" } } }");
        EXPECT_TRUE(PhysWorld::Instance()->initialize(_tree->get_node("/PhysWorld")));
        std::vector<u8> payload;
        std::string error;
        EXPECT_TRUE(
            tp25::clipmesh2_payload("ClipMesh2 { mesh = \"level.obj\" material { name = \"ground\" tags = \"0\" } }",
                                    level_obj(), payload, error))
            << error;
        tp25::Package package;
        package.add("ClipMesh2", "level", 1, payload);
        EXPECT_TRUE(tp25::write(package, _bytes, error)) << error;
        InMemStream stream(_bytes.data(), u32(_bytes.size()));
        EXPECT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "decal-level"));
        EXPECT_TRUE(PhysWorld::Instance()->assign_clipmesh("level", "Level", 20));
        clip_mesh = PhysWorld::Instance()->clipmesh();
        EXPECT_NE(clip_mesh, nullptr);
    }
    ~Level() {
        if (PhysWorld::Instance()->is_initialized())
            PhysWorld::Instance()->uninitialize();
        ResourceCache::Instance()->unload_package("decal-level");
    }
    Level(const Level&) = delete;
    Level& operator=(const Level&) = delete;

    ClipMesh* clip_mesh = nullptr;

private:
    std::unique_ptr<DataTree> _tree;
    std::vector<u8> _bytes;
};

// A "Texture" record from a DDS file of the working directory: clamped, point-sampled when point is set (so that
// a picture of it is ImageMagick's point-filtered resize), else the default sampler.
inline bool add_texture(tp25::Package& package, const char* name, const std::string& dds, bool point) {
    const std::string text = test::read_file(dds);
    tp25::TextureSampler sampler;
    if (point) {
        sampler.address_u = sampler.address_v = 3; // D3DTADDRESS_CLAMP
        sampler.filter = 1;                        // D3DTEXF_POINT
        sampler.mip_filter = 0;
    }
    std::vector<u8> payload;
    std::string error;
    tp25::register_texture_writer();
    if (text.empty() || !tp25::texture_payload(std::vector<u8>(text.begin(), text.end()), sampler, payload, error)) {
        ADD_FAILURE() << dds << ": " << error;
        return false;
    }
    package.add("Texture", name, u8(tp25::class_version("Texture")), payload);
    return true;
}

// ImageMagick's DDS (A8R8G8B8, no mipmaps) of its picture argument, and the same picture as a PNG beside it.
inline bool draw_texture(const std::string& base, const std::string& picture) {
    return test::run_command("convert " + picture + " -alpha set PNG32:" + base + ".png && convert " + base +
                             ".png -define dds:compression=none -define dds:mipmaps=0 " + base + ".dds");
}

} // namespace decal_test
