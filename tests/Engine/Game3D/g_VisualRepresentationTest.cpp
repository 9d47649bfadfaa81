// The visual representation on the world harness: loads from descriptors (a table of cases over the part
// types), uid look-up, priorities, scene removal, clearing, the actor's visual steps, and the demo hero's body.
// The fixtures are the package of RepTestSupport.h (a skeleton, meshes on it and sound buffers, made by the
// writers) and the particle class "fx" with its subclass "default". The hero's joint positions come from
// hero_ref.py, which reads the glTF model.
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/Rep/g_RepAni.h"

#include "Core/app/ValueAnimation.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Parser.h"
#include "Core/io/io_FileSystemArchive.h"
#include "Core/str/StringUtil.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Particles/ps_Manager.h"
#include "Engine/Particles/ps_TextureManager.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/MeshSkeleton.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Engine/Visual/v_MultiMesh.h"
#include "Engine/Visual/v_Scene.h"
#include "Engine/Visual/v_SegmentBillboard.h"
#include "Engine/Visual/v_StaticMesh.h"
#include "Engine/Visual/v_Trail.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_Source.h"
#include "Driver/audio/audio_SourceAL.h"
#include "Driver/audio/audio_SourceManager.h"
#include "Driver/video/video_TextureDX9.h"
#include "tools/animation_clip_writer.h"
#include "tools/audio_buffer_writer.h"
#include "tools/multimesh_writer.h"
#include "tools/skeleton_writer.h"
#include "tools/staticmesh_writer.h"

#include "RepTestSupport.h"
#include "TestSupport.h"
#include "WorldHarness.h"

#include <AL/alc.h>
#include <AL/alext.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>

namespace world_test {
namespace {

using VR = game3d::VisualRepresentation;

// ---- fixtures ----

class VisualRepTest : public WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        ASSERT_TRUE(load_package("hands", rep_test::hands_package(root)));
        register_particles();
        // The enumerations the application registers at its start.
        MaterialEnums::register_enums();
        ValueAnimation::register_types();
        VR::Descriptor::set_defaults(desc);
        log.clear();
    }
    void TearDown() override {
        rep.clear();
        WorldHarness::TearDown();
    }

    // The class "fx" (omni emitter) with the subclass "default", read through the package file system.
    void register_particles() {
        rep_test::register_particle_class(
            "fx", []() -> vfx::ParticleSystem* { return new ps::OmniColor3(); }, root);
    }

    // Appends a default part of the type (an item name of the part-type enumeration).
    VR::DescriptorPart& add(const char* type, const char* rc_name = "", const char* bone = "", const char* uid = "") {
        desc.part.set_count(desc.part.count() + 1);
        VR::DescriptorPart& p = desc.part[desc.part.count() - 1];
        p.type.assign(type);
        p.rc_name.assign(rc_name);
        p.bone_name.assign(bone);
        p.uid.assign(uid);
        return p;
    }
    template <class T> T* object(u32 i) const {
        const VR::Part* p = rep.part(i);
        return p ? static_cast<T*>(p->object) : nullptr;
    }

    Null node;
    VR::Descriptor desc;
    VR rep;
};

// ---- load ----

TEST_F(VisualRepTest, TheWorldRegistersThePartTypesAndTheDescriptorLoadsThroughItsTables) {
    EXPECT_EQ(lua("return type(VisualRepresentation)"), "table");
    Enum e(StringUtil::hash(VR::PartTypeName));
    const std::pair<const char*, u32> items[] = {
        {"None", 0},           {"StaticMesh", 1}, {"MultiMesh", 2}, {"Billboard", 3},      {"SegmentBillboard", 4},
        {"ParticleSystem", 5}, {"Sound3D", 6},    {"Trail", 7},     {"BillboardTrail", 8}, {"Sound", 9}};
    for (const auto& [name, value] : items) {
        e.assign(name);
        EXPECT_EQ(e.value(), value) << name;
    }
    const char* text = "Descriptor {\n"
                       "    base_priority = 3\n"
                       "    part { uid = \"flame\" type = Billboard scale { x = 2 } }\n"
                       "    dynamic_shadow { opacity = 0.25 }\n"
                       "}\n";
    InMemStream in(text, u32(std::strlen(text)));
    DataTree tree;
    DataParser parser;
    ASSERT_TRUE(parser.parse(&in, &tree)) << parser.error_text();
    VR::Descriptor loaded;
    VR::Descriptor::attribute_table().set_defaults(&loaded);
    ASSERT_TRUE(VR::Descriptor::attribute_table().load(tree.get_node("/Descriptor"), &loaded));
    EXPECT_EQ(loaded.base_priority, 3);
    ASSERT_EQ(loaded.part.count(), 1u);
    EXPECT_STREQ(loaded.part[0].uid.text(), "flame");
    EXPECT_EQ(loaded.part[0].type.value(), u32(VR::partBillboard));
    EXPECT_EQ(loaded.part[0].scale.x, 2.0f);
    EXPECT_EQ(loaded.part[0].scale.y, 1.0f);
    EXPECT_STREQ(loaded.part[0].subcls_name.text(), "default");
    EXPECT_EQ(loaded.part[0].image_color, 0xFFFFFFFFu);
    EXPECT_TRUE(loaded.part[0].initially_visible);
    EXPECT_EQ(loaded.dynamic_shadow.opacity, 0.25f);
    EXPECT_EQ(loaded.dynamic_shadow.decal_texture_size, 128);
}

TEST_F(VisualRepTest, AnEmptyDescriptorBuildsNothingYetTakesTheShadowSettings) {
    desc.dynamic_shadow.is_enabled = true;
    desc.dynamic_shadow.color = 0x80336699u; // alpha 0x80 is not used
    desc.dynamic_shadow.opacity = 1.5f;
    desc.dynamic_shadow.decal_texture_size = 256;
    desc.dynamic_shadow.decal_size = 3.0f;
    desc.dynamic_shadow.thickness = 4.0f;
    EXPECT_FALSE(rep.load(desc, &node));
    EXPECT_EQ(rep.part_count(), 0u);
    EXPECT_TRUE(rep.shadow_enabled());
    EXPECT_FLOAT_EQ(rep.shadow_color()[0], 0x33 / 255.0f);
    EXPECT_FLOAT_EQ(rep.shadow_color()[1], 0x66 / 255.0f);
    EXPECT_FLOAT_EQ(rep.shadow_color()[2], 0x99 / 255.0f);
    EXPECT_EQ(rep.shadow_opacity(), 1.0f);
    EXPECT_EQ(rep.shadow_texture_size(), 256u);
    EXPECT_EQ(rep.shadow_size(), 3.0f);
    EXPECT_EQ(rep.shadow_thickness(), 4.0f);
}

TEST_F(VisualRepTest, LoadCases) {
    struct Case {
        const char* name;
        std::function<void()> describe;
        bool result;
        std::function<void()> check;
    };
    const Case cases[] = {
        {"a lone multi-mesh of an unknown resource", [this]() { this->add("MultiMesh", "mm/none"); }, false,
         [this]() { EXPECT_EQ(this->rep.part_count(), 0u); }},
        {"parts before the first multi-mesh hang on the root",
         [this]() {
             this->add("Billboard", "", "hand", "early");
             this->add("MultiMesh", "mm/hands");
             this->add("Billboard", "", "Hand", "late");
         },
         true,
         [this]() {
             ASSERT_EQ(this->rep.part_count(), 4u);
             EXPECT_EQ(this->object<Node3D>(0)->parent(), &this->node);
             EXPECT_EQ(this->object<Node3D>(0)->part_object(), nullptr);
             EXPECT_EQ(this->object<Node3D>(1)->parent(), &this->node);
             // "Hand" ignoring case names bones 1 and 2.
             for (u32 i : {2u, 3u}) {
                 EXPECT_EQ(this->object<Node3D>(i)->parent(), this->object<Node3D>(1)) << i;
                 EXPECT_EQ(this->object<Node3D>(i)->part_index(), i32(i - 1)) << i;
             }
         }},
        {"a later multi-mesh follows the first one's skeleton",
         [this]() {
             add("MultiMesh", "mm/hands");
             add("MultiMesh", "mm/hands");
         },
         true,
         [this]() {
             ASSERT_EQ(this->rep.part_count(), 2u);
             ASSERT_NE(this->object<VisualMultiMesh>(0)->skeleton(), nullptr);
             EXPECT_EQ(this->object<VisualMultiMesh>(1)->skeleton(), this->object<VisualMultiMesh>(0)->skeleton());
             EXPECT_EQ(this->rep.first_multi_mesh(), this->object<VisualMultiMesh>(0));
             EXPECT_EQ(this->object<Node3D>(1)->parent(), &this->node);
         }},
        {"a billboard on the bone \"hand\" makes one per matching bone, with one uid",
         [this]() {
             this->add("MultiMesh", "mm/hands");
             this->add("Billboard", "", "hand", "glow");
         },
         true,
         [this]() {
             ASSERT_EQ(this->rep.part_count(), 3u);
             EXPECT_EQ(this->rep.part(1)->uid_hash, StringUtil::hash("glow"));
             EXPECT_EQ(this->rep.part(2)->uid_hash, StringUtil::hash("glow"));
             EXPECT_STREQ(this->rep.part(2)->uid, "glow");
             // At the bones' places: Hand at (1, 0, 0), hand at (-1, 0, 0).
             EXPECT_EQ(this->object<Node3D>(1)->world_position(), Vector3(1, 0, 0));
             EXPECT_EQ(this->object<Node3D>(2)->world_position(), Vector3(-1, 0, 0));
         }},
        {"a segment billboard \"Hand;arm\" follows both bones",
         [this]() {
             this->add("MultiMesh", "mm/hands");
             this->add("SegmentBillboard", "", "Hand;arm").scale.x = 0.5f;
         },
         true,
         [this]() {
             ASSERT_EQ(this->rep.part_count(), 2u);
             const VR::Part* p = this->rep.part(1);
             EXPECT_EQ(p->bone_a, 1);
             EXPECT_EQ(p->bone_b, 3);
             EXPECT_EQ(p->skeleton, this->object<VisualMultiMesh>(0)->skeleton());
             const SegmentBillboard* sb = this->object<SegmentBillboard>(1);
             EXPECT_EQ(sb->start(), Vector3(1, 0, 0));
             EXPECT_EQ(sb->end(), Vector3(0, 2, 0));
             EXPECT_EQ(sb->width(), 0.5f);
             EXPECT_EQ(sb->parent(), &this->node);
             EXPECT_TRUE(this->lines("error", VR::Channel).empty());
         }},
        {"one missing bone of a segment logs one error and makes nothing",
         [this]() {
             this->add("MultiMesh", "mm/hands");
             this->add("SegmentBillboard", "", "Hand,nope");
         },
         true,
         [this]() {
             EXPECT_EQ(this->rep.part_count(), 1u);
             EXPECT_EQ(
                 this->lines("error", VR::Channel),
                 std::vector<std::string>{"skeleton has no bone named \"nope\", (SegmentBillboard) part #1 ignored\n"});
         }},
        {"two missing bones of a segment log two errors and make nothing",
         [this]() {
             this->add("MultiMesh", "mm/hands");
             this->add("SegmentBillboard", "", "gone;nope");
         },
         true,
         [this]() {
             EXPECT_EQ(this->rep.part_count(), 1u);
             EXPECT_EQ(this->lines("error", VR::Channel),
                       (std::vector<std::string>{
                           "skeleton has no bone named \"gone\", (SegmentBillboard) part #1 ignored\n",
                           "skeleton has no bone named \"nope\", (SegmentBillboard) part #1 ignored\n"}));
         }},
        {"particle life times 0 and 2.5",
         [this]() {
             this->add("ParticleSystem", "fx").life_time = 0.0f;
             this->add("ParticleSystem", "fx").life_time = 2.5f;
         },
         true,
         [this]() {
             ASSERT_EQ(this->rep.part_count(), 2u);
             EXPECT_EQ(this->object<vfx::ParticleSystem>(0)->remaining_run_time(), 86400000u);
             EXPECT_EQ(this->object<vfx::ParticleSystem>(1)->remaining_run_time(), 2500u);
             EXPECT_EQ(this->rep.part(1)->life_time, 2.5f);
             EXPECT_EQ(this->object<vfx::ParticleSystem>(0)->parent(), &this->node);
         }},
        {"sound distances from the scale",
         [this]() {
             VR::DescriptorPart& far = this->add("Sound", "snd/stereo");
             far.scale = {{10.0f, 2.0f, 1.0f}};
             VR::DescriptorPart& near = this->add("Sound", "snd/stereo");
             near.scale = {{1.0f, 2.0f, 1.0f}};
         },
         true,
         [this]() {
             ASSERT_EQ(this->rep.part_count(), 2u);
             EXPECT_EQ(this->object<Sound>(0)->min_distance(), 2.0f);
             EXPECT_EQ(this->object<Sound>(0)->max_distance(), 10.0f);
             EXPECT_EQ(this->object<Sound>(1)->min_distance(), 1.0f);
             EXPECT_EQ(this->object<Sound>(1)->max_distance(), 50.0f);
         }},
        {"an opaque trail draws with alpha blending",
         [this]() {
             VR::DescriptorPart& p = this->add("Trail");
             p.image_blending.assign("Opaque");
             p.scale = {{0.3f, 0.7f, 0.9f}};
         },
         true,
         [this]() {
             ASSERT_EQ(this->rep.part_count(), 1u);
             const VisualTrail* trail = this->object<VisualTrail>(0);
             EXPECT_EQ(trail->blend_mode(), 2);
             EXPECT_EQ(trail->overbright(), 1);
             EXPECT_EQ(trail->width(), 0.3f);
             EXPECT_EQ(trail->head_extension(), 0.7f);
             EXPECT_EQ(trail->fade_time(), 0.9f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VR::Descriptor::set_defaults(desc);
        c.describe();
        log.clear();
        EXPECT_EQ(rep.load(desc, &node), c.result);
        c.check();
        rep.clear();
    }
}

TEST_F(VisualRepTest, ANullRootAssertsAndBuildsNothing) {
    add("Billboard");
    EXPECT_FALSE(rep.load(desc, nullptr));
    EXPECT_TRUE(asserts.fired("root"));
    EXPECT_EQ(rep.part_count(), 0u);
}

// ---- look-up, priorities, scene, clear ----

TEST_F(VisualRepTest, ALongUidIsFoundByTheHashOfItsWholeText) {
    add("Billboard", "", "", "flame_emitter1");
    ASSERT_TRUE(rep.load(desc, &node));
    EXPECT_STREQ(rep.part(0)->uid, "flame_emitt");
    EXPECT_EQ(rep.find_part("flame_emitter1"), 0);
    EXPECT_EQ(rep.find_part("flame_emitt"), -1);
    EXPECT_EQ(rep.find_part(nullptr), -1);
    EXPECT_EQ(rep.part(1), nullptr);
}

TEST_F(VisualRepTest, PrioritiesAddToTheBaseAndClampAtZero) {
    desc.base_priority = 3;
    add("Billboard").priority = 2;
    ASSERT_TRUE(rep.load(desc, &node));
    EXPECT_EQ(object<Node3D>(0)->sort_order(), 10005u);
    rep.add_priority(-20000);
    EXPECT_EQ(object<Node3D>(0)->sort_order(), 0u);
}

TEST_F(VisualRepTest, RemovingFromTheSceneWithoutDetachingKeepsParticleSystemsParentedButStopsThem) {
    add("Billboard");
    add("ParticleSystem", "fx");
    ASSERT_TRUE(rep.load(desc, &node));
    VisualWorld3D::Scene* scene = game3d::Actor::scene();
    ASSERT_NE(scene, nullptr);
    rep.insert_into_scene(scene);
    vfx::ParticleSystem* ps = object<vfx::ParticleSystem>(1);
    EXPECT_EQ(ps->run_state() & vfx::ParticleSystem::runStopping, 0);
    rep.remove_from_scene(scene, false);
    EXPECT_EQ(ps->parent(), &node);
    EXPECT_NE(ps->run_state() & vfx::ParticleSystem::runStopping, 0);
    rep.remove_from_scene(scene, true);
    EXPECT_EQ(ps->parent(), nullptr);
}

TEST_F(VisualRepTest, ClearStopsSoundsHandsParticlesBackAndReturnsTheShadowTarget) {
    VR::DescriptorPart& sound = add("Sound", "snd/stereo");
    sound.image_animation_type.assign("Loop");
    add("Sound3D", "snd/mono");
    add("ParticleSystem", "fx");
    ASSERT_TRUE(rep.load(desc, &node));
    ASSERT_EQ(rep.part_count(), 3u);
    AudioSource* voice = object<Sound>(0)->source();
    ASSERT_NE(voice, nullptr);
    EXPECT_TRUE(voice->is_playing());
    EXPECT_TRUE(object<Sound3D>(1)->is_playing());
    vfx::ParticleSystem* ps = object<vfx::ParticleSystem>(2);
    const u32 sounds = Sound::sounds().count(), sounds3d = Sound3D::sounds().count();

    vfx::TextureManager* pool = vfx::TextureManager::Instance();
    Texture_ref target{};
    pool->alloc_render_target(target, 128, 128);
    ASSERT_FALSE(target.handle.is_null());
    const u32 entry = pool->render_target_count() - 1;
    rep.set_shadow_texture(target);

    rep.clear();
    EXPECT_EQ(rep.part_count(), 0u);
    // The voice falls silent over the device's next mix, and the pool stops it once that has been mixed.
    AudioDeviceAL* device = static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device());
    const auto render_samples =
        reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(device->al_device(), "alcRenderSamplesSOFT"));
    ASSERT_NE(render_samples, nullptr);
    std::vector<float> mix(size_t(AudioSourceAL::SilenceFrames) * 2);
    render_samples(device->al_device(), mix.data(), ALCsizei(AudioSourceAL::SilenceFrames));
    AudioSourceManager::Instance()->finish_stops();
    EXPECT_FALSE(voice->is_playing());
    EXPECT_EQ(Sound::sounds().count(), sounds - 1);
    EXPECT_EQ(Sound3D::sounds().count(), sounds3d - 1);
    EXPECT_EQ(ps->parent(), nullptr);
    EXPECT_NE(ps->run_state() & vfx::ParticleSystem::runReleased, 0);
    EXPECT_NE(ps->run_state() & vfx::ParticleSystem::runStopping, 0);
    EXPECT_FALSE(pool->in_use(entry));
    EXPECT_TRUE(rep.shadow_texture().handle.is_null());
}

TEST_F(VisualRepTest, AttachingMovesEveryPartAndTrailsUpdateAfterTheirOwner) {
    add("Billboard");
    add("Trail");
    ASSERT_TRUE(rep.load(desc, &node));
    struct Owner : Updatable {
        void update(f32) override {}
    } owner;
    rep.link_trails(&owner);
    EXPECT_EQ(object<VisualTrail>(1)->priority(), owner.priority() - 100);

    Null other;
    Matrix4 placed;
    placed.set_column(3, Vector3(0.0f, 4.0f, 0.0f));
    rep.attach_parts_to_node(&other, placed);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(object<Node3D>(i)->parent(), &other) << i;
        EXPECT_EQ(object<Node3D>(i)->local_xform().translation(), Vector3(0.0f, 4.0f, 0.0f)) << i;
    }
    EXPECT_TRUE(node.children().empty());
    rep.clear();
    EXPECT_TRUE(other.children().empty());
}

// ---- the actor's visual steps ----

TEST_F(VisualRepTest, AnActorBuildsItsRepresentationOnItsNodeOwnsItsParticlesAndLetsGoAtRelease) {
    auto* actor = new ProbeActor();
    add("MultiMesh", "mm/hands");
    add("ParticleSystem", "fx", "arm");
    ASSERT_TRUE(actor->build_visual_representation(desc));
    VR* visual = actor->visual_representation();
    ASSERT_NE(visual, nullptr);
    ASSERT_EQ(visual->part_count(), 2u);
    Node3D* mesh = visual->part(0)->object;
    EXPECT_EQ(mesh->parent(), actor);
    auto* ps = static_cast<vfx::ParticleSystem*>(visual->part(1)->object);
    EXPECT_EQ(ps->owner_uid(), 0u);
    actor->on_spawned("");
    EXPECT_EQ(ps->owner_uid(), actor->uid());

    Null hanging;
    mesh->adopt_child(&hanging);
    actor->release();
    EXPECT_EQ(hanging.parent(), nullptr);
    EXPECT_EQ(visual->part_count(), 0u);
    EXPECT_EQ(actor->visual_representation(), visual);
    EXPECT_NE(ps->run_state() & vfx::ParticleSystem::runReleased, 0);
    delete actor;
}

// A representation given back by its owner comes back to the next one as a new one: no parts, no shadow, no step
// signal of the old owner; its static-mesh node comes back made over, placed, shown and sorted by the new descriptor
// as a new representation's is, without the old placement or the old children.
TEST_F(VisualRepTest, ARepresentationGivenBackComesBackAsANewOneAndItsMeshNodeAsANewNode) {
    VR* first = VR::take();
    ASSERT_NE(first, nullptr);
    bool old_signal = false;
    first->set_step_signal(&old_signal);
    VR::DescriptorPart& ball = add("StaticMesh", "sm/tri", "", "ball");
    ball.offset = {{1.0f, 2.0f, 3.0f}};
    ball.initially_visible = false;
    ball.priority = 40;
    add("Billboard");
    desc.dynamic_shadow.is_enabled = true;
    desc.dynamic_shadow.decal_texture_size = 64;
    ASSERT_TRUE(first->load(desc, &node));
    Node3D* old_mesh = first->part(0)->object;
    ASSERT_NE(old_mesh, nullptr);
    Null hanging;
    old_mesh->adopt_child(&hanging);
    first->deactivate_part_delayed(1, 1.0f);
    EXPECT_TRUE(old_signal);
    VR::give_back(first);
    EXPECT_EQ(hanging.parent(), nullptr);
    EXPECT_TRUE(node.children().empty());

    VR* second = VR::take();
    ASSERT_EQ(second, first) << "the representation given back is taken again";
    EXPECT_EQ(second->part_count(), 0u);
    EXPECT_FALSE(second->stepping());
    EXPECT_FALSE(second->shadow_enabled());
    EXPECT_EQ(second->shadow_texture_size(), 0u);
    EXPECT_EQ(second->shadow_vertex_count(), 0u);

    VR::Descriptor plain;
    VR::Descriptor::set_defaults(plain);
    desc = plain;
    add("StaticMesh", "sm/tri");
    add("Billboard");
    old_signal = false;
    ASSERT_TRUE(second->load(desc, &node));
    ASSERT_TRUE(rep.load(desc, &node));
    second->deactivate_part_delayed(1, 1.0f);
    EXPECT_TRUE(second->stepping());
    EXPECT_FALSE(old_signal) << "the old owner's signal is no longer written";
    Node3D* mesh = second->part(0)->object;
    const Node3D* fresh = object<Node3D>(0);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh, old_mesh) << "the mesh node is taken again";
    EXPECT_EQ(mesh->local_xform(), fresh->local_xform());
    EXPECT_EQ(mesh->local_xform().translation(), Vector3(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(mesh->hidden(), fresh->hidden());
    EXPECT_FALSE(mesh->hidden());
    EXPECT_EQ(mesh->sort_order(), fresh->sort_order());
    EXPECT_EQ(mesh->vis_distance(), fresh->vis_distance());
    EXPECT_EQ(mesh->parent(), &node);
    EXPECT_TRUE(mesh->children().empty());
    EXPECT_EQ(static_cast<VisualStaticMesh*>(mesh)->data(), static_cast<const VisualStaticMesh*>(fresh)->data());
    VR::give_back(second);
}

// A body cleared with its representation comes back to the next one made over: the colour, part pose and
// skeleton pose of a new body, no skin copies and no children, and its parts bound to the bones as a new body's.
TEST_F(VisualRepTest, AMultiMeshPartClearedComesBackAsANewBody) {
    add("MultiMesh", "mm/hands");
    VR* first = VR::take();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(first->load(desc, &node));
    auto* old_body = static_cast<VisualMultiMesh*>(first->part(0)->object);
    ASSERT_NE(old_body, nullptr);
    ASSERT_NE(old_body->skeleton(), nullptr);
    old_body->set_hsv(0.5f, 0.25f, 2.0f);
    old_body->set_color(0.1f, 0.2f, 0.3f, 0.4f);
    old_body->set_part_local_xform(0, Matrix4(1, 0, 0, 7, 0, 1, 0, 8, 0, 0, 1, 9, 0, 0, 0, 1));
    old_body->skeleton()->set_part_local_xform(1, Matrix4(1, 0, 0, 5, 0, 1, 0, 5, 0, 0, 1, 5, 0, 0, 0, 1));
    Null hanging;
    old_body->adopt_child(&hanging);
    VR::give_back(first);
    EXPECT_EQ(hanging.parent(), nullptr);

    VR* second = VR::take();
    ASSERT_TRUE(second->load(desc, &node));
    ASSERT_TRUE(rep.load(desc, &node));
    auto* body = static_cast<VisualMultiMesh*>(second->part(0)->object);
    const auto* fresh = object<VisualMultiMesh>(0);
    ASSERT_EQ(body, old_body) << "the body is taken again";
    EXPECT_EQ(body->skin_index(), fresh->skin_index());
    EXPECT_EQ(body->hsv(), fresh->hsv());
    for (u32 s = 0; s < body->skin_count(); ++s)
        EXPECT_EQ(body->skin_materials(s), nullptr) << s;
    EXPECT_TRUE(body->children().empty());
    EXPECT_EQ(body->local_xform(), fresh->local_xform());
    ASSERT_NE(body->skeleton(), nullptr);
    ASSERT_EQ(body->part_count(), fresh->part_count());
    for (u32 i = 0; i < body->part_count(); ++i) {
        EXPECT_EQ(body->part_local_xform(i), fresh->part_local_xform(i)) << i;
        EXPECT_EQ(body->bone_of_part(i), fresh->bone_of_part(i)) << i;
    }
    ASSERT_EQ(body->skeleton()->part_count(), fresh->skeleton()->part_count());
    for (u32 i = 0; i < body->skeleton()->part_count(); ++i)
        EXPECT_EQ(body->skeleton()->part_local_xform(i), fresh->skeleton()->part_local_xform(i)) << i;
    VR::give_back(second);
}

// An actor made after another has gone lists its parts in the list the gone one kept: it holds the new actor's part
// alone, the gone actor's parts and hangers-on are free of it, and building it takes no block.
TEST_F(VisualRepTest, AnActorMadeAfterAGoneOneListsOnlyItsOwnPartsWithoutAllocating) {
    add("StaticMesh", "sm/tri");
    auto* gone = new ProbeActor();
    ASSERT_TRUE(gone->build_visual_representation(desc));
    Null hanging;
    gone->adopt_child(&hanging);
    ASSERT_EQ(gone->children().count(), 2u);
    delete gone;
    EXPECT_EQ(hanging.parent(), nullptr);

    // The actor object itself comes from the heap here; what it builds does not.
    const i64 before = test::allocation_calls();
    auto* later = new ProbeActor();
    const i64 actor_calls = test::allocation_calls() - before;
    ASSERT_TRUE(later->build_visual_representation(desc));
    EXPECT_EQ(test::allocation_calls() - before, actor_calls);
    ASSERT_EQ(later->children().count(), 1u);
    EXPECT_EQ(later->children()[0], later->visual_representation()->part(0)->object);
    EXPECT_EQ(hanging.parent(), nullptr);
    delete later;
}

// ---- part control ----

// rep_ref.py's words for the command.
std::vector<std::string> rep_ref(const std::string& args) {
    std::vector<std::string> out;
    const std::string command = std::string("/usr/bin/python3 '") + TARVOS_REP_REF_SCRIPT + "' " + args;
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe)
        return out;
    char word[64];
    while (std::fscanf(pipe, "%63s", word) == 1)
        out.push_back(word);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

TEST_F(VisualRepTest, ADelayedDeactivationFadesABillboardAndHidesItOnceThePeriodHasPassed) {
    add("Billboard");
    ASSERT_TRUE(rep.load(desc, &node));
    auto* bb = object<DynamicBillboard>(0);
    const std::vector<std::string> expected = rep_ref("fade 1.0 0 0.5 0.8 1.05");
    ASSERT_EQ(expected.size(), 4u);
    rep.deactivate_part_delayed(0, 1.0f);
    const f32 steps[] = {0.0f, 0.5f, 0.3f};
    for (u32 i = 0; i < 3; ++i) {
        rep.update_parts(steps[i]);
        EXPECT_NEAR(bb->opacity(), std::stof(expected[i]), 1e-5f) << i;
        EXPECT_FALSE(bb->hidden()) << i;
        // A second request during the fade keeps the first delay.
        rep.deactivate_part_delayed(0, 10.0f);
    }
    rep.update_parts(0.25f);
    EXPECT_EQ(expected[3], "off");
    EXPECT_TRUE(bb->hidden());
    EXPECT_FALSE(rep.part(0)->flags & VR::partDeactivating);
    EXPECT_FALSE(rep.part_is_active(0));
}

TEST_F(VisualRepTest, ADelayOfZeroEndsThePartAtTheNextUpdateEvenOfNoTime) {
    add("Billboard");
    ASSERT_TRUE(rep.load(desc, &node));
    rep.deactivate_part_delayed(0, 0.0f);
    rep.update_parts(0.0f);
    EXPECT_TRUE(object<DynamicBillboard>(0)->hidden());
    EXPECT_EQ(object<DynamicBillboard>(0)->opacity(), 1.0f);
}

TEST_F(VisualRepTest, SwitchingOnDuringAFadeCancelsItAndRestoresOpacityAndGain) {
    add("Billboard");
    add("Sound", "snd/stereo").image_animation_type.assign("Loop");
    ASSERT_TRUE(rep.load(desc, &node));
    AudioSource* voice = object<Sound>(1)->source();
    ASSERT_NE(voice, nullptr);
    for (u32 i : {0u, 1u})
        rep.deactivate_part_delayed(i, 1.0f);
    rep.update_parts(0.5f);
    EXPECT_NEAR(object<DynamicBillboard>(0)->opacity(), 0.5f, 1e-5f);
    EXPECT_NEAR(voice->gain(), 0.5f, 1e-5f);
    for (u32 i : {0u, 1u})
        rep.activate_part(i, true);
    rep.update_parts(0.6f);
    EXPECT_EQ(object<DynamicBillboard>(0)->opacity(), 1.0f);
    EXPECT_FALSE(object<DynamicBillboard>(0)->hidden());
    EXPECT_EQ(voice->gain(), 1.0f);
    EXPECT_TRUE(object<Sound>(1)->is_playing());
    EXPECT_EQ(rep.part(1)->flags & VR::partDeactivating, 0);
}

TEST_F(VisualRepTest, AUidSharedByTwoPartsSwitchesTheFirstOnlyAndAnUnknownOneWarns) {
    add("MultiMesh", "mm/hands");
    add("Billboard", "", "hand", "glow");
    ASSERT_TRUE(rep.load(desc, &node));
    ASSERT_EQ(rep.part_count(), 3u);
    rep.activate_part_by_uid("glow", false);
    EXPECT_TRUE(object<Node3D>(1)->hidden());
    EXPECT_FALSE(object<Node3D>(2)->hidden());
    EXPECT_FALSE(rep.part_is_active(1));
    EXPECT_TRUE(rep.part_is_active(2));
    rep.activate_part_by_uid("nope", true);
    rep.hide_part_by_uid("nope", true);
    EXPECT_EQ(lines("warning", VR::Channel),
              std::vector<std::string>{"unknown part-uid \"nope\", ignoring activation\n"});
    // Indices beyond the count change nothing.
    rep.activate_part(9, false);
    rep.hide_part(9, true);
    rep.deactivate_part_delayed(9, 1.0f);
    EXPECT_FALSE(rep.part_is_active(9));
}

TEST_F(VisualRepTest, AStoppedParticleSystemStaysActiveUntilItsLastParticleHasDied) {
    add("ParticleSystem", "fx");
    add("Billboard");
    ASSERT_TRUE(rep.load(desc, &node));
    auto* ps = object<vfx::ParticleSystem>(0);
    for (u32 i = 0; i < 10 && !ps->has_particles(); ++i)
        ps->update(100.0f);
    ASSERT_TRUE(ps->has_particles());
    rep.activate_part(0, false);
    u32 frames = 0;
    while (ps->has_particles() && frames < 1000) {
        EXPECT_TRUE(rep.part_is_active(0));
        EXPECT_FALSE(rep.parts_finished());
        ps->update(50.0f);
        ++frames;
    }
    ASSERT_LT(frames, 1000u);
    ps->update(50.0f);
    EXPECT_FALSE(rep.part_is_active(0));
    EXPECT_TRUE(rep.parts_finished());
}

TEST_F(VisualRepTest, MeshesAndBillboardsAloneAreFinishedAndAHiddenMeshIsNotActive) {
    add("StaticMesh", "sm/tri");
    add("Billboard");
    ASSERT_TRUE(rep.load(desc, &node));
    ASSERT_EQ(rep.part_count(), 2u);
    EXPECT_TRUE(rep.parts_finished());
    EXPECT_TRUE(rep.part_is_active(0));
    rep.hide_part(0, true);
    EXPECT_FALSE(rep.part_is_active(0));
    rep.hide_part(0, false);
    EXPECT_TRUE(rep.part_is_active(0));
}

TEST_F(VisualRepTest, RestartingASoundOfThreeNamesAtTheLastPlaysTheFirst) {
    add("Sound", "snd/a,snd/b,snd/c");
    ASSERT_TRUE(rep.load(desc, &node));
    VR::Part* record = rep.part_record(0);
    ASSERT_EQ(record->name_count, 3u);
    record->name_index = 2;
    Sound probe;
    ASSERT_TRUE(probe.set_buffer("snd/a"));
    rep.start_parts();
    EXPECT_EQ(record->name_index, 0u);
    EXPECT_EQ(object<Sound>(0)->buffer(), probe.buffer());
    EXPECT_TRUE(object<Sound>(0)->is_playing());
    rep.clear();
}

TEST_F(VisualRepTest, ASegmentBetweenTwoBonesFollowsThemAtEachUpdate) {
    add("MultiMesh", "mm/hands");
    add("SegmentBillboard", "", "Hand;arm").scale.x = 0.5f;
    ASSERT_TRUE(rep.load(desc, &node));
    auto* skeleton = const_cast<MeshSkeleton*>(object<VisualMultiMesh>(0)->skeleton());
    ASSERT_NE(skeleton, nullptr);
    Matrix4 raised;
    raised.set_column(3, Vector3(0, 3, 1));
    skeleton->set_part_local_xform(3, raised);
    rep.update_parts(0.016f);
    const SegmentBillboard* sb = object<SegmentBillboard>(1);
    EXPECT_EQ(sb->start(), Vector3(1, 0, 0));
    EXPECT_EQ(sb->end(), Vector3(0, 3, 1));
    EXPECT_EQ(sb->width(), 0.5f);
    raised.set_column(3, Vector3(0, 5, 2));
    skeleton->set_part_local_xform(3, raised);
    rep.update_parts(0.016f);
    EXPECT_EQ(sb->end(), Vector3(0, 5, 2)) << "the segment follows at every update, not at the first alone";
}

TEST_F(VisualRepTest, AFadeOrAPartAnimationBegunAfterEveryPartWentQuietStillSteps) {
    // The clip "clip/raise" moves "arm" from (0, 2, 0) to (0, 4, 0) over 1 s, unturned.
    tp25::Package package;
    package.add("Animation2", "clip/raise", 7, rep_test::raise_clip());
    ASSERT_TRUE(load_package("clips", package));
    add("Billboard");
    add("Billboard");
    add("MultiMesh", "mm/hands");
    ASSERT_TRUE(rep.load(desc, &node));
    const MeshSkeleton* skeleton = object<VisualMultiMesh>(2)->skeleton();
    ASSERT_NE(skeleton, nullptr);
    const std::vector<std::string> expected = rep_ref("fade 1.0 0.5");
    ASSERT_EQ(expected.size(), 1u);

    rep.deactivate_part_delayed(0, 0.1f);
    rep.update_parts(0.2f);
    EXPECT_TRUE(object<DynamicBillboard>(0)->hidden());
    rep.update_parts(0.2f); // nothing is left to step

    rep.start_part_animation(2, "clip/raise");
    rep.update_parts(0.5f);
    EXPECT_NEAR(skeleton->part_local_xform(3).translation().y, 3.0f, 1e-4f);
    rep.stop_part_animation(2);
    rep.update_parts(0.2f); // quiet again

    rep.deactivate_part_delayed(1, 1.0f);
    rep.update_parts(0.5f);
    EXPECT_NEAR(object<DynamicBillboard>(1)->opacity(), std::stof(expected[0]), 1e-5f);
    EXPECT_FALSE(object<DynamicBillboard>(1)->hidden());
    EXPECT_NEAR(skeleton->part_local_xform(3).translation().y, 3.0f, 1e-4f) << "the stopped pose stays";
}

TEST_F(VisualRepTest, APartAnimationPosesTheMeshSkeletonAndStopsInItsLastPose) {
    // The clip "clip/raise" moves "arm" from (0, 2, 0) to (0, 4, 0) over 1 s, unturned.
    tp25::Package package;
    package.add("Animation2", "clip/raise", 7, rep_test::raise_clip());
    ASSERT_TRUE(load_package("clips", package));

    add("MultiMesh", "mm/hands");
    ASSERT_TRUE(rep.load(desc, &node));
    const MeshSkeleton* skeleton = object<VisualMultiMesh>(0)->skeleton();
    ASSERT_NE(skeleton, nullptr);
    rep.start_part_animation(0, "clip/raise");
    rep.update_parts(0.5f);
    EXPECT_NEAR(skeleton->part_local_xform(3).translation().y, 3.0f, 1e-4f);
    rep.stop_part_animation(0);
    rep.update_parts(0.25f);
    EXPECT_NEAR(skeleton->part_local_xform(3).translation().y, 3.0f, 1e-4f);
}

TEST_F(VisualRepTest, PartAnimationsNeedAMultiMeshWithASkeleton) {
    add("MultiMesh", "mm/hands");
    add("Billboard");
    ASSERT_TRUE(rep.load(desc, &node));
    rep.start_part_animation(1, "clip/wave");
    rep.start_part_animation_looped(5, "clip/wave");
    rep.stop_part_animation(1);
    rep.stop_part_animation(5);
    EXPECT_EQ(lines("error", VR::Channel),
              (std::vector<std::string>{"part[1] is not MultiMesh, ignoring animation-start (clip/wave)\n",
                                        "part-index out of range (5 > 2), ignoring animation-start (clip/wave)\n",
                                        "part[1] is not MultiMesh, ignoring animation-stop\n",
                                        "part-index out of range (5 > 2), ignoring animation-stop\n"}));
    rep.start_part_animation(0, "clip/none");
    EXPECT_EQ(rep.part(0)->flags & (VR::partAnimating | VR::partForceActivity),
              VR::partAnimating | VR::partForceActivity);
    rep.update_parts(0.1f);
    rep.stop_part_animation(0);
    EXPECT_EQ(rep.part(0)->flags & VR::partAnimating, 0);
}

// ---- representation animations ----

// The package file system over the test folder with write times the test sets: the file clock.
class ClockedFS : public ArchiveFS {
public:
    Date file_time(const char* url, u32) override {
        const auto it = times.find(url ? url : "");
        const u64 t = it == times.end() ? 0 : it->second;
        return Date(u32(t), u32(t >> 32));
    }
    std::map<std::string, u64> times;
};

using rep_test::channel;
using rep_test::channel_set;

class RepAniTest : public VisualRepTest {
protected:
    void SetUp() override {
        VisualRepTest::SetUp();
        game3d::RepAni::reset_registry();
        fs = new ClockedFS();
        fs->bind("", root.c_str(), ArchiveFS::DefaultBufferSize);
        previous = FileSystem::set_slot(3, fs);
    }
    void TearDown() override {
        game3d::RepAni::reset_registry();
        delete FileSystem::set_slot(3, previous);
        Core::Instance()->set_auto_reload(false);
        VisualRepTest::TearDown();
    }
    // A file of the folder with its write time on the file clock.
    void put(const std::string& name, const std::string& text, u64 time = 1) {
        file(name, text);
        fs->times[name] = time;
    }
    f32 opacity(u32 i) const { return object<DynamicBillboard>(i)->opacity(); }

    ClockedFS* fs = nullptr;
    FileSystem* previous = nullptr;
};

TEST_F(RepAniTest, ChannelsBindByTheStoredUidAndTheExactPropertyName) {
    add("Billboard", "", "", "flame");
    add("Billboard", "", "", "flame_emitter1");
    add("Billboard", "", "", "other");
    ASSERT_TRUE(rep.load(desc, &node));
    put("names.tc", channel_set(channel("flame'Opacity", {{0, 0.75f}}) + channel("flame'opacity", {{0, 0.25f}}) +
                                channel("flame_emitter1'opacity", {{0, 0.9f}}) +
                                channel("flame_emitt'opacity", {{0, 0.5f}}) + channel("other'Opacity", {{0, 0.1f}})));
    game3d::RepAni ani;
    ASSERT_TRUE(ani.bind("names.tc", rep));
    EXPECT_EQ(lines("note", game3d::RepAni::Channel), std::vector<std::string>{"added \"names.tc\" animation\n"});
    EXPECT_EQ(ani.target_count(), 2u);
    ani.start(rep);
    EXPECT_EQ(opacity(0), 0.25f);
    EXPECT_EQ(opacity(1), 0.5f);
    EXPECT_EQ(opacity(2), 1.0f);
}

TEST_F(RepAniTest, ALoopingAnimationWrapsAndEvaluatesTheRemainderAfterAReset) {
    add("Billboard", "", "", "flame");
    ASSERT_TRUE(rep.load(desc, &node));
    // Opacity is half the time.
    put("loop.tc", channel_set(channel("flame'opacity", {{0, 0}, {2, 1}})));
    for (f32 step : {0.5f, 4.5f}) {
        SCOPED_TRACE(step);
        const std::vector<std::string> expected = rep_ref("loop 2.0 1.9 " + std::to_string(step));
        ASSERT_EQ(expected.size(), 1u);
        game3d::RepAni ani;
        ASSERT_TRUE(ani.bind("loop.tc", rep));
        ani.set_looping(true);
        EXPECT_EQ(ani.duration(), 2.0f);
        ani.start(rep);
        ani.update(1.9f, rep);
        EXPECT_NEAR(opacity(0), 0.95f, 1e-5f);
        ani.update(step, rep);
        EXPECT_NEAR(ani.time(), std::stof(expected[0]), 1e-5f);
        EXPECT_NEAR(opacity(0), std::stof(expected[0]) / 2, 1e-5f);
    }
}

TEST_F(RepAniTest, ALoopingAnimationWithoutDurationStaysAtItsStart) {
    add("Billboard", "", "", "flame");
    ASSERT_TRUE(rep.load(desc, &node));
    put("still.tc", channel_set(channel("flame'opacity", {{0, 0.5f}})));
    game3d::RepAni ani;
    ASSERT_TRUE(ani.bind("still.tc", rep));
    ani.set_looping(true);
    ani.start(rep);
    ani.update(0.5f, rep);
    EXPECT_EQ(ani.time(), 0.0f);
    EXPECT_EQ(opacity(0), 0.5f);
}

TEST_F(RepAniTest, AnActivityOfOneOneZeroPlaysASoundOnceAndFadesItOut) {
    VR::DescriptorPart& beep = add("Sound", "snd/stereo", "", "beep");
    beep.initially_visible = false;
    beep.image_animation_type.assign("Loop");
    ASSERT_TRUE(rep.load(desc, &node));
    Sound* sound = object<Sound>(0);
    ASSERT_FALSE(sound->is_playing());
    put("beep.tc", channel_set(channel("beep'activity", {{0, 1}, {1, 1}, {2, 0}}, true)));
    game3d::RepAni ani;
    ASSERT_TRUE(ani.bind("beep.tc", rep));
    // A reset leaves an integer state at 0: the first 1 is met by the first step.
    ani.start(rep);
    EXPECT_FALSE(sound->is_playing());
    ani.update(0.5f, rep);
    EXPECT_TRUE(sound->is_playing());
    sound->stop();
    ani.update(1.0f, rep);
    EXPECT_FALSE(sound->is_playing()) << "the second 1 leaves the sound alone";
    ASSERT_TRUE(sound->play());
    ani.update(1.0f, rep);
    EXPECT_NE(rep.part(0)->flags & VR::partDeactivating, 0);
    EXPECT_EQ(rep.part(0)->delay, game3d::RepAni::ActivityFade);
    const std::vector<std::string> fade = rep_ref("fade 0.15 0.075 0.175");
    rep.update_parts(0.075f);
    ASSERT_NE(sound->source(), nullptr);
    EXPECT_NEAR(sound->source()->gain(), std::stof(fade[0]), 1e-5f);
    rep.update_parts(0.1f);
    EXPECT_EQ(fade[1], "off");
    EXPECT_FALSE(sound->is_playing());
}

TEST_F(RepAniTest, TwoRepresentationsShareTheEntryButKeepTheirOwnTimes) {
    add("Billboard", "", "", "flame");
    ASSERT_TRUE(rep.load(desc, &node));
    Null other_node;
    VR other;
    ASSERT_TRUE(other.load(desc, &other_node));
    put("shared.tc", channel_set(channel("flame'opacity", {{0, 0}, {2, 1}})));
    game3d::RepAni a, b;
    ASSERT_TRUE(a.bind("shared.tc", rep));
    ASSERT_TRUE(b.bind("shared.tc", other));
    EXPECT_EQ(a.channel_set(), b.channel_set());
    EXPECT_EQ(game3d::RepAni::registry_count(), 1u);
    a.start(rep);
    b.start(other);
    // Each step advances the states by the step alone.
    a.update(0.25f, rep);
    a.update(0.25f, rep);
    b.update(1.5f, other);
    EXPECT_NEAR(opacity(0), 0.25f, 1e-5f);
    EXPECT_NEAR(static_cast<DynamicBillboard*>(other.part(0)->object)->opacity(), 0.75f, 1e-5f);
    EXPECT_EQ(a.time(), 0.5f);
    EXPECT_EQ(b.time(), 1.5f);
}

TEST_F(RepAniTest, ARebuiltRepresentationIsDrivenThroughItsNewPartsFoundByUid) {
    add("Billboard", "", "", "flame");
    add("Billboard", "", "", "other");
    ASSERT_TRUE(rep.load(desc, &node));
    put("rebuilt.tc", channel_set(channel("flame'opacity", {{0, 0.25f}}) + channel("flame'width", {{0, 3.0f}})));
    game3d::RepAni ani;
    ASSERT_TRUE(ani.bind("rebuilt.tc", rep));
    ani.start(rep);
    EXPECT_EQ(opacity(0), 0.25f);
    // The same uids in the other order, on new objects.
    desc.part[0].uid.assign("other");
    desc.part[1].uid.assign("flame");
    ASSERT_TRUE(rep.load(desc, &node));
    ani.update(0.0f, rep);
    EXPECT_EQ(opacity(0), 1.0f);
    EXPECT_EQ(object<DynamicBillboard>(0)->width(), 1.0f);
    EXPECT_EQ(opacity(1), 0.25f);
    EXPECT_EQ(object<DynamicBillboard>(1)->width(), 3.0f);
}

TEST_F(RepAniTest, AnActorBindsOneEntryPerPrototypeTrackAndDeletesThemAtRelease) {
    auto* actor = new ProbeActor();
    add("Billboard", "", "", "flame");
    ASSERT_TRUE(actor->build_visual_representation(desc));
    VR* visual = actor->visual_representation();
    put("ramp.tc", channel_set(channel("flame'opacity", {{0, 0}, {10, 1}})));
    game3d::BasePrototype prototype{};
    auto& tracks = prototype.representation_animation.track;
    tracks.set_count(3);
    tracks[0].rc_name.assign("ramp.tc");
    tracks[0].auto_start = 0;
    tracks[0].looped = 1;
    tracks[0].random_start_time = 0;
    // A prototype's tracks hold their defaults once it is reset or loaded; here each is written out.
    tracks[1].rc_name.assign("ramp.tc");
    tracks[1].auto_start = 1;
    tracks[1].looped = 0;
    tracks[1].random_start_time = 1;
    tracks[2].rc_name.assign("missing.tc");
    tracks[2].auto_start = 1;
    tracks[2].random_start_time = 1;
    game3d::StartTimeGenerator next = game3d::StartTimeGenerator::representation();
    actor->bind_rep_animations(prototype);

    const game3d::RepAniSet& set = actor->rep_animations();
    ASSERT_EQ(set.count(), 3u);
    ASSERT_NE(set.slot(0)->animation, nullptr);
    EXPECT_FALSE(set.slot(0)->playing) << "kept by auto_start";
    EXPECT_TRUE(set.slot(0)->animation->looping());
    EXPECT_EQ(set.slot(0)->animation->time(), 0.0f) << "started, not advanced";
    ASSERT_NE(set.slot(1)->animation, nullptr);
    EXPECT_TRUE(set.slot(1)->playing);
    EXPECT_FALSE(set.slot(1)->animation->looping());
    const f32 start = next.next_seconds();
    EXPECT_NEAR(set.slot(1)->animation->time(), start, 1e-5f) << "advanced by the representation generator";
    // The second entry was applied last: the ramp's value at its start time.
    EXPECT_NEAR(static_cast<DynamicBillboard*>(visual->part(0)->object)->opacity(), start / 10, 1e-5f);
    EXPECT_EQ(set.slot(2)->animation, nullptr) << "a track that does not bind leaves an empty entry";
    EXPECT_FALSE(set.slot(2)->playing);

    // Binding again replaces the entries.
    tracks.set_count(1);
    actor->bind_rep_animations(prototype);
    EXPECT_EQ(actor->rep_animations().count(), 1u);
    actor->release();
    EXPECT_EQ(actor->rep_animations().count(), 0u);
    delete actor;
}

TEST_F(RepAniTest, TheActorStepPlaysItsEntriesAndStopsAOnceThroughOneAtItsEnd) {
    auto* actor = new ProbeActor();
    add("Billboard", "", "", "flame");
    ASSERT_TRUE(actor->build_visual_representation(desc));
    put("ramp.tc", channel_set(channel("flame'opacity", {{0, 0}, {10, 1}})));
    game3d::BasePrototype prototype{};
    auto& tracks = prototype.representation_animation.track;
    tracks.set_count(2);
    for (u32 i = 0; i < 2; ++i) {
        tracks[i].rc_name.assign("ramp.tc");
        tracks[i].auto_start = 1;
        tracks[i].looped = 0;
        tracks[i].random_start_time = 0;
    }
    tracks[1].looped = 1;
    actor->bind_rep_animations(prototype);
    const game3d::RepAniSet& set = actor->rep_animations();
    ASSERT_EQ(set.count(), 2u);
    actor->update(4000.0f);
    EXPECT_NEAR(set.slot(0)->animation->time(), 4.0f, 1e-5f);
    EXPECT_TRUE(set.slot(0)->playing);
    actor->update(6000.0f);
    EXPECT_FALSE(set.slot(0)->playing) << "at its end, within 1e-5";
    EXPECT_TRUE(set.slot(1)->playing) << "a looping one plays on";
    const f32 ended = set.slot(0)->animation->time();
    actor->update(1000.0f);
    EXPECT_EQ(set.slot(0)->animation->time(), ended) << "a stopped entry is no longer advanced";
    EXPECT_NEAR(set.slot(1)->animation->time(), 1.0f, 1e-4f);
    actor->release();
    delete actor;
}

TEST_F(RepAniTest, RotationAndScaleOnAMeshGiveRotationTimesScaleWithoutTranslation) {
    add("StaticMesh", "sm/tri", "", "box").offset = {{1.0f, 2.0f, 3.0f}};
    ASSERT_TRUE(rep.load(desc, &node));
    const f32 values[] = {30, 45, 60, 2, 3, 4};
    const char* names[] = {"rotation.x", "rotation.y", "rotation.z", "scale.x", "scale.y", "scale.z"};
    std::string channels;
    for (u32 i = 0; i < 6; ++i)
        channels += channel(std::string("box'") + names[i], {{0, values[i]}});
    put("rs.tc", channel_set(channels));
    game3d::RepAni ani;
    ASSERT_TRUE(ani.bind("rs.tc", rep));
    ani.start(rep);
    const std::vector<std::string> expected = rep_ref("rs 30 45 60 2 3 4");
    ASSERT_EQ(expected.size(), 12u);
    const Matrix4& m = object<Node3D>(0)->local_xform();
    for (u32 i = 0; i < 12; ++i)
        EXPECT_NEAR(m.m[i], std::stof(expected[i]), 1e-5f) << i;
}

TEST_F(RepAniTest, ANinthPropertyOfAMeshIsNotBound) {
    add("StaticMesh", "sm/tri", "", "nine");
    ASSERT_TRUE(rep.load(desc, &node));
    std::string channels;
    for (u32 p = game3d::RepAni::propRotationX; p <= game3d::RepAni::propScaleZ; ++p)
        channels += channel(std::string("nine'") + game3d::RepAni::property_name(p), {{0, 1}});
    put("nine.tc", channel_set(channels));
    game3d::RepAni ani;
    ASSERT_TRUE(ani.bind("nine.tc", rep));
    ASSERT_EQ(ani.target_count(), 1u);
    const game3d::RepAni::Target& t = ani.target(0);
    EXPECT_EQ(t.binding_count, 8u);
    EXPECT_TRUE(asserts.fired("_size < MaxSize"));
    for (u32 i = 0; i < t.binding_count; ++i)
        EXPECT_NE(t.bindings[i].property, game3d::RepAni::propScaleZ);
}

TEST_F(RepAniTest, OnTheFileClockAChangedFileReloadsInPlaceAndABrokenOneKeepsTheOldKeys) {
    add("Billboard", "", "", "flame");
    ASSERT_TRUE(rep.load(desc, &node));
    put("live.tc", channel_set(channel("flame'opacity", {{0, 0.25f}})), 100);
    game3d::RepAni ani;
    ASSERT_TRUE(ani.bind("live.tc", rep));
    ani.start(rep);
    EXPECT_EQ(opacity(0), 0.25f);
    put("live.tc", channel_set(channel("flame'opacity", {{0, 0.75f}})), 200);
    game3d::RepAni::auto_reload(0.5f);
    ani.update(0.0f, rep);
    EXPECT_EQ(opacity(0), 0.25f) << "auto-reload is off";

    Core::Instance()->set_auto_reload(true);
    log.clear();
    game3d::RepAni::auto_reload(0.5f);
    EXPECT_EQ(lines("note", game3d::RepAni::Channel), std::vector<std::string>{"re-loaded \"live.tc\" animation\n"});
    ani.update(0.0f, rep);
    EXPECT_EQ(opacity(0), 0.75f);

    // Broken: a key without its value. The check waits for the countdown of a second.
    put("live.tc",
        channel_set("    channel { name = \"flame'opacity\" data_type = \"float1\" interp_type = "
                    "\"linear\" key { type = \"linear\" time = 0 } }\n"),
        300);
    game3d::RepAni::auto_reload(0.5f);
    EXPECT_TRUE(lines("error", game3d::RepAni::Channel).empty());
    game3d::RepAni::auto_reload(0.6f);
    EXPECT_EQ(lines("error", game3d::RepAni::Channel),
              std::vector<std::string>{"failed to construct animation from \"live.tc\"\n"});
    ASSERT_EQ(ani.channel_set()->channel_count(), 1u);
    EXPECT_EQ(ani.channel_set()->channel(0).key_count(), 1u);
    object<DynamicBillboard>(0)->set_opacity(0.0f);
    ani.start(rep);
    EXPECT_EQ(opacity(0), 0.75f);
}

TEST_F(RepAniTest, MissingBrokenAndOneTooManyFilesGiveNothing) {
    EXPECT_EQ(game3d::RepAni::load("missing.tc"), nullptr);
    put("empty.tc", "channel_set { }\n");
    EXPECT_EQ(game3d::RepAni::load("empty.tc"), nullptr);
    EXPECT_EQ(lines("error", game3d::RepAni::Channel),
              std::vector<std::string>{"failed to construct animation from \"empty.tc\"\n"});
    game3d::RepAni unbound;
    EXPECT_FALSE(unbound.bind("missing.tc", rep));
    unbound.update(1.0f, rep);
    EXPECT_EQ(unbound.time(), 0.0f);

    const std::string text = channel_set(channel("x'opacity", {{0, 1}}));
    std::vector<ani2::ChannelSet*> sets;
    for (u32 i = 0; i <= game3d::RepAni::RegistrySize; ++i) {
        const std::string name = "a" + std::to_string(i) + ".tc";
        put(name, text);
        sets.push_back(game3d::RepAni::load(name.c_str()));
    }
    EXPECT_EQ(game3d::RepAni::registry_count(), game3d::RepAni::RegistrySize);
    EXPECT_EQ(sets.back(), nullptr);
    EXPECT_NE(sets.front(), nullptr);
    EXPECT_EQ(game3d::RepAni::load("a0.tc"), sets.front());
    EXPECT_EQ(lines("error", game3d::RepAni::Channel).back(),
              "animation registry is full (512), \"a512.tc\" not added\n");
}

// ---- the demo hero ----

std::map<std::string, Vector3> hero_joints() {
    std::map<std::string, Vector3> out;
    const std::string command =
        std::string("/usr/bin/python3 '") + TARVOS_HERO_REF_SCRIPT + "' '" + TARVOS_HERO_GLTF + "'";
    FILE* pipe = popen(command.c_str(), "r");
    EXPECT_NE(pipe, nullptr) << command;
    if (!pipe)
        return out;
    char name[64];
    float x, y, z;
    while (std::fscanf(pipe, "%63s %f %f %f", name, &x, &y, &z) == 4)
        out[name] = Vector3(x, y, z);
    EXPECT_EQ(pclose(pipe), 0) << command;
    return out;
}

TEST_F(VisualRepTest, TheHeroBodyPutsABoneBillboardAtItsJoint) {
    std::ifstream in(TARVOS_HERO_PACKAGE, std::ios::binary);
    const std::vector<u8> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_FALSE(bytes.empty()) << TARVOS_HERO_PACKAGE;
    InMemStream stream(bytes.data(), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->read_package(stream, "hero.tp25"));
    packages.push_back("hero");
    const std::map<std::string, Vector3> joints = hero_joints();
    ASSERT_EQ(joints.size(), 18u);

    Matrix4 place;
    place.set_column(3, Vector3(3.0f, 0.5f, -2.0f));
    node.set_local_xform(place);
    add("MultiMesh", "hero/body");
    for (const char* joint : {"hand_l", "foot_r", "head"})
        add("Billboard", "", joint, joint);
    ASSERT_TRUE(rep.load(desc, &node));
    ASSERT_EQ(rep.part_count(), 4u);
    const VisualMultiMesh* body = object<VisualMultiMesh>(0);
    ASSERT_NE(body->skeleton(), nullptr);
    EXPECT_EQ(body->skin_count(), 3u);
    EXPECT_STREQ(body->skin_name(0), "default");
    EXPECT_STREQ(body->skin_name(1), "red");
    EXPECT_STREQ(body->skin_name(2), "ghost");
    for (u32 i = 1; i < 4; ++i) {
        const std::string joint = rep.part(i)->uid;
        const Vector3 expected = joints.at(joint) + Vector3(3.0f, 0.5f, -2.0f);
        const Vector3 actual = object<Node3D>(i)->world_position();
        EXPECT_NEAR(actual.x, expected.x, 1e-4f) << joint;
        EXPECT_NEAR(actual.y, expected.y, 1e-4f) << joint;
        EXPECT_NEAR(actual.z, expected.z, 1e-4f) << joint;
    }
}

} // namespace
} // namespace world_test
