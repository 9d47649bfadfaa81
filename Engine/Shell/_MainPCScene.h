// The placeholder application's stage: a static scene drawn through the render device every frame, until
// the game's stages exist. Its numbers come from the text file "smoke-scene.json" of the working directory,
// which the smoke test's reference script reads too:
//
//   {"frame": {"width": W, "height": H},            the back buffer the numbers are meant for
//    "clear": "0xAARRGGBB",                          the clear colour (depth is cleared to 1)
//    "triangle": [{"x": X, "y": Y, "colour": "0xAARRGGBB"} x 3],
//                                                    pixels of the back buffer (D3D's: pixel centres at
//                                                    integer coordinates, y down), drawn with the device's
//                                                    default declaration and shaders, Gouraud shaded
//    "quad": {"left": L, "top": T, "width": W, "height": H, "atlas": "name", "frame": "name",
//             "image": "file.png"}}
//                                                    the frame of that name in the atlas of the content
//                                                    package, copied texel for texel onto the pixels
//                                                    [L, L + W) x [T, T + H) with point sampling; "image"
//                                                    is the PNG the frame's texture is made of
//
// It draws through the video system's render (VideoSystem::render). Its content comes from the package
// "smoke-scene" (beside the executable): the quad's vertex declaration, vertex program, fragment shader and
// state block, all named "quad", the atlas and its page texture. Each frame: begin, clear, the triangle,
// the quad with its state block selected, end, present. A scene or package that cannot be read is logged
// as an error on the channel "Scene" and the stage then presents the clear colour alone.
//
// Behind them, the demo level: the stage brings up the visual world and loads the level's location file
// "level/level-Demo.tc" of the working directory through a location of its own (DemoLocation), which loads the
// package "demo-level" beside the executable, builds its static scene "level" and applies its lights, ambient
// colour and fog, and brings in the level's audio scene, sets, trigger and clip mesh; after the load it loads the
// demo effects. The stage draws the scene from a fixed camera (DemoEye looking at DemoTarget) in the Opaque and
// Transparent passes before the triangle and the quad, which draw over it with a cleared depth buffer, and
// unloads the location when it goes. Outside the smoke test the demo hero stands in the level: the stage loads the
// package "hero" beside the executable and spawns the character "hero" (listed by the world configuration) at the
// level's marker "start", where the demo script (config/scripts/demo.lua) swings at the training dummy that the
// level's spawn points bring in front of him and then walks him round the level's patrol markers, swinging once at
// each; his head tracks the dummy, his swing's "HeroHit" makes it play "fall_down", and the debug pass draws the
// characters' collision parts over the level. It kills the hero again before the level goes. Without the location or
// its scene the level is logged as missing on "Scene" and the frame shows the clear colour behind them. F2 hands that
// camera to the free-look behaviour (keyboard and mouse, else the first gamepad) and, pressed again, takes it back to
// the fixed view.
//
// The frame goes through the post effect (pe_Default, blur size 512) with the shaders of the package
// "post-effect" beside the executable and the parameters of "config/def-post-effect.tc" in the working
// directory; without them the effect stays disabled and the frame is drawn straight.
#pragma once

#include "Driver/video/video_TextureImage.h"
#include "Driver/video/video_Types.h"
#include "Engine/Camera/Control/cam_FreeLook.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Game3D/World/g_Location.h"
#include "Engine/Game3D/World/g_PropSet.h"
#include "Engine/Shell/g_Stage.h"
#include "Engine/Visual/pe_Default.h"

class AppStatsOverlay;
class DataTree;
class StateBlockDX9;

// The demo level's location: the demo effect classes come with it (after its load), so that a console script line
// can spawn them.
class DemoLocation : public game3d::Location {
public:
    // Unloads itself while its hooks are still its own.
    ~DemoLocation() override;

protected:
    void _on__after_load(const DataTree::Node* node) override;
};

// The numbers of the scene file.
struct SceneNumbers {
    struct Vertex {
        f32 x, y;
        u32 colour;
    };
    u32 width = 0, height = 0;
    u32 clear = 0xFF000000u;
    Vertex triangle[3] = {};
    f32 quad_left = 0, quad_top = 0;
    u32 quad_width = 0, quad_height = 0;
    char atlas[32] = {};
    char frame[64] = {};
};

// Reads the scene file through the data parser; false, with the reason logged on "Scene", when the file
// is missing, is no JSON document, or lacks or mistypes a field (colours must be hexadecimal texts).
bool read_scene(const char* file, SceneNumbers& out);
// The numbers of a parsed scene document; false, with the reason logged, when a field is missing or mistyped.
bool scene_numbers(const DataTree& tree, SceneNumbers& out);

class SceneStage : public Stage {
public:
    // Sets up the debug drawing, reads the scene and loads its package on the video system's render device.
    void initialize() override;
    // Unloads the package and frees the debug drawing's buffers.
    void uninitialize() override;
    // Advances the visual world (the level's swaying plants and waving grass), unless it is a module that the
    // frame's update pass advances, and the hero's shooting.
    void update(u32 dt_ms) override;
    void draw() override;
    // F2 switches the demo level's camera between the fixed view and free look.
    void on__keyboard_key_pressed(int key) override;
    // The demo level's camera: where it stands and what it looks at.
    static constexpr f32 DemoEye[3] = {0.0f, 2.4f, -9.5f};
    static constexpr f32 DemoTarget[3] = {0.0f, 0.6f, 0.0f};
    // Sampled and drawn at the end of every drawn frame, before the debug drawing; null for none.
    void set_overlay(AppStatsOverlay* overlay) { _overlay = overlay; }

private:
    SceneNumbers _scene;
    bool _loaded = false;
    bool _content = false;
    VertexDecl_ref _decl;
    VertexProg_ref _vprog;
    FragmentShader_ref _fshader;
    TextureImage::Frame _frame;
    StateBlockDX9* _state = nullptr;
    bool _post_loaded = false;
    pe_Default _post;
    AppStatsOverlay* _overlay = nullptr;
    // The demo level.
    void initialize_level(f32 aspect);
    void uninitialize_level();
    bool _world = false;
    bool _level_loaded = false;
    bool _level_built = false;
    DemoLocation _level;
    cam::Camera _camera;
    // Free look over the demo level's camera, current while _free_looking.
    void set_free_look(bool on);
    void place_camera();
    // The demo hero; its UID, 0 for none.
    void spawn_hero();
    void remove_hero();
    u32 _hero = 0;
    bool _hero_package = false;
    // The demo's shooting, driven natively: the blaster "blaster" hangs at the hero's "weapon1" in burst mode, and
    // every DemoBurstPeriod milliseconds it aims at the chest of the level's dummy and fires a burst (its muzzle
    // sparks are the blaster's shot effect). The blaster's mesh comes with the package "KT-Items", the atlas of its
    // bolts' fireballs with "KT-FX".
    static constexpr u32 DemoBurstPeriod = 1500;
    void arm_hero();
    static game3d::Actor* find_dummy();
    void fire_at_dummy(u32 dt_ms);
    u32 _blaster = 0;
    u32 _burst_clock = 0;
    bool _items_package = false;
    bool _effects_package = false;
    cam::FreeLook _free_look;
    bool _free_looking = false;
};
