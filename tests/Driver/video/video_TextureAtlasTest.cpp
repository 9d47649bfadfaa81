// Texture atlases: payloads laid out byte by byte by make_atlas_fixtures.py from the format's rules, loaded
// through the resource cache beside page textures of the texture pool; the atlas writer must write the
// same bytes from the script's sources, and tp25pack must use it.
#include "AtlasTestSupport.h"

#include "tools/texture_atlas_writer.h"

#include <map>

namespace {

using atlas_test::atlas_file;
using atlas_test::atlas_fixture_dir;
using atlas_test::atlas_record;
using atlas_test::AtlasRig;
using atlas_test::expect_frame;

// ---- the writer ----

TEST(TextureAtlasWriter, WritesTheBytesLaidOutFromTheFormatsRules) {
    for (const char* name : {"example", "frames", "pages_a", "pages_b", "empty"}) {
        const std::vector<u8> source = atlas_file(std::string(name) + ".atlas");
        std::vector<u8> payload;
        std::string error;
        ASSERT_TRUE(tp25::texture_atlas_payload(std::string(source.begin(), source.end()), payload, error))
            << name << ": " << error;
        EXPECT_EQ(payload, atlas_file(std::string(name) + ".payload")) << name;
    }
}

TEST(TextureAtlasWriter, RefusesWhatItCannotWriteNamingTheLine) {
    const std::pair<const char*, const char*> cases[] = {
        {"page a b\n", "line 1: expected \"page <texture name>\""},
        {"page t\nsprite x 0 0 0 1 1\n", "line 2: unknown entry \"sprite\" (page, image)"},
        {"page t\nimage x 0 0 0 1\n",
         "line 2: expected \"image <name> <page> <first u> <first v> <second u> <second v> [rotated]\""},
        {"page t\nimage x -1 0 0 1 1\n", "line 2: page \"-1\": a page number"},
        {"page t\nimage x 0 0 0 1 wide\n", "line 2: coordinate \"wide\": a finite number"},
        {"page t\nimage x 0 0 0 1 nan\n", "line 2: coordinate \"nan\": a finite number"},
        {"page t\nimage x 0 0 0 1 1 turned\n", "line 2: \"turned\": only \"rotated\" may follow the coordinates"},
        {"page t\nimage x 0 0 0 1 1\n\nimage x 0 0 0 1 1\n", "line 4: image \"x\" listed before, on line 2"},
        {"image x 1 0 0 1 1 // before the pages\npage t\n", "line 1: page 1 of 1 pages"},
    };
    for (const auto& [source, reason] : cases) {
        std::vector<u8> payload = {7};
        std::string error;
        EXPECT_FALSE(tp25::texture_atlas_payload(source, payload, error)) << source;
        EXPECT_EQ(error, reason) << source;
        EXPECT_EQ(payload, std::vector<u8>{7}) << source;
    }
}

// tp25pack builds the atlas from its source, and the cache brings it into the atlas pool.
TEST(TextureAtlas, APackageOfTp25packLoadsIntoTheAtlasPool) {
    AtlasRig r;
    ASSERT_TRUE(r.load_pages());
    texture_test::TempDir dir;
    const std::string command = std::string("'") + TARVOS_TP25PACK + "' '" + dir.file("sprites.tp25") +
                                "' TextureAtlas:hero:'" + atlas_fixture_dir() + "/frames.atlas' 2>&1";
    int status = -1;
    const std::string out = texture_test::run(command, &status);
    ASSERT_EQ(status, 0) << out;
    r.cache->search_paths().add(dir.path.c_str());
    ASSERT_TRUE(r.cache->load_package("sprites"));
    TextureAtlas* atlas = AtlasRig::atlas("hero");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->image_count(), 4u);
    ASSERT_EQ(atlas->page_count(), 2u);
    EXPECT_EQ(atlas->page(0).handle, r.texture("page512").handle);
    EXPECT_EQ(atlas->page(1).handle, r.texture("small").handle);
    EXPECT_TRUE(r.asserts.failures().empty());
}

// ---- frames ----

TEST(TextureAtlas, APatternGivesTheFramesInTheByteOrderOfTheNames) {
    AtlasRig r;
    ASSERT_TRUE(r.load_pages());
    ASSERT_TRUE(r.load_atlas("hero", "frames"));
    TextureAtlas* atlas = AtlasRig::atlas("hero");
    ASSERT_NE(atlas, nullptr);

    Array<TextureImage::Frame> frames;
    ASSERT_EQ(atlas->get_frames("run*", &frames), 3u);
    ASSERT_EQ(frames.count(), 3u);
    expect_frame(r, frames[0], {"page512", 0.25f, 0.5f, 0.5f, 0.75f, false}); // run1
    expect_frame(r, frames[1], {"page512", 0, 0, 0.25f, 0.25f, false});       // run10
    expect_frame(r, frames[2], {"small", 0.5f, 0, 1, 0.5f, true});            // run2, rotated

    // An exact name gives its one frame and empties what the output held.
    ASSERT_EQ(atlas->get_frames("idle", &frames), 1u);
    ASSERT_EQ(frames.count(), 1u);
    expect_frame(r, frames[0], {"small", 0, 0.5f, 0.5f, 1, true});

    // Nothing matching: 0, and the output as it was.
    EXPECT_EQ(atlas->get_frames("walk*", &frames), 0u);
    ASSERT_EQ(frames.count(), 1u);
    expect_frame(r, frames[0], {"small", 0, 0.5f, 0.5f, 1, true});
    EXPECT_TRUE(r.asserts.failures().empty());
}

TEST(TextureAtlas, ImagesConstructFromAtlasNamesAndTextureNames) {
    AtlasRig r;
    ASSERT_TRUE(r.load_pages());
    ASSERT_TRUE(r.load_atlas("hero", "frames"));
    TextureImage image;
    EXPECT_EQ(image.construct("hero.run*"), 3u);
    ASSERT_EQ(image.frame_count(), 3u);
    expect_frame(r, image.frame(2), {"small", 0.5f, 0, 1, 0.5f, true});

    // A whole texture.
    EXPECT_EQ(image.construct("small"), 1u);
    ASSERT_EQ(image.frame_count(), 1u);
    expect_frame(r, image.frame(0), {"small", 0, 0, 1, 1, false});

    r.log.clear();
    struct Case {
        const char* name;
        u32 frames_after;
        const char* message;
    };
    const Case cases[] = {
        {"hero.walk*", 0, "warning|TextureImage|atlas \"hero\" has no image(s) named \"walk*\"\n"},
        {"villain.run1", 0, "error|TextureImage|tex-atlas \"villain\" not found\n"},
        // Without a base the frames stay.
        {".run1", 1,
         "warning|TextureImage|invalid image name (\".run1\"), ignoring construction (name must be in "
         "\"atlas.image\" format)\n"},
        {"", 1,
         "warning|TextureImage|invalid image name (\"\"), ignoring construction (name must be in \"atlas.image\" "
         "format)\n"},
        {"nosuch", 0, nullptr},
    };
    for (const Case& c : cases) {
        image.set_uv(r.texture("small"), 0, 0, 1, 1, false);
        r.log.clear();
        EXPECT_EQ(image.construct(c.name), 0u) << c.name;
        EXPECT_EQ(image.frame_count(), c.frames_after) << c.name;
        std::vector<std::string> own;
        for (const std::string& line : r.log.lines())
            if (line.find("|TextureImage|") != std::string::npos)
                own.push_back(line);
        EXPECT_EQ(own, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.name;
    }
    // The unknown atlas asked for again (a draw asks every frame) is not reported again.
    r.log.clear();
    EXPECT_EQ(image.construct("villain.run1"), 0u);
    EXPECT_EQ(image.construct("villain.walk"), 0u);
    EXPECT_TRUE(r.log.lines().empty());

    // Past the frames: a warning and the frame of zeros.
    image.set_uv(r.texture("small"), 0, 0, 1, 1, false);
    r.log.clear();
    expect_frame(r, image.frame(3), {nullptr, 0, 0, 0, 0, false});
    EXPECT_EQ(r.log.lines(),
              std::vector<std::string>{"warning|TextureImage|invalid frame requested (3/1),returning dummy\n"});
}

// An image made again from an atlas name (a particle system's, at each spawn) takes no block beyond the frames it
// keeps: the name is split, the atlas found and the pattern's matches sorted without one. An atlas name too long
// for the stack is split all the same.
TEST(TextureAtlas, AnImageMadeAgainFromAnAtlasNameTakesNoBlock) {
    AtlasRig r;
    ASSERT_TRUE(r.load_pages());
    ASSERT_TRUE(r.load_atlas("hero", "frames"));
    TextureImage image;
    ASSERT_EQ(image.construct("hero.run*"), 3u);
    for (const char* name : {"hero.run*", "hero.idle", "hero.run1"}) {
        const i64 before = test::allocation_calls();
        image.construct(name);
        EXPECT_EQ(test::allocation_calls() - before, 0) << name;
    }
    EXPECT_EQ(image.construct("hero.run*"), 3u);
    expect_frame(r, image.frame(2), {"small", 0.5f, 0, 1, 0.5f, true});
    r.log.clear();
    const std::string long_atlas(300, 'a');
    EXPECT_EQ(image.construct((long_atlas + ".run1").c_str()), 0u);
    std::vector<std::string> own;
    for (const std::string& line : r.log.lines())
        if (line.find("|TextureImage|") != std::string::npos)
            own.push_back(line);
    EXPECT_EQ(own, std::vector<std::string>{"error|TextureImage|tex-atlas \"" + long_atlas + "\" not found\n"});
}

TEST(TextureAtlas, AnAtlasLoadedBeforeItsPagesHoldsNullPages) {
    AtlasRig r;
    ASSERT_TRUE(r.load_atlas("hero", "frames"));
    ASSERT_TRUE(r.load_pages());
    TextureAtlas* atlas = AtlasRig::atlas("hero");
    ASSERT_NE(atlas, nullptr);
    ASSERT_EQ(atlas->page_count(), 2u);
    EXPECT_TRUE(atlas->page(0).handle.is_null());
    EXPECT_TRUE(atlas->page(1).handle.is_null());
    Array<TextureImage::Frame> frames;
    ASSERT_EQ(atlas->get_frames("run2", &frames), 1u);
    expect_frame(r, frames[0], {nullptr, 0.5f, 0, 1, 0.5f, true});
}

TEST(TextureAtlas, AReloadedAtlasRefersToItsNewPages) {
    AtlasRig r;
    ASSERT_TRUE(r.load_pages());
    ASSERT_TRUE(r.load_atlas("sprites", "pages_a"));
    TextureAtlas* atlas = AtlasRig::atlas("sprites");
    ASSERT_NE(atlas, nullptr);
    const Handle handle = atlas->handle();
    Array<TextureImage::Frame> frames;
    ASSERT_EQ(atlas->get_frames("*", &frames), 2u);
    for (const TextureImage::Frame& f : frames)
        EXPECT_EQ(f.texture.handle, r.texture("small").handle);

    ASSERT_TRUE(r.load_atlas("sprites", "pages_b", true));
    EXPECT_EQ(AtlasRig::atlas("sprites"), atlas);
    EXPECT_EQ(atlas->handle(), handle);
    ASSERT_EQ(atlas->get_frames("*", &frames), 2u);
    expect_frame(r, frames[0], {"page512", 0, 0, 1, 1, false});
    expect_frame(r, frames[1], {"page512", 0, 0, 0.5f, 0.5f, false});
}

TEST(TextureAtlas, FindGivesTheNullHandleForAnAtlasNotLoaded) {
    AtlasRig r;
    EXPECT_TRUE(TextureAtlas::find("hero").is_null());
    // Unregistering destroys the atlases; the handle no longer resolves.
    ASSERT_TRUE(r.load_atlas("hero", "example"));
    const Handle handle = TextureAtlas::find("hero");
    ASSERT_NE(Handle::get(handle), nullptr);
    TextureAtlas::unregister_pool();
    EXPECT_FALSE(TextureAtlas::is_pool_registered());
    EXPECT_EQ(Handle::get(handle), nullptr);
}

TEST(TextureAtlas, TheDumpShowsPagesAndImagesInPixels) {
    AtlasRig r;
    ASSERT_TRUE(r.load_pages());
    ASSERT_TRUE(r.load_atlas("example", "example"));
    r.log.clear();
    AtlasRig::atlas("example")->dump(0);
    EXPECT_EQ(r.log.raw_text(), "  example\n"
                                "    tex pages:\n"
                                "      [00] \"page512\" 512x256\n"
                                "    images:\n"
                                "      [00] tex#0 \"img\" 256x64\n");
}

// ---- damaged payloads ----

TEST(TextureAtlasLoad, DamagedPayloadsFailOrLeaveOutWhatIsBroken) {
    AtlasRig r;
    ASSERT_TRUE(r.load_pages());
    struct Case {
        const char* fixture;
        bool loads;
        u32 pages, images;
        const char* error; // the start of the one error logged, or null for none
        u32 matched;       // the image names get_frames("*") finds
        bool asserted;
    };
    const Case cases[] = {
        {"bad_magic", false, 0, 0, "damaged atlas \"atlas\": invalid tag: expected \"IMGS\", got \"IMGX\"", 0, false},
        {"names_past_end", false, 0, 0, "damaged name table: name area runs past", 0, false},
        {"no_page_count", false, 0, 0, "damaged atlas \"atlas\": 4 page count bytes do not fit", 0, false},
        {"pages_past_end", false, 0, 0, "damaged atlas \"atlas\": 1073741824 pages do not fit in the 4 bytes left", 0,
         false},
        {"no_image_count", false, 0, 0, "damaged atlas \"atlas\": 4 image count bytes", 0, false},
        {"images_past_end", false, 0, 0, "damaged atlas \"atlas\": 2 images do not fit in the 28 bytes left", 0, false},
        {"huge_image_count", false, 0, 0, "damaged atlas \"atlas\": 4294967295 images", 0, false},
        // The first image's page does not exist; "b" stays.
        {"page_out_of_range", true, 1, 1, nullptr, 1, true},
        // The page's name is past the names: no texture. The second image has no name to be found by.
        {"name_out_of_range", true, 1, 2, nullptr, 1, false},
        {"duplicate", true, 1, 1, nullptr, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        TextureAtlas atlas("atlas");
        // Every load starts from nothing: what an earlier one brought goes.
        const std::vector<u8> good = atlas_record(atlas_file("frames.payload"));
        InMemStream first(good.data(), u32(good.size()));
        ASSERT_TRUE(atlas.load(first));
        r.log.clear();
        test::AssertRecorder asserts;
        const std::vector<u8> bytes = atlas_record(atlas_file(std::string(c.fixture) + ".payload"));
        InMemStream stream(bytes.data(), u32(bytes.size()));
        EXPECT_EQ(atlas.load(stream), c.loads);
        EXPECT_EQ(atlas.page_count(), c.pages);
        EXPECT_EQ(atlas.image_count(), c.images);
        std::vector<std::string> errors;
        for (const std::string& line : r.log.lines())
            if (line.rfind("error|", 0) == 0)
                errors.push_back(line);
        if (c.error) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find(c.error), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty()) << errors[0];
        }
        EXPECT_EQ(asserts.fired("i < _used"), c.asserted);
        Array<TextureImage::Frame> frames;
        EXPECT_EQ(atlas.get_frames("*", &frames), c.matched);
        EXPECT_EQ(frames.count(), c.matched);
        if (c.loads) {
            const bool named = std::string(c.fixture) != "name_out_of_range";
            EXPECT_EQ(atlas.page(0).handle, named ? r.texture("page512").handle : Handle());
        }
    }
}

TEST(TextureAtlasLoad, LaterImagesOfTheSameNameWinAndNamelessOnesDumpWithoutAName) {
    AtlasRig r;
    ASSERT_TRUE(r.load_pages());
    TextureAtlas atlas("atlas");
    std::vector<u8> bytes = atlas_record(atlas_file("duplicate.payload"));
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(atlas.load(stream));
    Array<TextureImage::Frame> frames;
    ASSERT_EQ(atlas.get_frames("a", &frames), 1u);
    expect_frame(r, frames[0], {"page512", 0.125f, 0.25f, 0.375f, 0.5f, true});

    bytes = atlas_record(atlas_file("name_out_of_range.payload"));
    InMemStream second(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(atlas.load(second));
    r.log.clear();
    atlas.dump(0);
    // The page's texture is unknown: its name and size are empty; images sit in the order of their hashes.
    const std::string text = r.log.raw_text();
    EXPECT_NE(text.find("      [00] \"\" 0x0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] tex#0 \"a\" 0x0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("] tex#0 \"\" 0x0\n"), std::string::npos) << text;
}

TEST(TextureAtlasLoad, AnotherVersionIsRefused) {
    AtlasRig r;
    TextureAtlas atlas("atlas");
    const std::vector<u8> bytes = atlas_record(atlas_file("example.payload"), 5);
    InMemStream stream(bytes.data(), u32(bytes.size()));
    EXPECT_FALSE(atlas.load(stream));
    EXPECT_EQ(video_test::errors(r.log, "TextureAtlas"),
              std::vector<std::string>{"version mismatch in \"atlas\": need 6, got 5; package must be rebuilt\n"});
}

} // namespace
