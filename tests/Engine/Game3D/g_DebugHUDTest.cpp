// The debug HUD and the debug value list on the headless world harness with an 800 x 600 client area: a test actor
// whose bounding box the test sets, with a Bullet box on the camera ray for the pick, and a camera placed by hand.
// The HUD's rectangles and label are read back from the debug drawing's locked vertex buffers; the expected frames
// come from debughud_ref.py, which lays out the camera's view and projection matrices from their rules.
#include "Engine/Game3D/World/g_DebugHUD.h"

#include "Engine/Camera/cam_Camera.h"
#include "Engine/DebugDraw/dbg_Draw.h"
#include "Engine/DebugDraw/dbg_WatchList.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Core/da/da_AttributeTable.h"
#include "Driver/video/video_BuffersDX9.h"

#include "ConfigTestSupport.h"
#include "WorldHarness.h"

#include <cstdio>
#include <cstring>
#include <memory>

using namespace game3d;

namespace {

struct PC {
    f32 x, y, z;
    u32 colour;
};
struct PTC {
    f32 x, y, z, u, v;
    u32 colour;
};
struct Rect {
    int x0, y0, x1, y1;
    bool operator==(const Rect&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rect& r) {
    return out << "(" << r.x0 << ", " << r.y0 << ") to (" << r.x1 << ", " << r.y1 << ")";
}

bool client_800x600(void*, u32& width, u32& height) {
    width = 800;
    height = 600;
    return true;
}

// An actor of class Character and subclass Hero whose box is whatever the test sets; its physical box (half
// extent 0.5) stands where the test puts it, for the ray pick.
class HudProbe : public world_test::ProbeActor {
public:
    HudProbe() : ProbeActor(&character(), &hero()) { set_physical_representation(&rep); }
    ~HudProbe() override {
        rep.clear();
        const u32 at = ActorList::live_index(this);
        if (at != Array<Actor*>::npos)
            ActorList::live()[at] = nullptr;
    }
    static const ShortName& character() {
        static const ShortName name("Character");
        return name;
    }
    static const ShortName& hero() {
        static const ShortName name("Hero");
        return name;
    }
    void aabb(AABB& out) override { out = box; }

    // Builds the body at the point and enters the actor into the live list.
    void place_body(const Vector3& at) {
        PhysicalRepresentation::Descriptor d;
        d.set_defaults();
        const std::unique_ptr<DataTree> tree =
            test::parse("physics { part { collision { shape { type = \"Box\" } } rigid_body { gravity = 0 } } }\n");
        ASSERT_TRUE(tree);
        ASSERT_TRUE(PhysicalRepresentation::Descriptor::attribute_table().load(tree->get_node("/physics"), &d));
        ASSERT_TRUE(rep.build(d, Actor::CollisionUserType, this));
        rep.set_part_position(0, at.x, at.y, at.z);
        ActorList::live().push_back(this);
    }

    PhysicalRepresentation rep;
    AABB box;
};

class DebugHUDTest : public world_test::WorldHarness {
protected:
    void SetUp() override {
        WorldHarness::SetUp();
        WindowServices services;
        services.client_size = &client_800x600;
        Core::Instance()->set_window_services(services);
        DbgDraw::initialize(VideoSystem::Instance()->render());
        ASSERT_TRUE(DbgDraw::is_initialized());
        DbgDraw::select_normal_font();
        // At (0, 0, -10) looking along +Z, 60 by 60 degrees, clip distances 1 and 2000.
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -10));
        camera.set_fov(60.0f);
        camera.set_clip_distances(1.0f, 2000.0f);
        log.clear();
    }
    void TearDown() override {
        DbgDraw::uninitialize();
        DbgDraw::select_normal_font();
        WorldHarness::TearDown();
    }

    static u32 count(DbgDraw::BatchId id) { return DbgDraw::batch_view(id).count; }
    template <typename V> static const V* vertices(DbgDraw::BatchId id) {
        const DbgDraw::BatchView b = DbgDraw::batch_view(id);
        return static_cast<const V*>(b.buffers[b.current]->locked_pointer());
    }
    // The n-th rectangle outline of the 2D line batch, from its eight vertices (rows are stored negated).
    static Rect rect(u32 n) {
        const PC* v = vertices<PC>(DbgDraw::batchLine2D) + 8 * n;
        return {int(v[0].x), int(-v[0].y), int(v[1].x), int(-v[3].y)};
    }
    // Clears the batches for the next case.
    static void flush() { DbgDraw::render(VideoSystem::Instance()->render(), Matrix4(), Matrix4()); }

    // The Python frame and label position of the box as seen by the test's camera.
    static bool reference(const AABB& box, Rect& frame, int& lx, int& ly) {
        char command[1024];
        std::snprintf(
            command, sizeof(command),
            "/usr/bin/python3 %s 800 600 0 0 -10 0 0 1 0 1 0 1 0 0 60 60 1 2000 %.9g %.9g %.9g %.9g %.9g %.9g",
            TARVOS_DEBUGHUD_REF_SCRIPT, f64(box.min_pt.x), f64(box.min_pt.y), f64(box.min_pt.z), f64(box.max_pt.x),
            f64(box.max_pt.y), f64(box.max_pt.z));
        FILE* pipe = popen(command, "r");
        if (!pipe)
            return false;
        const int n = fscanf(pipe, "%d %d %d %d %d %d", &frame.x0, &frame.y0, &frame.x1, &frame.y1, &lx, &ly);
        return pclose(pipe) == 0 && n == 6;
    }

    std::vector<std::string> warnings() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|game3d.DebugHUD|", 0) == 0)
                out.push_back(line.substr(24));
        return out;
    }

    cam::Camera camera;
    DebugHUD hud;
    const Rect centre{395, 295, 405, 305};
};

TEST_F(DebugHUDTest, WithoutACameraEveryToggleWarnsAndOnlyTheCentreMarkIsDrawn) {
    const std::string warning = "no camera assigned, HUD won't function properly\n";
    EXPECT_FALSE(hud.is_enabled());
    hud.set_enabled(true);
    EXPECT_TRUE(hud.is_enabled());
    hud.set_enabled(false);
    EXPECT_FALSE(hud.is_enabled());
    hud.set_enabled(true);
    EXPECT_EQ(warnings(), (std::vector<std::string>{warning, warning, warning}));

    HudProbe actor;
    actor.place_body(Vector3(0, 0, 0));
    actor.box = AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    hud.update(16.0f);
    EXPECT_EQ(hud.picked_uid(), 0u) << "no picking without a camera";
    hud.draw();
    ASSERT_EQ(count(DbgDraw::batchLine2D), 8u);
    EXPECT_EQ(rect(0), centre);
    EXPECT_EQ(vertices<PC>(DbgDraw::batchLine2D)[0].colour, 0xFFFFFF00u);
    EXPECT_EQ(count(DbgDraw::batchTextNormal) + count(DbgDraw::batchTextSmall), 0u);

    hud.set_camera(&camera);
    log.clear();
    hud.set_enabled(false);
    EXPECT_TRUE(warnings().empty()) << "with a camera the toggle is silent";
}

TEST_F(DebugHUDTest, ThePickTakesTheFirstActorAlongTheViewWithin1000Units) {
    HudProbe near_actor, far_actor, beyond;
    near_actor.place_body(Vector3(0.2f, 0.1f, 0.0f));
    far_actor.place_body(Vector3(0.0f, 0.0f, 5.0f));
    hud.set_camera(&camera);
    hud.set_enabled(true);
    hud.update(16.0f);
    EXPECT_EQ(hud.picked_uid(), near_actor.uid());

    // Looking along +X: the only body there lies 1,005 units away.
    beyond.place_body(Vector3(1005.0f, 0.0f, -10.0f));
    camera.set_axes(Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, -1), Vector3(0, 0, -10));
    hud.update(16.0f);
    EXPECT_EQ(hud.picked_uid(), 0u);
    beyond.rep.set_part_position(0, 995.0f, 0.0f, -10.0f);
    hud.update(16.0f);
    EXPECT_EQ(hud.picked_uid(), beyond.uid());

    // While disabled nothing is picked or drawn and the UID stays; enabled again, the kept UID is drawn.
    camera.set_axes(Vector3(0, 1, 0), Vector3(0, 0, 1), Vector3(1, 0, 0), Vector3(0, 0, -10));
    hud.set_enabled(false);
    hud.update(16.0f);
    step();
    EXPECT_EQ(hud.picked_uid(), beyond.uid());
    hud.draw();
    EXPECT_EQ(count(DbgDraw::batchLine2D), 0u);
    EXPECT_EQ(count(DbgDraw::batchTextNormal), 0u);
    hud.set_enabled(true);
    beyond.box = AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    hud.draw();
    EXPECT_EQ(count(DbgDraw::batchLine2D), 16u);
    hud.update(16.0f);
    EXPECT_EQ(hud.picked_uid(), 0u) << "looking up, nothing is hit";
}

TEST_F(DebugHUDTest, TheFrameBoundsTheProjectedCornersAndTheLabelSitsAbove) {
    HudProbe actor;
    actor.place_body(Vector3(0, 0, 0));
    hud.set_camera(&camera);
    hud.set_enabled(true);
    hud.update(16.0f);
    ASSERT_EQ(hud.picked_uid(), actor.uid());
    const std::string label = "{" + std::to_string(actor.uid()) + "} Character.Hero";

    struct Case {
        const char* what;
        AABB box;
    };
    const Case cases[] = {
        {"around the centre", AABB(Vector3(-1.3f, -0.7f, -0.4f), Vector3(1.1f, 0.9f, 2.6f))},
        {"right of the screen", AABB(Vector3(20, -1, 0), Vector3(22, 1, 2))},
        {"at negative x", AABB(Vector3(-22, -1, 0), Vector3(-20, 1, 2))},
        {"at min y 10", AABB(Vector3(-1, -1, 0), Vector3(1, 5.5714f, 2))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Rect expected{};
        int lx = 0, ly = 0;
        ASSERT_TRUE(reference(c.box, expected, lx, ly));
        actor.box = c.box;
        hud.draw();
        ASSERT_EQ(count(DbgDraw::batchLine2D), 16u);
        EXPECT_EQ(rect(0), centre);
        EXPECT_EQ(rect(1), expected);
        EXPECT_EQ(vertices<PC>(DbgDraw::batchLine2D)[8].colour, 0xFFFFFFFFu);
        // The label's cells are those of the same text drawn at the expected place.
        const u32 cells = count(DbgDraw::batchTextNormal);
        ASSERT_EQ(cells, 6u * label.size());
        DbgDraw::text(lx, ly, 0xFFFFFFFFu, "%s", label.c_str());
        ASSERT_EQ(count(DbgDraw::batchTextNormal), 2 * cells);
        const PTC* v = vertices<PTC>(DbgDraw::batchTextNormal);
        EXPECT_EQ(std::memcmp(v, v + cells, cells * sizeof(PTC)), 0) << "label at " << lx << ", " << ly;
        flush();
    }
    // The documented edges, beside the Python frames.
    actor.box = cases[1].box;
    hud.draw();
    EXPECT_EQ(rect(1).x0, 800);
    flush();
    actor.box = cases[2].box;
    hud.draw();
    EXPECT_EQ(rect(1).x1, 0);
    flush();
    actor.box = cases[3].box;
    hud.draw();
    EXPECT_EQ(rect(1).y0, 10);
    const PTC* v = vertices<PTC>(DbgDraw::batchTextNormal);
    EXPECT_FLOAT_EQ(v[1].y, 6.5f) << "the first cell's top at y = -6";
    flush();

    // Gone between update and draw: only the centre mark.
    ActorList::live()[ActorList::live_index(&actor)] = nullptr;
    hud.draw();
    EXPECT_EQ(count(DbgDraw::batchLine2D), 8u);
    EXPECT_EQ(rect(0), centre);
    EXPECT_EQ(count(DbgDraw::batchTextNormal) + count(DbgDraw::batchTextSmall), 0u);
}

TEST_F(DebugHUDTest, TheValueListSelectsTheSmallFontForTheLabelAndDrawsNothing) {
    HudProbe actor;
    actor.place_body(Vector3(0, 0, 0));
    actor.box = AABB(Vector3(-1, -1, -1), Vector3(1, 1, 1));
    hud.set_camera(&camera);
    hud.set_enabled(true);
    hud.update(16.0f);

    DbgWatchList& list = DbgWatchList::instance();
    EXPECT_EQ(&list, &DbgWatchList::instance());
    list.draw();
    EXPECT_TRUE(DbgDraw::small_font_selected());
    for (u32 id = 0; id < DbgDraw::batchCount; ++id)
        EXPECT_EQ(count(DbgDraw::BatchId(id)), 0u) << id;
    EXPECT_EQ(list.value_count() + list.ray_count() + list.segment_count(), 0u);

    hud.draw();
    const std::string label = "{" + std::to_string(actor.uid()) + "} Character.Hero";
    EXPECT_EQ(count(DbgDraw::batchTextSmall), 6u * label.size());
    EXPECT_EQ(count(DbgDraw::batchTextNormal), 0u);
}

} // namespace
