// The physical representation on the world harness: the descriptor's defaults and loading from .tc text, the
// parts it builds (placements against physrep_ref.py), bad part indices, the step hooks, phantoms and triggers,
// the hinge links, and the actor base's use of it.
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Engine/Game3D/Rep/g_PhysLink.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_Shape.h"
#include "tools/collision_geometry_writer.h"

#include "ConfigTestSupport.h"
#include "WorldHarness.h"
#include "WorldRefSupport.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include <cstring>
#include <sstream>

namespace {

using game3d::PhysicalRepresentation;
using game3d::PhysLink;
using Descriptor = PhysicalRepresentation::Descriptor;

// The numbers of one section of physrep_ref.py, line by line.
std::vector<std::vector<double>> ref_section(const std::string& name) {
    static const std::map<std::string, std::vector<std::vector<double>>> sections = [] {
        std::map<std::string, std::vector<std::vector<double>>> out;
        for (const auto& [section, text] : world_test::script_sections(TARVOS_PHYSREP_REF_SCRIPT)) {
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) {
                std::istringstream numbers(line);
                std::vector<double> row;
                for (double v; numbers >> v;)
                    row.push_back(v);
                out[section].push_back(row);
            }
        }
        return out;
    }();
    const auto it = sections.find(name);
    EXPECT_NE(it, sections.end()) << name;
    return it != sections.end() ? it->second : std::vector<std::vector<double>>();
}

// Records the owner hook's calls as "pre <part>" and "post <part> <dt>", checking that the body is the part's.
struct HookRecorder : PhysicalRepresentation::StepHook {
    void pre_step(u32 part, RigidBody* body) override {
        EXPECT_EQ(body, rep->part_rigid_body(part));
        lines.push_back("pre " + std::to_string(part));
    }
    void post_step(u32 part, RigidBody* body, f32 dt) override {
        EXPECT_EQ(body, rep->part_rigid_body(part));
        char line[48];
        std::snprintf(line, sizeof(line), "post %u %g", part, dt);
        lines.push_back(line);
    }
    const PhysicalRepresentation* rep = nullptr;
    std::vector<std::string> lines;
};

// An actor kind that owns a physical representation, as the kinds do.
class PhysRepProbe : public world_test::ProbeActor {
public:
    PhysRepProbe() { set_physical_representation(&rep); }
    ~PhysRepProbe() override { rep.clear(); }
    PhysicalRepresentation rep;
};

struct PhysRepTest : world_test::WorldHarness {
    // A reset descriptor loaded from the "physics" block of the text.
    Descriptor descriptor(const std::string& block) {
        Descriptor d;
        d.set_defaults();
        std::unique_ptr<DataTree> tree = test::parse("physics {\n" + block + "\n}\n");
        if (tree) {
            EXPECT_TRUE(Descriptor::attribute_table().load(tree->get_node("/physics"), &d));
        }
        return d;
    }
    // One dynamic part with one box of half extent 0.5 and no gravity, at (x, y, z).
    void build_box(PhysicalRepresentation& rep, f32 x, f32 y, f32 z, bool rigid = true) {
        const Descriptor d = descriptor(std::string("part { collision { shape { type = \"Box\" } } rigid_body { "
                                                    "gravity = 0 is_used = ") +
                                        (rigid ? "true" : "false") + " } }");
        ASSERT_TRUE(rep.build(d, 10, this));
        rep.set_part_position(0, x, y, z);
    }
    btDiscreteDynamicsWorld* dynamics() { return PhysWorld::Instance()->collision_world(); }
    std::vector<std::string> errors() { return lines("error", PhysicalRepresentation::Channel); }
};

// ---- the descriptor ----

TEST_F(PhysRepTest, AResetDescriptorHoldsOneDefaultPartAndEverySlotBehindTheCounts) {
    Descriptor d;
    d.set_defaults();
    ASSERT_EQ(d.part.count(), 1u);
    for (u32 i = 0; i < 4; ++i) {
        const Descriptor::Part& p = d.part.data()[i];
        EXPECT_EQ(p.collision.shape.count(), 0u);
        EXPECT_TRUE(p.rigid_body.is_used);
        EXPECT_STREQ(p.rigid_body.type.name(), "bodyDynamic");
        EXPECT_EQ(p.rigid_body.gravity, 10.0f);
        EXPECT_EQ(p.rigid_body.mass, 1.0f);
        EXPECT_EQ(p.rigid_body.linear_damping, 0.1f);
        EXPECT_EQ(p.rigid_body.linear_damping_k, 1.0f);
        EXPECT_EQ(p.rigid_body.angular_damping, 0.1f);
        EXPECT_EQ(p.rigid_body.angular_damping_k, 1.0f);
        EXPECT_EQ(p.rigid_body.friction, 0.1f);
        EXPECT_EQ(p.rigid_body.restitution, 0.5f);
        EXPECT_EQ(p.rigid_body.angular_factor.y, 1.0f);
        EXPECT_EQ(p.collision.group.mask(), 0u);
        EXPECT_EQ(p.collision.mask.mask(), 0xFFFFFFFFu);
        EXPECT_STREQ(p.link.type.name(), "None");
        const Descriptor::Shape& s = p.collision.shape.data()[3];
        EXPECT_STREQ(s.type.name(), "Sphere");
        EXPECT_EQ(s.extent.z, 0.5f);
        EXPECT_EQ(s.offset.x, 0.0f);
    }
    Descriptor::register_class();
    EXPECT_NE(Serializable::find_class("game3d.PhysicalRepresentation"), nullptr);
}

TEST_F(PhysRepTest, TheTablesGiveTheKeysKindsAndDefaultsAndATcBlockLoadsOverThem) {
    // The keys and kinds of a part, in order, through the reflection layer's listing.
    Array<AttributeInfo> info;
    const struct {
        const AttributeTable& table;
        std::vector<std::pair<std::string, u32>> members;
    } tables[] = {
        {Descriptor::attribute_table(), {{"part", attrStructArray}}},
        {Descriptor::Part::attribute_table(),
         {{"uid", attrName}, {"collision", attrStruct}, {"rigid_body", attrStruct}, {"link", attrStruct}}},
        {Descriptor::Collision::attribute_table(),
         {{"group", attrTagSet}, {"mask", attrTagSet}, {"shape", attrStructArray}}},
        {Descriptor::Shape::attribute_table(),
         {{"type", attrEnum},
          {"rc_name", attrName},
          {"extent", attrStruct},
          {"offset", attrStruct},
          {"rotation", attrStruct}}},
        {Descriptor::Body::attribute_table(),
         {{"is_used", attrBool},
          {"type", attrEnum},
          {"gravity", attrFloat},
          {"mass", attrFloat},
          {"linear_damping", attrFloat},
          {"linear_damping_k", attrFloat},
          {"angular_damping", attrFloat},
          {"angular_damping_k", attrFloat},
          {"friction", attrFloat},
          {"restitution", attrFloat},
          {"angular_factor", attrStruct}}},
        {Descriptor::Link::attribute_table(), {{"type", attrEnum}, {"target", attrName}}},
    };
    for (const auto& t : tables) {
        ASSERT_EQ(t.table.list_attributes(info, false), t.members.size()) << t.table.name();
        for (u32 i = 0; i < info.count(); ++i) {
            EXPECT_EQ(info[i].name, t.members[i].first) << t.table.name();
            EXPECT_EQ(info[i].kind, t.members[i].second) << info[i].name;
        }
    }

    TagSet::register_tag("CollisionGroup", "ground");
    const Descriptor d = descriptor(R"(
        part { uid = "hull" }
        part {
            uid = "body"
            collision { mask = "ground" shape { type = "BOX" extent { x = 1 y = 2 z = 3 } } shape { } }
            rigid_body { mass:n = 2 is_used:b = false }
            link { type = "SkeletonBone" target = "spine" }
        })");
    ASSERT_EQ(d.part.count(), 2u);
    // A part that names only its uid holds the attribute defaults.
    const Descriptor::Part& hull = d.part[0];
    EXPECT_STREQ(hull.uid.text(), "hull");
    EXPECT_TRUE(hull.rigid_body.is_used);
    EXPECT_EQ(hull.rigid_body.mass, 1.0f);
    EXPECT_EQ(hull.collision.shape.count(), 0u);
    EXPECT_EQ(hull.collision.mask.mask(), 0xFFFFFFFFu);
    const Descriptor::Part& body = d.part[1];
    EXPECT_EQ(body.collision.mask.mask(), TagSet::mask_from_names("CollisionGroup", "ground"));
    ASSERT_EQ(body.collision.shape.count(), 2u);
    EXPECT_EQ(body.collision.shape[0].type.value(), u32(CollisionShape::typeBox));
    EXPECT_EQ(body.collision.shape[0].extent.y, 2.0f);
    EXPECT_EQ(body.collision.shape[1].type.value(), u32(CollisionShape::typeSphere));
    EXPECT_EQ(body.collision.shape[1].extent.x, 0.5f);
    EXPECT_EQ(body.rigid_body.mass, 2.0f);
    EXPECT_FALSE(body.rigid_body.is_used);
    EXPECT_EQ(body.rigid_body.friction, 0.1f);
    EXPECT_EQ(body.link.type.value(), u32(PhysicalRepresentation::partLinkSkeletonBone));
    EXPECT_STREQ(body.link.target.text(), "spine");
}

// ---- building ----

TEST_F(PhysRepTest, OneBoxWithAnOffsetSitsAtTheBodyOriginAloneAndTakesTheBodySettings) {
    PhysicalRepresentation rep;
    int owner = 0;
    const Descriptor d =
        descriptor("part { collision { shape { type = \"Box\" extent { x = 1 y = 0.5 z = 0.25 } offset { x = 1 } } }"
                   "       rigid_body { mass = 2 friction = 0.25 restitution = 0.75 } }");
    ASSERT_TRUE(rep.build(d, 10, &owner));
    ASSERT_EQ(rep.part_count(), 1u);
    RigidBody* body = rep.part_rigid_body(0);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(rep.part_shape(0)->bt_shape()->getShapeType(), BOX_SHAPE_PROXYTYPE);
    rep.set_part_position(0, 3.0f, 4.0f, 5.0f);
    const AABB box = rep.part_aabb(0);
    EXPECT_NEAR(0.5f * (box.min_pt.x + box.max_pt.x), 3.0f, 1e-5f);
    EXPECT_NEAR(box.max_pt.x - box.min_pt.x, 2.0f, 1e-5f);
    EXPECT_NEAR(0.5f * (box.min_pt.z + box.max_pt.z), 5.0f, 1e-5f);
    // Gravity is the body's constant force, not an acceleration; user type and owner on the object.
    EXPECT_EQ(body->force_vector().x, 0.0f);
    EXPECT_EQ(body->force_vector().y, -10.0f);
    EXPECT_EQ(body->force_vector().z, 0.0f);
    EXPECT_EQ(body->mass(), 2.0f);
    EXPECT_EQ(body->body()->getFriction(), 0.25f);
    EXPECT_EQ(body->body()->getRestitution(), 0.75f);
    EXPECT_EQ(body->usertype(), 10);
    EXPECT_EQ(body->owner(), &owner);
    EXPECT_EQ(body->listener() != nullptr, true);
    EXPECT_EQ(rep.part_body_type(0), u32(RigidBody::bodyDynamic));
}

TEST_F(PhysRepTest, TwoShapesSitAtTheirOffsetsAndRotationsAsThePythonRuleGives) {
    PhysicalRepresentation rep;
    const Descriptor d = descriptor(R"(part { collision {
        shape { type = "Box" extent { x = 0.5 y = 0.25 z = 1 } offset { x = 1 y = 2 z = 3 }
                rotation { x = 30 y = 45 z = 60 } }
        shape { type = "Sphere" offset { x = -1 y = 0 z = 0.5 } rotation { x = 0 y = 90 z = -20 } } } })");
    ASSERT_TRUE(rep.build(d, 10, nullptr));
    ASSERT_EQ(rep.part_shape(0)->bt_shape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
    const btCompoundShape* compound = static_cast<const btCompoundShape*>(rep.part_shape(0)->bt_shape());
    const std::vector<std::vector<double>> expected = ref_section("compound");
    ASSERT_EQ(compound->getNumChildShapes(), 2);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(compound->getChildShape(0)->getShapeType(), BOX_SHAPE_PROXYTYPE);
    EXPECT_EQ(compound->getChildShape(1)->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    for (int c = 0; c < 2; ++c) {
        const btTransform& t = compound->getChildTransform(c);
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k)
                EXPECT_NEAR(t.getBasis()[r][k], expected[c][3 * r + k], 1e-5) << c << " " << r << k;
            EXPECT_NEAR(t.getOrigin()[r], expected[c][9 + r], 1e-5) << c << " " << r;
        }
    }
}

TEST_F(PhysRepTest, AHullComesFromItsGeometryAndAMissingOneGivesAHalfMetreSphere) {
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(
        tp25::collision_geometry_payload("v 0 0 0\nv 1 0 0\nv 0 1 0\nv 0 0 1\nf 1 2 3\nf 1 3 4\n", payload, error))
        << error;
    tp25::Package package;
    package.add("CollisionGeometry2", "tetra", 1, payload);
    ASSERT_TRUE(load_package("Hulls", package));

    PhysicalRepresentation rep;
    ASSERT_TRUE(rep.build(descriptor(R"(
        part { collision { shape { type = "ConvexHull" rc_name = "tetra" } } }
        part { collision { shape { type = "ConvexHull" rc_name = "nothing" } } })"),
                          10, nullptr));
    ASSERT_EQ(rep.part_count(), 2u);
    const btCollisionShape* hull = rep.part_shape(0)->bt_shape();
    ASSERT_EQ(hull->getShapeType(), CONVEX_HULL_SHAPE_PROXYTYPE);
    const btConvexHullShape* points = static_cast<const btConvexHullShape*>(hull);
    ASSERT_EQ(points->getNumPoints(), 4);
    EXPECT_EQ(points->getUnscaledPoints()[1].x(), 1.0f);
    EXPECT_EQ(points->getUnscaledPoints()[3].z(), 1.0f);
    const btCollisionShape* sphere = rep.part_shape(1)->bt_shape();
    ASSERT_EQ(sphere->getShapeType(), SPHERE_SHAPE_PROXYTYPE);
    EXPECT_EQ(static_cast<const btSphereShape*>(sphere)->getRadius(), 0.5f);
    EXPECT_TRUE(errors().empty());
}

TEST_F(PhysRepTest, AnUnusedRigidBodyGivesAStaticObjectOfBodyTypeOne) {
    PhysicalRepresentation rep;
    int owner = 0;
    ASSERT_TRUE(rep.build(descriptor("part { rigid_body { is_used = false type = \"bodyDynamic\" } }"), 10, &owner));
    ASSERT_NE(rep.part_object(0), nullptr);
    EXPECT_EQ(rep.part_rigid_body(0), nullptr);
    EXPECT_EQ(rep.part_body_type(0), u32(RigidBody::bodyStatic));
    EXPECT_EQ(rep.part_object(0)->usertype(), 10);
    EXPECT_EQ(rep.part_object(0)->owner(), &owner);
    // No shape gave an empty compound.
    EXPECT_EQ(rep.part_shape(0)->bt_shape()->getShapeType(), COMPOUND_SHAPE_PROXYTYPE);
}

TEST_F(PhysRepTest, MoreThanFourPartsBuildNothingWithAnError) {
    PhysicalRepresentation rep;
    build_box(rep, 0, 0, 0);
    Descriptor d = descriptor("part { } part { } part { } part { }");
    // A record whose count was overwritten: the count is the array's first word.
    const u32 five = 5;
    std::memcpy(static_cast<void*>(&d.part), &five, sizeof(five));
    const u32 bodies = RigidBody::body_count();
    EXPECT_FALSE(rep.build(d, 10, nullptr));
    EXPECT_EQ(rep.part_count(), 0u);
    EXPECT_EQ(RigidBody::body_count(), bodies - 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"descriptor has 5 parts, at most 4 are allowed; nothing built\n"});
}

// ---- part operations ----

TEST_F(PhysRepTest, BadPartIndicesDoNothingAndGiveTheDocumentedValues) {
    PhysicalRepresentation rep;
    build_box(rep, 1.0f, 2.0f, 3.0f);
    rep.set_linear_velocity(Vector3(4, 5, 6));
    for (u32 i : {1u, 4u, 99u}) {
        EXPECT_EQ(rep.part_body_type(i), 1u);
        const Vector3 v = rep.part_linear_velocity(i);
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
        const BoundingSphere s = rep.part_center(i);
        EXPECT_EQ(s.center.x, 0.0f);
        EXPECT_EQ(s.radius, 0.0f);
        EXPECT_EQ(s.radius_sq, 0.0f);
        const AABB b = rep.part_aabb(i);
        EXPECT_EQ(b.min_pt.x, 0.0f);
        EXPECT_EQ(b.max_pt.z, 0.0f);
        SweepRequest request;
        request.to.set_column(3, Vector3(0, -5, 0));
        SweepHit hit;
        EXPECT_FALSE(rep.part_convex_sweep(i, request, hit));
        EXPECT_EQ(rep.create_part_phantom(i, true, 0.08f), nullptr);
        Matrix4 m(2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2);
        rep.part_matrix(i, m);
        EXPECT_EQ(m(3, 3), 2.0f);
        rep.set_part_position(i, 9, 9, 9);
        rep.set_part_force(i, Vector3(1, 1, 1));
        rep.apply_part_impulse(i, Vector3(1, 1, 1), Vector3(0, 0, 0));
        rep.set_part_collision_mask(i, "*");
    }
    // Part 0 is as it was.
    EXPECT_NEAR(rep.part_center(0).center.x, 1.0f, 1e-6f);
    EXPECT_EQ(rep.part_rigid_body(0)->force_vector().y, 0.0f);
    EXPECT_EQ(rep.part_linear_velocity(0).y, 5.0f);
}

TEST_F(PhysRepTest, TheOwnerHookGetsEachWorldStepWithThePartIndexAndANullHookNothing) {
    PhysicalRepresentation rep;
    ASSERT_TRUE(rep.build(descriptor(R"(
        part { collision { shape { type = "Box" } } rigid_body { gravity = 0 } }
        part { collision { shape { type = "Sphere" } } rigid_body { is_used = false } }
        part { collision { shape { type = "Sphere" } } rigid_body { gravity = 0 } })"),
                          10, nullptr));
    rep.set_part_position(2, 5, 0, 0);
    HookRecorder hook;
    hook.rep = &rep;
    step();
    EXPECT_TRUE(hook.lines.empty());
    rep.set_step_hook(&hook);
    step(2);
    const std::vector<std::string> frame = {"pre 0", "pre 2", "post 0 0.016", "post 2 0.016"};
    std::vector<std::string> expected = frame;
    expected.insert(expected.end(), frame.begin(), frame.end());
    EXPECT_EQ(hook.lines, expected);
    rep.set_step_hook(nullptr);
    step();
    EXPECT_EQ(hook.lines.size(), 8u);
}

TEST_F(PhysRepTest, APartPhantomFollowsItsPartAndTouchesTriggerOnlyWhileAPartOverlaps) {
    PhysicalRepresentation rep;
    build_box(rep, 0.0f, 0.0f, 0.0f);
    // The crate below is met, not pushed against.
    rep.set_part_contact_response(0, false);
    Phantom* follower = rep.create_part_phantom(0, true, 0.08f);
    ASSERT_NE(follower, nullptr);
    EXPECT_EQ(follower->group(), rep.part_object(0)->group());
    EXPECT_EQ(follower->mask(), rep.part_object(0)->mask());
    EXPECT_EQ(follower->followed(), rep.part_object(0));
    const AABB part_box = rep.part_aabb(0);
    const AABB phantom_box = follower->aabb();
    EXPECT_NEAR(phantom_box.max_pt.x - phantom_box.min_pt.x, 1.08f * (part_box.max_pt.x - part_box.min_pt.x), 1e-5f);

    CollisionShape* sphere = CollisionShape::create(CollisionShape::typeSphere, 1.0f, 0, 0);
    Phantom* trigger = Phantom::create(sphere, -1, -1);
    trigger->set_position(10.0f, 0.0f, 0.0f);
    CollisionShape* crate_shape = CollisionShape::create(CollisionShape::typeBox, 0.5f, 0.5f, 0.5f);
    CollisionObject* crate = CollisionObject::create(crate_shape, 0x4, -1);
    crate->set_position(-10.0f, 0.0f, 0.0f);
    step(2);
    EXPECT_FALSE(rep.touches_trigger(trigger));
    Array<CollisionObject*> touching;
    EXPECT_EQ(follower->overlapping_objects(touching), 0u);

    rep.set_part_position(0, 10.0f, 0.0f, 0.0f);
    step(2);
    EXPECT_TRUE(rep.touches_trigger(trigger));
    Matrix4 m;
    follower->matrix(m);
    EXPECT_NEAR(m.translation().x, 10.0f, 1e-4f);

    rep.set_part_position(0, -10.0f, 0.0f, 0.0f);
    step(2);
    EXPECT_FALSE(rep.touches_trigger(trigger));
    follower->matrix(m);
    EXPECT_NEAR(m.translation().x, -10.0f, 1e-4f);
    ASSERT_EQ(follower->overlapping_objects(touching), 1u);
    EXPECT_EQ(touching[0], crate);
    EXPECT_FALSE(rep.touches_trigger(nullptr));

    Phantom::release(follower);
    Phantom::release(trigger);
    step();
    CollisionObject::destroy(crate);
    CollisionShape::destroy(crate_shape);
    CollisionShape::destroy(sphere);
}

// ---- hinges ----

TEST_F(PhysRepTest, LinkHingeRefusalsLogTheirMessageAndChangeNothing) {
    PhysicalRepresentation empty, rigid, fixed;
    build_box(rigid, 0, 0, 0);
    build_box(fixed, 3, 0, 0, false);
    const PhysicalRepresentation::Hinge hinge{Vector3(1, 0, 0), Vector3(0, 0, 1), -0.5f, 0.5f};
    const struct {
        PhysicalRepresentation* a;
        PhysicalRepresentation* b;
        const char* message;
    } cases[] = {
        {&empty, &rigid, "rep1 has no parts, aborting LinkHinge\n"},
        {nullptr, &rigid, "rep1 has no parts, aborting LinkHinge\n"},
        {&rigid, &empty, "rep2 has no parts, aborting LinkHinge\n"},
        {&fixed, &rigid, "rep1 part#0 isn't rigid-body, aborting LinkHinge\n"},
        {&rigid, &fixed, "rep2 part#0 isn't rigid-body, aborting LinkHinge\n"},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_FALSE(PhysicalRepresentation::LinkHinge(c.a, c.b, hinge)) << c.message;
        EXPECT_EQ(errors(), std::vector<std::string>{c.message});
        EXPECT_EQ(rigid.link_count(), 0u);
        EXPECT_EQ(fixed.link_count(), 0u);
        EXPECT_EQ(PhysLink::link_count(), 0u);
    }
    const struct {
        PhysicalRepresentation* rep;
        const char* message;
    } unlinks[] = {
        {&empty, "rep has no parts, aborting UnLink\n"},
        {nullptr, "rep has no parts, aborting UnLink\n"},
        {&fixed, "rep part#0 isn't rigid-body, aborting UnLink\n"},
    };
    for (const auto& c : unlinks) {
        log.clear();
        PhysicalRepresentation::UnLink(c.rep);
        EXPECT_EQ(errors(), std::vector<std::string>{c.message});
    }
}

TEST_F(PhysRepTest, LinkHingeHandsThePythonPivotsAndAxesAndCountsEachLinkOnBoth) {
    const std::vector<std::vector<double>> ref = ref_section("hinge");
    ASSERT_EQ(ref.size(), 8u);
    PhysicalRepresentation a, b;
    build_box(a, 0, 0, 0);
    build_box(b, 0, 0, 0);
    Matrix4 ma, mb;
    for (int i = 0; i < 16; ++i) {
        ma.m[i] = f32(ref[0][i]);
        mb.m[i] = f32(ref[1][i]);
    }
    a.set_part_matrix(0, ma);
    b.set_part_matrix(0, mb);
    const PhysicalRepresentation::Hinge hinge{Vector3(f32(ref[2][0]), f32(ref[2][1]), f32(ref[2][2])),
                                              Vector3(f32(ref[3][0]), f32(ref[3][1]), f32(ref[3][2])), -0.25f, 0.75f};
    ASSERT_TRUE(PhysicalRepresentation::LinkHinge(&a, &b, hinge));
    ASSERT_TRUE(PhysicalRepresentation::LinkHinge(&a, &b, hinge));
    EXPECT_EQ(a.link_count(), 2u);
    EXPECT_EQ(b.link_count(), 2u);
    EXPECT_TRUE(a.has_links());
    ASSERT_EQ(PhysLink::link_count(), 2u);
    const btHingeConstraint* c = PhysLink::link_at(1).link->constraint();
    EXPECT_EQ(PhysLink::link_at(1).a, a.part_rigid_body(0));
    EXPECT_EQ(PhysLink::link_at(1).b, b.part_rigid_body(0));
    // The frames' origins are the pivots and their Z columns the axes (world scale 1).
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(c->getAFrame().getOrigin()[k], ref[4][k], 1e-5) << k;
        EXPECT_NEAR(c->getBFrame().getOrigin()[k], ref[5][k], 1e-5) << k;
        EXPECT_NEAR(c->getAFrame().getBasis().getColumn(2)[k], ref[6][k], 1e-5) << k;
        EXPECT_NEAR(c->getBFrame().getBasis().getColumn(2)[k], ref[7][k], 1e-5) << k;
    }
    EXPECT_NEAR(c->getLowerLimit(), -0.25f, 1e-6f);
    EXPECT_NEAR(c->getUpperLimit(), 0.75f, 1e-6f);
    EXPECT_NEAR(c->getLimitSoftness(), 0.9f, 1e-6f);
    EXPECT_NEAR(c->getLimitBiasFactor(), 0.3f, 1e-6f);
    EXPECT_NEAR(c->getLimitRelaxationFactor(), 1.0f, 1e-6f);

    // Each removed link tells both bodies: both counts reach 0, and a release at 0 stays there.
    PhysicalRepresentation::UnLink(&b);
    EXPECT_EQ(PhysLink::link_count(), 0u);
    EXPECT_EQ(a.link_count(), 0u);
    EXPECT_EQ(b.link_count(), 0u);
    a.on_link_removed();
    EXPECT_EQ(a.link_count(), 0u);
    EXPECT_FALSE(a.has_links());
}

TEST_F(PhysRepTest, ClearRemovesTheLinksBeforeTheBodies) {
    PhysicalRepresentation a, b, c;
    build_box(a, 0, 0, 0);
    build_box(b, 2, 0, 0);
    build_box(c, 4, 0, 0);
    const PhysicalRepresentation::Hinge hinge{Vector3(1, 0, 0), Vector3(0, 0, 1), -0.5f, 0.5f};
    ASSERT_TRUE(PhysicalRepresentation::LinkHinge(&a, &b, hinge));
    ASSERT_TRUE(PhysicalRepresentation::LinkHinge(&b, &c, hinge));
    ASSERT_EQ(dynamics()->getNumConstraints(), 2);
    b.clear();
    EXPECT_EQ(b.part_count(), 0u);
    EXPECT_EQ(PhysLink::link_count(), 0u);
    EXPECT_EQ(dynamics()->getNumConstraints(), 0);
    EXPECT_EQ(a.link_count(), 0u);
    EXPECT_EQ(c.link_count(), 0u);
    // The others still step.
    step(2);
}

// ---- the actor base ----

// A representation made on the heap after one has gone (a missile's after a missile's) takes a kept block, allocating
// nothing for itself, and starts as a new one: no parts, no hook, no links.
TEST_F(PhysRepTest, ARepresentationMadeAfterOneHasGoneAllocatesNothingAndStartsEmpty) {
    HookRecorder hook;
    PhysicalRepresentation* gone = new (std::nothrow) PhysicalRepresentation();
    ASSERT_NE(gone, nullptr);
    build_box(*gone, 1.0f, 2.0f, 3.0f);
    gone->set_step_hook(&hook);
    delete gone;
    const i64 before = test::allocation_calls();
    PhysicalRepresentation* rep = new (std::nothrow) PhysicalRepresentation();
    const i64 made = test::allocation_calls() - before;
    ASSERT_NE(rep, nullptr);
    EXPECT_EQ(made, 0);
    EXPECT_EQ(rep->part_count(), 0u);
    EXPECT_EQ(rep->part_object(0), nullptr);
    EXPECT_EQ(rep->step_hook(), nullptr);
    EXPECT_EQ(rep->link_count(), 0u);
    delete rep;
}

TEST_F(PhysRepTest, TheActorBaseTakesPartZeroForItsSphereAndSpawnBodyType) {
    PhysRepProbe actor;
    ASSERT_TRUE(actor.rep.build(
        descriptor("part { collision { shape { type = \"Sphere\" extent { x = 2 } } } rigid_body { type = "
                   "\"bodyKinematic\" gravity = 0 } }"),
        10, &actor));
    actor.rep.set_part_position(0, 1.0f, 2.0f, 3.0f);
    BoundingSphere s;
    actor.center(s);
    EXPECT_NEAR(s.center.x, 1.0f, 1e-6f);
    EXPECT_NEAR(s.center.z, 3.0f, 1e-6f);
    EXPECT_NEAR(s.radius, actor.rep.part_center(0).radius, 1e-6f);
    EXPECT_GT(s.radius, 1.9f);
    actor.on_spawned(nullptr);
    EXPECT_EQ(actor.saved_body_type(), i32(RigidBody::bodyKinematic));
    // Velocity along the actor's forward axis, and an impulse on part 0 (mass 1 once dynamic).
    actor.set_world_matrix(Matrix4(0, 0, 1, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 0, 1), false);
    actor.set_linear_velocity_magnitude(3.0f);
    EXPECT_NEAR(actor.rep.part_linear_velocity(0).x, 3.0f, 1e-6f);
    EXPECT_NEAR(actor.rep.part_linear_velocity(0).z, 0.0f, 1e-6f);
    actor.rep.set_body_type(RigidBody::bodyDynamic);
    actor.apply_impulse(0, 1, 0, 0, 0, 0);
    EXPECT_NEAR(actor.rep.part_linear_velocity(0).y, 1.0f, 1e-6f);
    actor.set_position(4, 5, 6);
    EXPECT_EQ(actor.calls.back(), "place_at 4 5 6");
}

TEST_F(PhysRepTest, TheWorldStartRegistersThePartLinkEnumeration) {
    ASSERT_TRUE(Enum::is_registered(PhysicalRepresentation::PartLinkType));
    Enum e(StringUtil::hash(PhysicalRepresentation::PartLinkType));
    for (const auto& [name, value] :
         std::vector<std::pair<const char*, u32>>{{"None", 0}, {"Actor", 1}, {"VisualPart", 2}, {"SkeletonBone", 3}}) {
        e.assign(name);
        EXPECT_EQ(e.value(), value) << name;
        EXPECT_STREQ(e.name(), name);
    }
}

} // namespace
