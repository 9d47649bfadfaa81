// The area-damage kind on the world harness: fixed 1/15 s steps at any frame rate against area_ref.py (a
// single-precision model of the steps, shares and fall-off), the events and energies of overlapped actors, the
// growth of the shape, the finish (effects stopped once, lingering while a 3D sound plays, looping sounds stopped),
// an early kill, the collision group, the refusals and safe forms of create, and the event's registration.
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/v_DynamicBillboard.h"

#include "MissileTestSupport.h"
#include "ReferenceScript.h"
#include "RepTestSupport.h"

#include <cmath>
#include <sstream>

namespace area_test {

using game3d::Actor;
using game3d::ActorList;
using game3d::AreaDamage;
using missile_test::Lines;
using missile_test::moved_to;

std::map<std::string, std::string>& reference() {
    static std::map<std::string, std::string> sections = test::script_sections(TARVOS_AREA_REF_SCRIPT);
    return sections;
}

// Duration 1 s, a sphere growing from 1 to 3 (reach 3).
constexpr const char* Blast = R"(actor { class = "AreaDamage" subclass = "blast" duration = 1 collision {
    shape = Sphere min_extent { x = 1 y = 1 z = 1 } max_extent { x = 3 y = 3 z = 3 } } })";

class AreaDamageTest : public missile_test::MissileHarness {
protected:
    void SetUp() override {
        MissileHarness::SetUp();
        ASSERT_TRUE(describe(Blast));
        log.clear();
    }
    AreaDamage* area(const char* subclass, const Vector3& at = Vector3(0, 0, 0)) {
        return static_cast<AreaDamage*>(spawn("AreaDamage", subclass, moved_to(at)));
    }
    bool alive(u32 uid) const { return ActorList::find_by_uid(uid) != nullptr; }
    // The area's "energy" each time an AreaDamage event reaches the harness's listener.
    void record_energies(const AreaDamage* a) {
        const u32 uid = a->uid();
        listener.then = [this, uid](const game3d::Event& event) {
            if (event.id == StringUtil::hash("AreaDamage"))
                energies.push_back(game3d::SharedData::actors().number_var(uid, "energy"));
        };
    }
    std::vector<f32> energies;
};

TEST_F(AreaDamageTest, OneSecondGrowsForFifteenStepsAndFinishesAtTheSixteenthAtAnyFrameRate) {
    std::istringstream in(reference()["frames"]);
    std::string line;
    u32 rates = 0;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        f32 dt = 0;
        std::string counts;
        u32 last = 0;
        fields >> dt >> counts >> last;
        std::vector<u32> per_frame;
        std::istringstream list(counts);
        for (std::string c; std::getline(list, c, ',');)
            per_frame.push_back(u32(std::stoul(c)));
        ASSERT_EQ(per_frame.size(), last) << line;
        // The overlapped actor at the centre, and one frame with the area's update held so that its phantom
        // joins the contact pass before the first step.
        Actor* target = box(Vector3(0, 0, 0));
        AreaDamage* a = area("blast");
        ASSERT_TRUE(target && a);
        const u32 uid = a->uid();
        a->set_enabled(false);
        step();
        a->set_enabled(true);
        listener.lines.clear();
        for (u32 n = 1; n <= last + 1 && !HasFailure(); ++n) {
            step(1, dt);
            const std::string tag = std::to_string(frame) + " AreaDamage ";
            u32 posted = 0;
            for (const std::string& l : listener.lines)
                posted += l.rfind(tag, 0) == 0 ? 1 : 0;
            EXPECT_EQ(posted, n <= last ? per_frame[n - 1] : 0u) << dt << " ms, frame " << n;
            EXPECT_EQ(alive(uid), n < last) << dt << " ms, frame " << n;
        }
        EXPECT_EQ(missile_test::MissileHarness::events("AreaDamage").size(), 15u) << dt << " ms";
        Actor::kill(target);
        step();
        ++rates;
    }
    EXPECT_EQ(rates, 6u);
}

TEST_F(AreaDamageTest, EnergiesFallOffWithDistanceAndSumToAboutHalfTheFallOff) {
    // An actor 0.5 m from the centre collects the model's energies.
    std::istringstream in(reference()["energies"]);
    f32 falloff = 0;
    in >> falloff;
    std::vector<f32> expected;
    std::string word;
    f32 sum = 0;
    while (in >> word) {
        if (word == "sum") {
            in >> sum;
            break;
        }
        expected.push_back(std::stof(word));
    }
    ASSERT_EQ(expected.size(), 15u);
    EXPECT_NEAR(sum, falloff * 0.5f, 0.04f) << "about half the fall-off";
    Actor* target = box(Vector3(0.5f, 0, 0));
    AreaDamage* a = area("blast");
    ASSERT_TRUE(target && a);
    EXPECT_EQ(game3d::SharedData::actors().number_var(a->uid(), "energy"), 1.0f) << "right after the spawn";
    record_energies(a);
    step(80);
    ASSERT_EQ(energies.size(), expected.size());
    double total = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(energies[i], expected[i], 1e-7f) << "step " << i + 1;
        total += energies[i];
    }
    EXPECT_NEAR(total, sum, 1e-5);
    const Lines posted = events("AreaDamage");
    ASSERT_FALSE(posted.empty());
    EXPECT_NE(posted[0].find(" area=<actor> actor=<actor> dir=(1,0,0)"), std::string::npos) << posted[0];
}

TEST_F(AreaDamageTest, AnActorAtTheCentreGetsFullFallOffAndOneAtTheReachNoneWhileItOverlaps) {
    // Reach 3: the centre gets the whole share, 3.2 m away (overlapping once the sphere passes 2.7) nothing.
    Actor* centre = box(Vector3(0, 0, 0));
    Actor* rim = box(Vector3(3.2f, 0, 0));
    AreaDamage* a = area("blast");
    ASSERT_TRUE(centre && rim && a);
    std::vector<std::pair<Actor*, f32>> hits;
    const u32 uid = a->uid();
    listener.then = [&hits, uid](const game3d::Event& event) {
        hits.emplace_back(event.get_actor(StringUtil::hash("actor")),
                          game3d::SharedData::actors().number_var(uid, "energy"));
    };
    step(80);
    u32 at_centre = 0, at_rim = 0;
    for (const auto& [actor, energy] : hits) {
        if (actor == centre) {
            ++at_centre;
            EXPECT_GT(energy, 0.0f);
        } else if (actor == rim) {
            ++at_rim;
            EXPECT_EQ(energy, 0.0f);
        }
    }
    EXPECT_EQ(at_centre, 15u);
    EXPECT_GT(at_rim, 0u) << "the rim box is overlapped near the end";
    const Lines posted = events("AreaDamage");
    ASSERT_FALSE(posted.empty());
    EXPECT_NE(posted[0].find("dir=(0,0,0)"), std::string::npos) << "no direction at the centre: " << posted[0];
}

TEST_F(AreaDamageTest, TheShapeGrowsLinearlyAndEqualExtentsKeepScaleOne) {
    ASSERT_TRUE(describe(R"(actor { class = "AreaDamage" subclass = "still" duration = 1 collision {
        shape = Box min_extent { x = 2 y = 1 z = 4 } max_extent { x = 2 y = 1 z = 4 } } })"));
    AreaDamage* growing = area("blast");
    AreaDamage* still = area("still", Vector3(50, 0, 0));
    ASSERT_TRUE(growing && still);
    for (int n = 1; n <= 14; ++n) {
        growing->step(AreaDamage::Step);
        still->step(AreaDamage::Step);
        const f32 t = (1.0f - growing->remaining()) / 1.0f;
        EXPECT_NEAR(growing->scale().x, 1.0f + 2.0f * t, 1e-5f) << n;
        EXPECT_EQ(still->scale(), Vector3(1, 1, 1)) << n;
    }
}

TEST_F(AreaDamageTest, TwoCollisionObjectsOfOneActorGiveTwoEventsAStep) {
    Actor* pair = spawn("Pawn", "twin");
    AreaDamage* a = area("blast");
    ASSERT_TRUE(pair && a);
    a->set_enabled(false);
    step();
    a->set_enabled(true);
    listener.lines.clear();
    step(1, 1000.0f / 15.0f + 1.0f);
    const Lines posted = events("AreaDamage");
    EXPECT_EQ(posted.size(), 2u);
}

TEST_F(AreaDamageTest, ThePhantomIsAnAreaVolumeInTheKindsGroupAndLeavesTheWorldWhenKilled) {
    const u32 all = AreaDamage::collision_group();
    EXPECT_EQ(all, 0xFFFFFFFFu) << "before set_collision_group";
    AreaDamage* before = area("blast");
    ASSERT_NE(before, nullptr);
    ASSERT_NE(before->phantom(), nullptr);
    EXPECT_EQ(before->phantom()->usertype(), AreaDamage::CollisionUserType);
    EXPECT_EQ(before->phantom()->owner(), static_cast<Actor*>(before));
    EXPECT_EQ(u32(before->phantom()->group()), 0xFFFFFFFFu);
    EXPECT_EQ(u32(before->phantom()->mask()), 0xFFFFFFFFu);
    TagSet::register_tag("CollisionGroup", "aoe");
    const u32 group = TagSet::mask_from_names("CollisionGroup", "aoe");
    ASSERT_NE(group, 0u);
    AreaDamage::set_collision_group("aoe");
    AreaDamage* after = area("blast");
    AreaDamage::set_collision_group("*");
    ASSERT_NE(after, nullptr);
    EXPECT_EQ(u32(after->phantom()->group()), group);
    EXPECT_EQ(u32(before->phantom()->group()), 0xFFFFFFFFu);
    EXPECT_EQ(AreaDamage::collision_group(), all);
}

TEST_F(AreaDamageTest, AnEarlyKillSkipsTheFinish) {
    ASSERT_TRUE(describe(R"(actor { class = "AreaDamage" subclass = "shown" duration = 1
        visual { part { type = Billboard } } })"));
    AreaDamage* a = area("shown");
    ASSERT_NE(a, nullptr);
    DynamicBillboard* ring = static_cast<DynamicBillboard*>(a->visual_representation()->part(0)->object);
    step(5);
    Phantom* phantom = a->phantom();
    Actor::kill(a);
    EXPECT_FALSE(phantom->enabled()) << "out of the physics world";
    EXPECT_FALSE(a->enabled());
    EXPECT_NE(ring->opacity(), 0.0f) << "no finishing step";
    step();
    EXPECT_EQ(ActorList::live().count(), 0u);
}

TEST_F(AreaDamageTest, AFinishStopsTheEffectsOnceAndLingersWhileASound3DPlays) {
    const tp25::Package sounds = rep_test::hands_package(root);
    ASSERT_TRUE(load_package("hands", sounds));
    ASSERT_TRUE(describe(R"(actor { class = "AreaDamage" subclass = "loud" duration = 0.25
        visual { part { type = Billboard } part { type = Sound3D rc_name = "snd/mono" } } })"));
    for (const bool looping : {false, true}) {
        AreaDamage* a = area("loud");
        ASSERT_NE(a, nullptr);
        const u32 uid = a->uid();
        DynamicBillboard* ring = static_cast<DynamicBillboard*>(a->visual_representation()->part(0)->object);
        Sound3D* sound = static_cast<Sound3D*>(a->visual_representation()->part(1)->object);
        sound->set_looping(looping);
        if (!sound->is_playing()) {
            ASSERT_TRUE(sound->play());
        }
        // 0.25 s: three growing steps, the fourth finishes.
        ring->set_opacity(0.75f);
        for (int n = 0; n < 3; ++n)
            a->step(AreaDamage::Step);
        EXPECT_EQ(ring->opacity(), 0.75f);
        a->step(AreaDamage::Step);
        EXPECT_EQ(ring->opacity(), 0.0f);
        if (looping) {
            // A looping sound would never end: it stops with the effects, and the area ends at once.
            EXPECT_FALSE(sound->is_playing());
            EXPECT_FALSE(a->enabled());
            step();
            EXPECT_FALSE(alive(uid));
            continue;
        }
        ASSERT_TRUE(sound->is_playing());
        ring->set_opacity(0.5f);
        a->step(AreaDamage::Step);
        EXPECT_TRUE(alive(uid)) << "listed while its sound plays";
        EXPECT_EQ(ring->opacity(), 0.5f) << "the effects are stopped once";
        sound->stop();
        EXPECT_TRUE(alive(uid));
        a->step(AreaDamage::Step);
        step();
        EXPECT_FALSE(alive(uid)) << "killed at the step after the sound stopped";
    }
    EXPECT_TRUE(events("AreaDamage").empty());
}

TEST_F(AreaDamageTest, CreateRefusesWhatItCannotBuildAndRaisesAZeroStartExtent) {
    EXPECT_EQ(area("nope"), nullptr);
    EXPECT_EQ(lines("error", "AreaDamage"), Lines{"can't create AreaDamage of unknown sub-class \"nope\"\n"});
    ASSERT_TRUE(describe(R"(actor { class = "AreaDamage" subclass = "flat" collision {
        shape = Box min_extent { x = 1 y = 0 z = 1 } max_extent { x = 2 y = 2 z = 2 } } })"));
    log.clear();
    AreaDamage* flat = area("flat");
    ASSERT_NE(flat, nullptr);
    EXPECT_EQ(flat->min_extent(), Vector3(1, 0.001f, 1));
    EXPECT_EQ(lines("warning", "AreaDamage"),
              Lines{"min_extent.y 0 of sub-class \"flat\" is not above zero, using 0.001\n"});
    flat->step(AreaDamage::Step);
    EXPECT_TRUE(std::isfinite(flat->scale().y));
    // A hull needs points: no shape, no area.
    ASSERT_TRUE(describe(R"(actor { class = "AreaDamage" subclass = "hull" collision { shape = ConvexHull } })"));
    log.clear();
    const u32 live = ActorList::live().count();
    EXPECT_EQ(area("hull"), nullptr);
    EXPECT_EQ(ActorList::live().count(), live);
    EXPECT_EQ(lines("error", "AreaDamage").size(), 1u);
}

TEST_F(AreaDamageTest, ASecondStartWarnsAboutTheEventAndKeepsTheFirstRegistration) {
    EXPECT_TRUE(game3d::EventRegistry::world().has(StringUtil::hash("AreaDamage")));
    AreaDamage::uninitialize_module();
    EXPECT_EQ(Actor::find_class(AreaDamage::ClassName.hash()), nullptr);
    log.clear();
    AreaDamage::initialize_module();
    EXPECT_EQ(lines("warning", "World"), Lines{"ignoring second event \"AreaDamage\" registration\n"});
    EXPECT_STREQ(game3d::EventRegistry::world().name(StringUtil::hash("AreaDamage")), "AreaDamage");
    EXPECT_EQ(Actor::find_class(AreaDamage::ClassName.hash()), &AreaDamage::actor_class());
}

} // namespace area_test
