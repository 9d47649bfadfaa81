#include "Driver/video/video_SystemDX9.h"

#include "Core/app/Core.h"
#include "Core/da/da_Tree.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Driver/video/video_ShadersDX9.h"
#include "Driver/video/video_TextureAtlas.h"
#include "Driver/video/video_TextureDX9.h"

#include "TextureTestSupport.h"
#include "tools/package_builder.h"

namespace video_system_test {

using Lines = std::vector<std::string>;

const char* const PoolNames[] = {"VertexDecl", "VertexProg", "FragmentShader", "Texture", "Driver3DState"};

// The video system's module configuration: the tree "/config/module/VideoSystem", with a "render" child
// whose back buffer is width x height when those are given.
struct ModuleConfig {
    explicit ModuleConfig(bool with_render, u32 width = 0, u32 height = 0) {
        tree.create_root();
        const i32 config = tree.add_node(0, "config");
        const i32 modules = tree.add_node(u32(config), "module");
        const i32 video = tree.add_node(u32(modules), "VideoSystem");
        node = tree.node(u32(video));
        tree.add_attribute(u32(video), "unrelated")->set_bool(true);
        if (!with_render)
            return;
        const i32 render = tree.add_node(u32(video), "render");
        if (width) {
            const i32 size = tree.add_node(u32(render), "backbuffer_size");
            tree.add_attribute(u32(size), "width")->set_number(f32(width));
            tree.add_attribute(u32(size), "height")->set_number(f32(height));
        }
    }
    DataTree tree;
    DataTree::Node* node = nullptr;
};

// The null backend, Core's main window of 320 x 200 and the process's resource cache, with a folder for
// the packages tp25pack builds. When it goes, the video system is uninitialised and nothing may leak.
class VideoRig {
public:
    VideoRig() {
        cache->initialize();
        cache->search_paths().add(dir.path.c_str());
    }
    ~VideoRig() {
        cache->unload_all_packages();
        if (video->is_initialized())
            video->uninitialize();
        cache->uninitialize();
    }
    VideoRig(const VideoRig&) = delete;
    VideoRig& operator=(const VideoRig&) = delete;

    // Builds the package with tp25pack from records "class:name:file" and loads it.
    bool load(const std::string& package, const std::vector<std::string>& records) {
        std::string command = std::string("'") + TARVOS_TP25PACK + "' '" + dir.file(package + ".tp25") + "'";
        for (const std::string& record : records)
            command += " '" + record + "'";
        int status = -1;
        const std::string out = texture_test::run(command + " 2>&1", &status);
        EXPECT_EQ(status, 0) << out;
        return status == 0 && cache->load_package(package.c_str());
    }

    video_test::NullVideoSession session;
    VideoSystem* video = VideoSystem::Instance();
    ResourceCache* cache = ResourceCache::Instance();
    texture_test::TempDir dir;
};

std::string fixture(const std::string& file) {
    return std::string(TARVOS_TOOL_FIXTURES) + "/" + file;
}
std::string texture_file() {
    return texture_test::fixture_dir() + "/im_dxt5.dds";
}

Lines with_channel(test::LogSession& log, const std::string& kind, const std::string& channel) {
    Lines out;
    const std::string prefix = kind + "|" + channel + "|";
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

bool registered(const char* class_name) {
    return ResourceCache::Instance()->pool(StringUtil::hash(class_name)) != nullptr;
}

TEST(VideoSystem, TheRenderAndThePoolsExistOnlyWhileTheModuleIsInitialised) {
    test::LogSession log;
    VideoRig rig;
    VideoSystem* video = rig.video;
    EXPECT_STREQ(video->name(), "VideoSystem");
    EXPECT_STREQ(video->render_class(), "RenderDX9");
    EXPECT_EQ(video->render(), nullptr);
    for (const char* name : PoolNames)
        EXPECT_FALSE(registered(name)) << name;

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        log.clear();
        ModuleConfig config(true);
        ASSERT_TRUE(video->initialize(config.node));
        ASSERT_NE(video->render(), nullptr);
        EXPECT_NE(video->render()->d3d_device(), nullptr);
        EXPECT_EQ(video->render()->class_key(), StringUtil::hash("RenderDX9"));
        EXPECT_EQ(with_channel(log, "note", "VideoSystem")[1], "created \"RenderDX9\" render\n");
        // Registered in their order.
        Lines expected;
        for (const char* name :
             {"TextureAtlas", "VertexDecl", "VertexProg", "FragmentShader", "Texture", "Driver3DState"}) {
            char text[96];
            StringUtil::format(text, sizeof(text), "\"%s\" class registered (%08X)\n", name, StringUtil::hash(name));
            expected.push_back(text);
        }
        EXPECT_EQ(with_channel(log, "note", "ResourceCache"), expected);
        EXPECT_TRUE(TextureAtlas::is_pool_registered());

        log.clear();
        ASSERT_TRUE(video->uninitialize());
        EXPECT_EQ(video->render(), nullptr);
        for (const char* name : PoolNames)
            EXPECT_FALSE(registered(name)) << name;
        EXPECT_FALSE(registered("TextureAtlas"));
        // The table keeps its class; the second round enters it again.
        EXPECT_EQ(VideoSystem::render_class_count(), 1u);
        EXPECT_NE(VideoSystem::render_creator("RenderDX9"), nullptr);
    }
    EXPECT_EQ(VideoSystem::render_creator("RenderGL"), nullptr);
}

TEST(VideoSystem, TheModuleNodesRenderChildConfiguresTheRender) {
    struct Case {
        const char* title;
        int config; // 0 no configuration, 1 a module node without "render", 2 with "render"
        u32 width, height;
    };
    const Case cases[] = {
        {"no configuration: the window's size", 0, 320, 200},
        {"a module node without render: the defaults", 1, 320, 200},
        {"the render child's back buffer", 2, 96, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        VideoRig rig;
        ModuleConfig config(c.config == 2, 96, 64);
        // Through Core, as the application initialises its modules.
        Core core;
        core.register_module(rig.video);
        DataTree empty;
        core.initialize_modules(c.config ? &config.tree : &empty, nullptr);
        ASSERT_TRUE(rig.video->is_initialized());
        TextureDX9* back = rig.video->render()->render_target();
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->width(), c.width);
        EXPECT_EQ(back->height(), c.height);
        core.uninitialize_modules();
        EXPECT_EQ(rig.video->render(), nullptr);
    }
}

TEST(VideoSystem, APackageOfEveryDriverClassResolvesThroughTheLookups) {
    test::LogSession log;
    VideoRig rig;
    VideoSystem* video = rig.video;
    ASSERT_TRUE(video->initialize(nullptr));
    // An atlas with one image on a page that is the package's texture, which comes first.
    const std::string atlas = rig.dir.file("corner_atlas.txt");
    {
        std::ofstream out(atlas);
        out << "page scene_stone\nimage scene_corner 0 0.0 0.0 0.5 0.25 rotated\n";
    }
    ASSERT_TRUE(rig.load("scene", {"VertexDecl:scene_vdecl:" + fixture("shaders/default.vdecl"),
                                   "VertexProg:scene_vprog:" + fixture("shaders/default.vsh"),
                                   "FragmentShader:scene_fshader:" + fixture("shaders/textured_2_0.psh"),
                                   "Texture:scene_stone:" + texture_file(),
                                   "Driver3DState:scene_blended:" + fixture("states/blended.d3dstate"),
                                   "TextureAtlas:scene_atlas:" + atlas}));
    for (const char* channel : {"ResourceCache", "VertexDeclDX9", "VertexProgDX9", "FragmentShaderDX9", "TextureDX9",
                                "StateBlockDX9", "TextureAtlas"})
        EXPECT_TRUE(video_test::errors(log, channel).empty()) << channel;

    // Each handle names the object its pool holds.
    ResourceCache* cache = rig.cache;
    auto pooled = [&](const char* class_name, const char* name) {
        return cache->pool(StringUtil::hash(class_name))->find(HString(name));
    };
    const Texture_ref texture = video->get_texture("scene_stone");
    ASSERT_FALSE(texture.handle.is_null());
    EXPECT_EQ(Handle::get(texture.handle),
              static_cast<Texture*>(static_cast<TextureDX9*>(pooled("Texture", "scene_stone"))));
    const VertexDecl_ref decl = video->get_vertex_decl("scene_vdecl");
    ASSERT_FALSE(decl.handle.is_null());
    EXPECT_EQ(Handle::get(decl.handle),
              static_cast<VertexDecl*>(static_cast<VertexDeclDX9*>(pooled("VertexDecl", "scene_vdecl"))));
    const VertexProg_ref prog = video->get_vertex_prog("scene_vprog");
    ASSERT_FALSE(prog.handle.is_null());
    EXPECT_EQ(Handle::get(prog.handle),
              static_cast<VertexProg*>(static_cast<VertexProgDX9*>(pooled("VertexProg", "scene_vprog"))));
    const FragmentShader_ref shader = video->get_fragment_shader("scene_fshader");
    ASSERT_FALSE(shader.handle.is_null());
    EXPECT_EQ(Handle::get(shader.handle),
              static_cast<FragmentShader*>(static_cast<FragmentShaderDX9*>(pooled("FragmentShader", "scene_fshader"))));

    // What they hold came from the records.
    auto* stone = static_cast<TextureDX9*>(Handle::get(texture.handle));
    EXPECT_EQ(stone->format(), u32(D3DFMT_DXT5));
    EXPECT_NE(static_cast<VertexDeclDX9*>(pooled("VertexDecl", "scene_vdecl"))->d3d_decl(), nullptr);
    auto* block = static_cast<StateBlockDX9*>(pooled("Driver3DState", "scene_blended"));
    ASSERT_NE(block, nullptr);
    RenderDX9& render = *video->render();
    render.set_state_block(block);
    render.flush_states();
    auto* null = d3d9::NullBackend::of(render.d3d_device());
    EXPECT_EQ(null->render_state(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(null->render_state(D3DRS_CULLMODE), u32(D3DCULL_NONE));
    EXPECT_EQ(null->sampler_state(0, D3DSAMP_ADDRESSU), u32(D3DTADDRESS_CLAMP));
    EXPECT_EQ(null->sampler_state(2, D3DSAMP_MAGFILTER), u32(D3DTEXF_POINT));
    render.set_state_block(nullptr);

    // The atlas's page is the texture the look-up gives, and its image lies on it.
    const Handle atlas_handle = TextureAtlas::find("scene_atlas");
    ASSERT_FALSE(atlas_handle.is_null());
    const auto* loaded = static_cast<const TextureAtlas*>(Handle::get(atlas_handle));
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->page_count(), 1u);
    EXPECT_EQ(loaded->page(0).handle, texture.handle);
    Array<TextureImage::Frame> frames;
    ASSERT_EQ(loaded->get_frames("scene_*", &frames), 1u);
    EXPECT_EQ(frames[0].texture.handle, texture.handle);
    EXPECT_EQ(frames[0].ub, 0.5f);
    EXPECT_EQ(frames[0].vb, 0.25f);
    EXPECT_TRUE(frames[0].rotated);

    // A name no package holds gives the null handle, with the cache's warning.
    log.clear();
    EXPECT_TRUE(video->get_texture("scene_nothing").handle.is_null());
    EXPECT_TRUE(video->get_vertex_prog("scene_nothing").handle.is_null());
    EXPECT_EQ(with_channel(log, "warning", "ResourceCache"),
              (Lines{"\"Texture\" resource \"scene_nothing\" not found\n",
                     "\"VertexProg\" resource \"scene_nothing\" not found\n"}));

    // Unloaded, the names are gone.
    rig.cache->unload_package("scene");
    EXPECT_TRUE(video->get_texture("scene_stone").handle.is_null());
    EXPECT_EQ(Handle::get(texture.handle), nullptr);
    EXPECT_EQ(Handle::get(atlas_handle), nullptr);
}

TEST(VideoSystem, AfterAFailedDeviceCreationNoPoolIsRegistered) {
    test::LogSession log;
    VideoRig rig;
    VideoSystem* video = rig.video;
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodCreateDevice, 1, D3DERR_NOTAVAILABLE));
    EXPECT_FALSE(video->initialize(nullptr));
    EXPECT_FALSE(video->is_initialized());
    EXPECT_EQ(with_channel(log, "error", "VideoSystem"), Lines{"initialization FAILED\n"});
    // The render is kept, without a device.
    ASSERT_NE(video->render(), nullptr);
    EXPECT_EQ(video->render()->d3d_device(), nullptr);
    for (const char* name : PoolNames)
        EXPECT_FALSE(registered(name)) << name;
    // The atlases' pool is registered before the render is made.
    EXPECT_TRUE(registered("TextureAtlas"));

    // A package's texture finds no class to go to.
    log.clear();
    ASSERT_TRUE(rig.load("late", {"Texture:stone:" + texture_file()}));
    char text[96];
    StringUtil::format(text, sizeof(text), "unknown resource-class [%08X] ignoring resource \"stone\"\n",
                       StringUtil::hash("Texture"));
    EXPECT_EQ(video_test::errors(log, "ResourceCache"), Lines{text});
    log.clear();
    EXPECT_TRUE(video->get_texture("stone").handle.is_null());
    EXPECT_EQ(video_test::errors(log, "ResourceCache"),
              Lines{"unknown resource-class \"Texture\" (resource \"stone\")\n"});
    rig.cache->unload_all_packages();

    // The next initialisation replaces the render that was left.
    ASSERT_TRUE(video->initialize(nullptr));
    EXPECT_NE(video->render()->d3d_device(), nullptr);
    EXPECT_TRUE(registered("Texture"));
}

TEST(VideoSystem, ATextureNamedInTwoPackagesIsReportedWithBothPackageNames) {
    test::LogSession log;
    VideoRig rig;
    ASSERT_TRUE(rig.video->initialize(nullptr));
    ASSERT_TRUE(rig.load("first", {"Texture:stone:" + texture_file()}));
    const Texture_ref first = rig.video->get_texture("stone");
    ASSERT_TRUE(rig.load("second", {"Texture:stone:" + texture_file()}));
    EXPECT_EQ(video_test::errors(log, "Texture"),
              Lines{"duplicate resource detected:\nexisting : \"stone\" (package \"first\")\nnew      : \"stone\" "
                    "(package \"second\")\n"});
    // The newer one took the name.
    const Texture_ref second = rig.video->get_texture("stone");
    EXPECT_FALSE(second.handle.is_null());
    EXPECT_FALSE(second.handle == first.handle);
    EXPECT_EQ(Handle::get(first.handle), nullptr);
    EXPECT_STREQ(rig.cache->pool(StringUtil::hash("Texture"))->package_of(HString("stone").hash()), "second");
}

TEST(VideoSystem, ARecordThatFailsToLoadIsLeftOut) {
    test::LogSession log;
    VideoRig rig;
    ASSERT_TRUE(rig.video->initialize(nullptr));
    // A state block whose payload is of another render class, and a shader record of an old version.
    tp25::Package package;
    package.add("Driver3DState", "other", 11, {'G', 'L', ' ', ' ', 0, 0, 0, 0, 0, 0, 0, 0});
    package.add("FragmentShader", "old", 10, {'D', 'X', '9', ' ', 0, 0, 0xFF, 0xFF});
    std::vector<u8> bytes;
    std::string error;
    ASSERT_TRUE(tp25::write(package, bytes, error)) << error;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(rig.cache->load_builtin_package(stream, "broken"));
    EXPECT_EQ(rig.cache->pool(StringUtil::hash("Driver3DState"))->count(), 0u);
    EXPECT_TRUE(rig.video->get_fragment_shader("old").handle.is_null());
    EXPECT_EQ(video_test::errors(log, "StateBlockDX9"), Lines{"unexpected render-class \"GL  \", must be \"DX9 \"\n"});
}

} // namespace video_system_test
