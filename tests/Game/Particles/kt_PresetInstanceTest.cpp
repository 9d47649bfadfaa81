// The final class of the preset objects: the point, omni and cone classes deleted through each of their three bases
// in every placement (no parent; a parent listing the preset once, not at all or twice; on a part of a multi-part
// object; directly on a parent), against what the teardown must leave: the parent's list, the children with their
// transforms, the particle memory and the default allocator back where they were, the update list without the
// preset. The placement the teardown keeps comes from teardown_ref.py (numpy).
#include "Game/Particles/kt_PresetInstance.h"

#include "Core/app/Updatable.h"
#include "Core/da/da_Serializable.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Engine/Particles/ps_Classes.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Visual/MultiPartObject3D.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "ReferenceScript.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <type_traits>

namespace preset_instance_test {

using ktw1::ps_Disposable;
using ktw1::ps_PresetInstance;

// The matrices of teardown_ref.py, by section name.
const std::map<std::string, Matrix4>& reference() {
    static const std::map<std::string, Matrix4> matrices = [] {
        std::map<std::string, Matrix4> out;
        for (const auto& [name, text] : test::script_sections(TARVOS_TEARDOWN_REF_SCRIPT)) {
            std::istringstream in(text);
            Matrix4 m;
            for (f32& v : m.m)
                in >> v;
            out[name] = m;
        }
        return out;
    }();
    return matrices;
}
const Matrix4& ref(const char* name) {
    const auto it = reference().find(name);
    EXPECT_NE(it, reference().end()) << name;
    static const Matrix4 identity;
    return it == reference().end() ? identity : it->second;
}

void expect_near(const Matrix4& got, const Matrix4& expected, const char* what) {
    for (u32 i = 0; i < 16; ++i)
        EXPECT_NEAR(got.m[i], expected.m[i], 2e-5f) << what << " element " << i;
}

// Three parts whose transforms are the reference's; counts the transforms asked for and remembers the last part.
class Parts : public MultiPartObject3D {
public:
    u32 part_count() const override { return 3; }
    const char* part_name(u32 index) const override {
        static const char* names[] = {"root", "hand", "tip"};
        return index < 3 ? names[index] : "";
    }
    const char* part_label(u32) const override { return ""; }
    Vector3 part_offset(u32) const override { return {}; }
    i32 part_parent(u32 index) const override { return i32(index) - 1; }
    bool is_pose_current() const override { return true; }
    Matrix4 part_default_xform(u32 index) const override { return do_part_xform(index); }
    Matrix4 part_local_xform(u32 index) const override { return do_part_xform(index); }
    void set_part_local_xform(u32, const Matrix4&) override {}
    void set_part_local_xforms(const Matrix4*, u32) override {}
    Matrix4 do_part_xform(u32 index) const override {
        ++asked;
        last = index;
        static const char* names[] = {"part0", "part1", "part2"};
        return index < 3 ? ref(names[index]) : Matrix4();
    }
    mutable u32 asked = 0;
    mutable u32 last = 0;
};

enum class Base { system, updatable, disposable };
enum class Placement { none, listed, unlisted, listed_twice, on_part, direct };

const char* name_of(Base b) {
    return b == Base::system ? "vfx::ParticleSystem" : b == Base::updatable ? "Updatable" : "ps_Disposable";
}
const char* name_of(Placement p) {
    static const char* names[] = {"no parent", "listed", "not listed", "listed twice", "on a part", "direct"};
    return names[u32(p)];
}

// The tree around a preset: a grandparent, a parent with a sibling before the preset (and a later one when the
// parent lists the preset twice), two children of the preset, the first with a child of its own.
struct Tree {
    Tree() {
        grandparent.set_local_xform(ref("grandparent"));
        parent.set_local_xform(ref("parent"));
        EXPECT_TRUE(grandparent.adopt_child(&parent));
        EXPECT_TRUE(parent.adopt_child(&sibling));
        child.set_local_xform(ref("part2"));
        second_child.set_local_xform(ref("part1"));
        EXPECT_TRUE(child.adopt_child(&grandchild));
        // Every list the teardown leaves keeps its storage: let the parent's have its room before counting.
        Null room;
        EXPECT_TRUE(parent.adopt_child(&room));
    }
    Array<Node3D*>& parent_list() { return const_cast<Array<Node3D*>&>(parent.children()); }

    Null grandparent, parent, sibling, later, child, second_child, grandchild;
    Parts parts;
};

struct PresetInstance : ::testing::Test {
    PresetInstance() {
        MaterialEnums::register_enums();
        ps_Render::register_enums();
        EXPECT_TRUE(ps_Container::set_memory_size(ps_Container::DefaultMemorySize));
    }
    ~PresetInstance() override { ps_Container::shutdown_memory(); }

    // One row: a preset of class C placed, activated, with an image frame and two children, deleted through base.
    template <class C> void row(Base base, Placement placement) {
        SCOPED_TRACE(std::string(name_of(base)) + ", " + name_of(placement));
        Tree tree;
        Updatable::merge_pending();
        const u32 updatables = Updatable::list_count();
        const u32 particle_bytes = ps_Container::memory()->free_bytes();
        const i32 blocks = MemoryManager::tmp_allocator()->stats().live;
        const u32 interfaces = Serializable::interface_count();

        auto* preset = new ps_PresetInstance<C>();
        ASSERT_NE(preset, nullptr);
        preset->set_local_xform(ref("local"));
        preset->activate();
        ASSERT_TRUE(preset->container().has_memory());
        EXPECT_LT(ps_Container::memory()->free_bytes(), particle_bytes);
        const_cast<TextureImage&>(preset->image()).set_uv(Texture_ref(), 0.0f, 0.0f, 1.0f, 1.0f, false);
        EXPECT_EQ(preset->image().frame_count(), 1u);
        ASSERT_NE(preset->emitter_interface(), nullptr);
        EXPECT_TRUE(preset->adopt_child(&tree.child));
        EXPECT_TRUE(preset->adopt_child(&tree.second_child));
        tree.child.world_xform();

        Array<Node3D*>& list = tree.parent_list();
        switch (placement) {
        case Placement::none:
            break;
        case Placement::listed:
        case Placement::direct:
            EXPECT_TRUE(tree.parent.adopt_child(preset));
            break;
        case Placement::unlisted:
            EXPECT_TRUE(tree.parent.adopt_child(preset));
            list.erase(&list[1]);
            break;
        case Placement::listed_twice:
            EXPECT_TRUE(tree.parent.adopt_child(preset));
            EXPECT_TRUE(tree.parent.adopt_child(&tree.later));
            list.push_back(preset);
            break;
        case Placement::on_part:
            tree.parent.attach_child(preset, &tree.parts, "hand");
            EXPECT_EQ(preset->part_index(), 1);
            break;
        }
        const u32 listed_before = list.count();
        const u32 asked = tree.parts.asked;

        switch (base) {
        case Base::system:
            delete static_cast<vfx::ParticleSystem*>(preset);
            break;
        case Base::updatable:
            delete static_cast<Updatable*>(preset);
            break;
        case Base::disposable:
            delete static_cast<ps_Disposable*>(preset);
            break;
        }

        // The parent's list: the first entry of the preset is gone, the others keep their order.
        switch (placement) {
        case Placement::none:
        case Placement::unlisted:
            EXPECT_EQ(list.count(), listed_before);
            break;
        case Placement::listed_twice:
            ASSERT_EQ(list.count(), 3u);
            EXPECT_EQ(list[0], &tree.sibling);
            EXPECT_EQ(list[1], &tree.later);
            EXPECT_EQ(static_cast<void*>(list[2]), static_cast<void*>(static_cast<Node3D*>(preset)));
            list.erase(&list[2]); // the stale second entry, never to be followed
            break;
        default:
            ASSERT_EQ(list.count(), 1u);
            EXPECT_EQ(list[0], &tree.sibling);
            break;
        }
        // The world transform was refreshed through the part it hung on, and only then.
        EXPECT_EQ(tree.parts.asked - asked, placement == Placement::on_part ? 1u : 0u);
        if (placement == Placement::on_part) {
            EXPECT_EQ(tree.parts.last, 1u);
        }

        // The children are roots with their transforms and their own children.
        EXPECT_EQ(tree.child.parent(), nullptr);
        EXPECT_EQ(std::memcmp(tree.child.local_xform().m, ref("part2").m, sizeof(Matrix4)), 0);
        EXPECT_EQ(tree.child.flags() & Node3D::nodeWorldValid, 0);
        EXPECT_EQ(tree.grandchild.parent(), &tree.child);
        EXPECT_EQ(tree.child.children().count(), 1u);
        EXPECT_EQ(tree.second_child.parent(), nullptr);
        EXPECT_EQ(std::memcmp(tree.second_child.local_xform().m, ref("part1").m, sizeof(Matrix4)), 0);
        EXPECT_EQ(tree.parent.parent(), &tree.grandparent);

        // Particle memory, the image's frames, the child list and the object itself are back; so is the interface.
        EXPECT_EQ(ps_Container::memory()->free_bytes(), particle_bytes);
        EXPECT_EQ(MemoryManager::tmp_allocator()->stats().live, blocks);
        EXPECT_EQ(Serializable::interface_count(), interfaces);
        Updatable::merge_pending();
        EXPECT_EQ(Updatable::list_count(), updatables);
    }

    template <class C> void rows() {
        // One round first, so that what a class makes once and the lists that only grow have their room.
        auto* first = new ps_PresetInstance<C>();
        first->activate();
        first->emitter_interface();
        delete first;
        for (Base base : {Base::system, Base::updatable, Base::disposable})
            for (Placement placement : {Placement::none, Placement::listed, Placement::unlisted,
                                        Placement::listed_twice, Placement::on_part, Placement::direct})
                row<C>(base, placement);
    }

    test::LogSession log;
};

TEST_F(PresetInstance, EveryBaseDeletesTheWholeObjectOutOfTheTreeAndTheUpdateList) {
    {
        SCOPED_TRACE("point");
        rows<ps::PointColor3Scale2>();
    }
    {
        SCOPED_TRACE("omni");
        rows<ps::OmniColor3>();
    }
    {
        SCOPED_TRACE("cone");
        rows<ps::ConeColor3>();
    }
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(PresetInstance, TheTeardownsDetachKeepsThePlacementInTheWorld) {
    Tree tree;
    for (bool on_part : {true, false}) {
        SCOPED_TRACE(on_part ? "on a part" : "direct");
        auto* preset = new ps_PresetInstance<ps::ConeColor3>();
        preset->set_local_xform(ref("local"));
        if (on_part)
            tree.parent.attach_child(preset, &tree.parts, "hand");
        else
            EXPECT_TRUE(tree.parent.adopt_child(preset));
        EXPECT_EQ(preset->part_index(), on_part ? 1 : -1);
        preset->detach();
        EXPECT_EQ(preset->parent(), nullptr);
        expect_near(preset->local_xform(), ref(on_part ? "world_part" : "world_direct"), "local");
        expect_near(preset->world_xform(), preset->local_xform(), "world");
        delete static_cast<vfx::ParticleSystem*>(preset);
    }
}

TEST_F(PresetInstance, TheDisposablePartOpensTheObjectAndANewPresetStartsFresh) {
    static_assert(std::is_final_v<ps_PresetInstance<ps::OmniColor3>>);
    auto* first = new ps_PresetInstance<ps::OmniColor3>();
    EXPECT_EQ(static_cast<void*>(static_cast<ps_Disposable*>(first)), static_cast<void*>(first));
    EXPECT_NE(static_cast<void*>(static_cast<vfx::ParticleSystem*>(first)), static_cast<void*>(first));
    Serializable* s = first->emitter_interface();
    ASSERT_NE(s, nullptr);
    EXPECT_TRUE(s->bind("particle_max_velocity", "$(eval 2*3)"));
    EXPECT_TRUE(s->push_macro("w", "3"));
    EXPECT_EQ(first->emitter().particle_max_velocity, 6.0f);
    delete static_cast<vfx::ParticleSystem*>(first);

    auto* second = new ps_PresetInstance<ps::OmniColor3>();
    Serializable* t = second->emitter_interface();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->binding_count(), 0u);
    EXPECT_EQ(t->macro_names().count(), 0u);
    EXPECT_TRUE(t->set_float("particle_max_velocity", 4.0f));
    delete static_cast<ps_Disposable*>(second);
}

} // namespace preset_instance_test
