// VideoSystem: the engine module through which every other subsystem reaches the graphics device
// ("VideoSystem", configured by the node of that name under "/config/module").
//
// Its initialisation creates the render of the configured render class ("RenderDX9"), which creates the
// Direct3D 9 device from the node's child "render" (null: every render setting at its default), and then
// registers with the resource cache the pools through which packages bring the driver's resources:
//   "VertexDecl"      VertexDeclDX9,      made by RenderDX9::create_vertex_decl
//   "VertexProg"      VertexProgDX9,      made by RenderDX9::create_vertex_prog
//   "FragmentShader"  FragmentShaderDX9,  made by RenderDX9::create_fragment_shader
//   "Texture"         TextureDX9 (static), made by RenderDX9::create_texture
//   "Driver3DState"   StateBlockDX9,      made by RenderDX9::create_state_block
// Before them it registers the texture atlases' pool (TextureAtlas::register_pool), which it unregisters
// first when it uninitialises. The five pools live from static construction to process exit and are
// registered only while the module is initialised; they have no builder, so a look-up only finds. A record the pool
// cannot place (no render, no object, a failed load) is left out; a name that is already present is reported on the
// pool's class channel as a duplicate naming both packages, and the newer resource takes the entry.
//
// Everything that draws takes the render from VideoSystem::Instance()->render(); everything that needs
// a texture, shader or declaration by name asks for its handle here. Main thread only; nothing locks.
#pragma once

#include "Core/app/Updatable.h"
#include "Driver/video/video_Types.h"

class RenderDX9;

class VideoSystem : public Module {
public:
    // Makes a render object of a render class; null on failure.
    using RenderCreator = RenderDX9* (*)();

    // The single instance, made on the first call. Making it creates no device.
    static VideoSystem* Instance();
    ~VideoSystem() override;
    VideoSystem(const VideoSystem&) = delete;
    VideoSystem& operator=(const VideoSystem&) = delete;

    const char* name() const override { return "VideoSystem"; }

    // The current render: null until an initialisation created one and again after uninitialisation.
    RenderDX9* render() const { return _render; }
    // The class the next initialisation creates its render of.
    const char* render_class() const { return _render_class; }

    // The handle of the resource of that name in the pool of its class, through the resource cache
    // (whose messages report a missing class or resource); the null handle 0 when there is none.
    Texture_ref get_texture(const char* name);
    FragmentShader_ref get_fragment_shader(const char* name);
    VertexDecl_ref get_vertex_decl(const char* name);
    VertexProg_ref get_vertex_prog(const char* name);

    // The process-wide table of render classes, sorted by the StringUtil::hash of the class name: entering
    // a class that is there replaces its creator; a null name or creator is ignored. The table keeps its entries
    // after uninitialisation.
    static void enter_render_class(const char* class_name, RenderCreator creator);
    // The creator of the class, or null.
    static RenderCreator render_creator(const char* class_name);
    static u32 render_class_count();

protected:
    // Enters "RenderDX9", registers the atlas pool, creates the render (false, with nothing logged here, when the class
    // has no creator or the creator fails), logs "created \"%s\" render\n", initialises the render with the node's
    // child "render" and, when that succeeds, registers the pools in the order of the table above. The result is the
    // render's initialisation's; after a failed one the render stays and no pool is registered. A render left by a
    // failed initialisation is destroyed before the next one is made.
    bool do_initialize(DataTree::Node* node) override;
    // False without a render. Otherwise unregisters the atlas pool, then the pools in the order of the
    // table above (their resources are destroyed), uninitialises and destroys the render; the render's result.
    bool do_uninitialize() override;
    void configure(DataTree::Node*) override {}
    void do_update(f32) override {}

private:
    VideoSystem();
    void destroy_render();

    RenderDX9* _render = nullptr;
    const char* _render_class = "RenderDX9";
};
