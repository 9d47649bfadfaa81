// Texture images over page textures that ImageMagick draws (a 256 x 128 page for the cases that tell width
// from height, and a 64 x 64 one), compiled by the texture writer, with atlases from the atlas writer's
// sources; the expected coordinates and sizes follow from the rectangles' pixels and the pages' sizes.
#include "AtlasTestSupport.h"

#include "tools/texture_atlas_writer.h"

#include <filesystem>

namespace {

using atlas_test::AtlasRig;

// The pages as DDS files: ImageMagick draws them and writes them uncompressed, without mip-maps, into a
// folder of the test process's working folder (which goes with it).
const std::string& page_dir() {
    static const std::string dir = [] {
        const std::string path = std::filesystem::current_path().string() + "/texture-image-pages";
        const std::string im = "\"$(command -v convert-im6.q16 || command -v convert)\"";
        const std::string command =
            "mkdir -p '" + path + "' && cd '" + path + "' && " + im +
            " -size 256x128 xc:navy -fill orange -draw 'rectangle 64,0 127,31' page.png && " + im +
            " -size 64x64 xc:white -fill teal -draw 'circle 32,32 32,8' square.png && " + im +
            " page.png -alpha set -define dds:compression=none -define dds:mipmaps=0 page.dds && " + im +
            " square.png -alpha set -define dds:compression=none -define dds:mipmaps=0 square.dds";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return path;
    }();
    return dir;
}

void add_texture(tp25::Package& p, const char* name, const char* file) {
    std::vector<u8> payload;
    std::string error;
    EXPECT_TRUE(tp25::texture_payload(texture_test::read_bytes(page_dir() + "/" + file), {}, payload, error)) << error;
    p.add("Texture", name, TextureDX9::FormatVersion, payload);
}

void add_atlas(tp25::Package& p, const char* name, const char* source) {
    std::vector<u8> payload;
    std::string error;
    EXPECT_TRUE(tp25::texture_atlas_payload(source, payload, error)) << error;
    p.add(TextureAtlas::ClassName, name, TextureAtlas::FormatVersion, payload);
}

// The pages "page" (256 x 128) and "square" (64 x 64), the square also as "a.b.tga", and the atlases "fx"
// and "a.b".
struct ImageRig : AtlasRig {
    ImageRig() {
        tp25::Package textures;
        add_texture(textures, "page", "page.dds");
        add_texture(textures, "square", "square.dds");
        add_texture(textures, "a.b.tga", "square.dds");
        EXPECT_TRUE(read(textures, "pages", false));
        tp25::Package atlases;
        add_atlas(atlases, "fx",
                  "page page\n"
                  "page square\n"
                  "image fire2 0 0.5 0 0.75 0.25\n"
                  "image fire1 0 0.25 0 0.5 0.25\n"
                  "image fire10 1 0 0 0.5 0.5 rotated\n"
                  "image puff1 0 0 0.5 0.25 1\n"
                  "image puff2 0 0.25 0.5 0.5 1\n");
        add_atlas(atlases, "a.b", "page square\nimage tga 0 0.25 0.25 0.75 0.75\n");
        EXPECT_TRUE(read(atlases, "atlases", false));
    }
};

void expect_frames(AtlasRig& r, const TextureImage& image, const std::vector<atlas_test::Expected>& expected) {
    ASSERT_EQ(image.frame_count(), expected.size());
    for (u32 i = 0; i < image.frame_count(); ++i) {
        SCOPED_TRACE(i);
        atlas_test::expect_frame(r, image.frame(i), expected[i]);
    }
}

TEST(TextureImage, NamesSplitAtTheLastDot) {
    ImageRig r;
    struct Case {
        const char* name;
        std::vector<atlas_test::Expected> frames;
    };
    const Case cases[] = {
        // The atlas "a.b" and its image "tga", not the texture "a.b.tga".
        {"a.b.tga", {{"square", 0.25f, 0.25f, 0.75f, 0.75f, false}}},
        // One frame per matching image, in name order.
        {"fx.fire*",
         {{"page", 0.25f, 0, 0.5f, 0.25f, false},
          {"square", 0, 0, 0.5f, 0.5f, true},
          {"page", 0.5f, 0, 0.75f, 0.25f, false}}},
        {"fx.puff2", {{"page", 0.25f, 0.5f, 0.5f, 1, false}}},
        {"page", {{"page", 0, 0, 1, 1, false}}},
    };
    TextureImage image;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(image.construct(c.name), c.frames.size());
        expect_frames(r, image, c.frames);
    }
    // A texture name that does not resolve empties the image.
    EXPECT_EQ(image.construct("nosuch"), 0u);
    EXPECT_EQ(image.frame_count(), 0u);
    EXPECT_TRUE(r.asserts.failures().empty());
}

TEST(TextureImage, AFramePastTheLastIsTheFrameOfZeros) {
    ImageRig r;
    TextureImage image;
    ASSERT_EQ(image.construct("fx.puff*"), 2u);
    r.log.clear();
    const TextureImage::Frame& dummy = image.frame(3);
    EXPECT_EQ(&image.frame(7), &dummy);
    // Said once for the image (a draw asks every frame), and again once its frames have changed.
    EXPECT_EQ(r.log.lines(),
              std::vector<std::string>{"warning|TextureImage|invalid frame requested (3/2),returning dummy\n"});
    r.log.clear();
    ASSERT_EQ(image.construct("fx.puff*"), 2u);
    image.frame(2);
    image.frame(2);
    EXPECT_EQ(r.log.lines(),
              std::vector<std::string>{"warning|TextureImage|invalid frame requested (2/2),returning dummy\n"});
    EXPECT_TRUE(dummy.texture.handle.is_null());
    EXPECT_EQ(dummy.ua, 0.0f);
    EXPECT_EQ(dummy.vb, 0.0f);
    EXPECT_FALSE(dummy.rotated);
    const Vector2 size = dummy.pixel_size();
    EXPECT_EQ(size, Vector2(0, 0));
}

// set_rect cuts the frame in pixels; pixel_size gives the picture's size back, width and height exchanged
// for a rotated frame (on the 256 x 128 page the v extent counts in rows of 128, the u extent in columns of
// 256).
TEST(TextureImage, RectanglesAndPixelSizes) {
    ImageRig r;
    struct Case {
        const char* page;
        i32 x, y, w, h;
        bool rotated;
        atlas_test::Expected frame;
        Vector2 pixels;
    };
    const Case cases[] = {
        {"page", 64, 0, 64, 32, false, {"page", 0.25f, 0, 0.5f, 0.25f, false}, {64, 32}},
        {"page", 128, 0, 32, 64, false, {"page", 0.5f, 0, 0.625f, 0.5f, false}, {32, 64}},
        {"page", 128, 0, 32, 64, true, {"page", 0.5f, 0, 0.625f, 0.5f, true}, {64, 32}},
        {"page", 0, 0, 256, 128, true, {"page", 0, 0, 1, 1, true}, {128, 256}},
        {"square", 16, 32, 16, 32, false, {"square", 0.25f, 0.5f, 0.5f, 1, false}, {16, 32}},
        {"square", 16, 32, 16, 32, true, {"square", 0.25f, 0.5f, 0.5f, 1, true}, {32, 16}},
        // The far corner of a huge rectangle does not wrap.
        {"square", 0, 0, 0x7fffffff, 64, false, {"square", 0, 0, 33554432.0f, 1, false}, {2147483648.0f, 64}},
    };
    TextureImage image;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.page << " " << c.x << "," << c.y << " " << c.w << "x" << c.h
                                        << (c.rotated ? " rotated" : ""));
        image.set_rect(r.texture(c.page), c.x, c.y, c.w, c.h, c.rotated);
        expect_frames(r, image, {c.frame});
        const Vector2 size = image.frame(0).pixel_size();
        EXPECT_EQ(size.x, c.pixels.x);
        EXPECT_EQ(size.y, c.pixels.y);
    }

    // An atlas image stored turned on the square page; set_uv keeps exactly its values.
    ASSERT_EQ(image.construct("fx.fire10"), 1u);
    EXPECT_EQ(image.frame(0).pixel_size(), Vector2(32, 32));
    image.set_uv(r.texture("page"), 0.5f, 0, 0.625f, 0.5f, true);
    expect_frames(r, image, {{"page", 0.5f, 0, 0.625f, 0.5f, true}});
    EXPECT_EQ(image.frame(0).pixel_size(), Vector2(64, 32));
    EXPECT_TRUE(r.asserts.failures().empty());
}

TEST(TextureImage, ARectangleOfATextureNotLoadedIsEmpty) {
    ImageRig r;
    TextureImage image;
    ASSERT_EQ(image.construct("fx.fire*"), 3u);
    r.log.clear();
    image.set_rect(Texture_ref(), 64, 0, 64, 32, false);
    EXPECT_EQ(r.log.lines(),
              std::vector<std::string>{"warning|TextureImage|set_rect: texture \"\" has no size, empty frame\n"});
    expect_frames(r, image, {{nullptr, 0, 0, 0, 0, false}});
    EXPECT_EQ(image.frame(0).pixel_size(), Vector2(0, 0));
}

} // namespace
