// The world's frame at scale: N = 100, 1,000 and 3,000 actors of two kinds, each against a peer that keeps the same
// bookkeeping in plain records and answers the same query, at 1/60 s, 60 frames an iteration.
//
// Bare actors (no body): every actor's base step (the waypoint step, a timed force added and expired within the
// frame, the behaviours with the 20 ms period's periodic call), then the world step's passes over the list (the
// projectiles' pass, which finds none, and the list's maintenance: deferred kills, compaction, the positions taken
// for the spatial index, the three counters). The peer: the same force, accumulator and periodic call in a record per
// actor, its list walked for the class, empty entries, the index's positions and the counters.
//
// Items: the plain kind "Item" ("bench_coin", tagged "Pickup" and carrying its "gold"), spawned through the actor
// module by class and subclass as spawn points spawn and left where they lie, as a level's pickups are: each frame
// their base step, the same world step, and the game's pickup query: the actors tagged "Pickup" within 3 m of the
// hero's point, nearest first, at most 32. The peer: a record per item (its place, tags and gold), the same walks,
// and the query answered by a scan of the records (strictly within the radius, sorted by distance, the first 32
// kept). Both sides report what their query found (found, first), which must agree.
//
// Pinned to one core; compare the medians of the interleaved repetitions (BenchMain.h). per_actor is one actor's
// share of a frame; flat means the same per_actor at every N.
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Kinds/g_Item.h"
#include "Engine/Game3D/Kinds/g_Projectile.h"
#include "Engine/Game3D/World/g_SharedData.h"

#include "BenchMain.h"
#include "BenchActorWorld.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int Frames = 60;
// Actors per row of the grid, 1.5 m apart.
constexpr int Row = 50;
constexpr f32 Spacing = 1.5f;
constexpr f32 FrameMs = 1000.0f / 60.0f;
constexpr f32 QueryRadius = 3.0f;
// The hero's point among the first rows (so that every N finds the same items), off the grid's symmetries, so that no
// two hits lie at one distance.
const Vector3 Hero(0.37f, 0.5f, -44.29f);

Vector3 grid(int i) {
    return Vector3(f32(i % Row) * Spacing - 37.0f, 0.5f, f32(i / Row) * Spacing - 45.0f);
}

void per_actor(benchmark::State& state) {
    state.counters["per_actor"] = benchmark::Counter(
        f64(state.range(0)) * Frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

std::unique_ptr<DataTree> parse(const char* text) {
    auto tree = std::make_unique<DataTree>();
    DataParser parser;
    const std::string copy(text);
    InMemStream stream(copy.data(), u32(copy.size()));
    if (!parser.parse(&stream, tree.get()))
        return nullptr;
    return tree;
}

// ---- the peer's records ----

struct Record {
    using Force = bench::RecordForce;
    Vector3 at;
    u32 class_id = 0;
    u32 tags = 0;
    f32 gold = 0.0f;
    Force forces[4];
    u32 force_count = 0;
    u32 period = 20;
    u32 accumulator = 0;
    u32 periods = 0;
    bool active = true;
    bool behaviours = false;
};

void plain_step(Record& r, f32 dt) {
    u32 kept = 0;
    for (u32 k = 0; k < r.force_count; ++k) {
        Record::Force& force = r.forces[k];
        force.w -= dt;
        if (force.w > 1e-6f)
            r.forces[kept++] = force;
    }
    r.force_count = kept;
    if (!r.behaviours)
        return;
    r.accumulator += u32(FrameMs);
    while (r.accumulator > r.period) {
        r.accumulator -= r.period;
        bench::periodic(r, r.period);
    }
}

// The peer's world step: the walk for the projectiles' class, then the maintenance's walk (empty entries, the
// index's positions, the counters).
struct PlainWorld {
    std::vector<Record*> list;
    std::vector<Vector3> positions;
    std::vector<Record*> projectiles;
    u32 counters[3] = {};

    void step(u32 projectile_class) {
        projectiles.clear();
        for (Record* r : list)
            if (r && r->class_id == projectile_class)
                projectiles.push_back(r);
        bench::walk_records(list, positions, counters);
    }
};

// ---- bare actors ----

// A bare actor that adds up its periodic calls.
class PointActor : public bench::PointActor {
public:
    void periodic_update(u32 period_ms) override { periods += period_ms; }
    u32 periods = 0;
};

void world_step() {
    game3d::Projectile::update_all();
    game3d::ActorList::update_list();
}

void BM_BareFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    game3d::Actor::initialize_module();
    game3d::Projectile::initialize_module();
    std::vector<std::unique_ptr<PointActor>> actors;
    for (int i = 0; i < count; ++i) {
        auto actor = std::make_unique<PointActor>();
        const Vector3 p = grid(i);
        actor->set_position(p.x, p.y, p.z);
        actor->enable_behaviours(true);
        actor->set_behaviour_period(20);
        game3d::ActorList::live().push_back(actor.get());
        actors.push_back(std::move(actor));
    }
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            for (auto& actor : actors) {
                // A short push that expires within the frame's walk of the timed forces.
                actor->add_dyn_response_force(0.0f, 0.1f, 0.0f, 0.01f);
                actor->update(FrameMs);
            }
            world_step();
        }
    }
    benchmark::DoNotOptimize(actors.front()->periods);
    per_actor(state);
    game3d::ActorList::live().clear();
    game3d::Projectile::uninitialize_module();
    game3d::Actor::uninitialize_module();
}

void BM_BarePeer(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<Record> records(count);
    PlainWorld world;
    world.positions.resize(records.size());
    for (int i = 0; i < count; ++i) {
        records[i].at = grid(i);
        records[i].behaviours = true;
        world.list.push_back(&records[i]);
    }
    const u32 projectile_class = game3d::Projectile::ClassName.hash();
    const f32 dt = FrameMs * 0.001f;
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            for (Record& r : records) {
                if (r.force_count < 4)
                    r.forces[r.force_count++] = Record::Force{0.0f, 0.1f, 0.0f, 0.01f};
                plain_step(r, dt);
            }
            world.step(projectile_class);
        }
    }
    benchmark::DoNotOptimize(records.front().periods);
    per_actor(state);
}

// ---- items ----

constexpr const char* TagList = R"(tag-list { tag { name = "Enemy" } tag { name = "Pickup" } })";
constexpr const char* CoinDesc = R"(actor {
    class = "Item"
    subclass = "bench_coin"
    tags = "Pickup"
    vars { number { var { name = "gold" value = 10 } } }
})";

// The items a query found, nearest first, as their grid indices; the same on both sides.
using Found = std::vector<int>;

void BM_ItemFrame(benchmark::State& state) {
    const int count = int(state.range(0));
    game3d::Actor::initialize_module();
    game3d::Projectile::initialize_module();
    game3d::Item::initialize_module();
    const std::unique_ptr<DataTree> tags = parse(TagList);
    const std::unique_ptr<DataTree> desc = parse(CoinDesc);
    if (tags)
        game3d::Actor::register_tags(tags->get_node("/tag-list"));
    const bool described = desc && game3d::Actor::add_prototype(desc->get_node("/actor"));
    const u32 pickup = game3d::Actor::tag_mask("Pickup");
    std::vector<game3d::Actor*> items;
    for (int i = 0; described && i < count; ++i) {
        const Vector3 p = grid(i);
        game3d::Actor* item = game3d::Actor::spawn_at("Item", "bench_coin", p.x, p.y, p.z, nullptr);
        if (!item)
            break;
        items.push_back(item);
    }
    if (items.size() != size_t(count) || pickup == 0 ||
        game3d::SharedData::actors().number_var(items.back()->uid(), "gold") != 10.0f)
        state.SkipWithError("the items were not spawned");
    Array<game3d::Actor*> found;
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            for (game3d::Actor* item : items)
                item->update(FrameMs);
            world_step();
            game3d::ActorList::collect_in_radius(Hero.x, Hero.y, Hero.z, QueryRadius, pickup, found);
        }
    }
    Found answer;
    for (game3d::Actor* a : found)
        answer.push_back(int(std::find(items.begin(), items.end(), a) - items.begin()));
    state.counters["found"] = f64(answer.size());
    state.counters["first"] = answer.empty() ? -1.0 : f64(answer.front());
    per_actor(state);
    for (game3d::Actor* item : items)
        game3d::Actor::kill(item);
    game3d::ActorList::update_list();
    game3d::Item::actor_class().prototypes().clear();
    game3d::Item::uninitialize_module();
    game3d::Projectile::uninitialize_module();
    game3d::Actor::uninitialize_module();
}

// The records strictly within the radius of the point with a tag of the mask, nearest first, at most 32.
struct Hit {
    const Record* record;
    f32 distance_sq;
};

u32 plain_query(const std::vector<Record*>& list, const Vector3& centre, f32 radius, u32 mask, std::vector<Hit>& hits,
                const Record** out) {
    hits.clear();
    const f32 radius_sq = radius * radius;
    for (const Record* r : list) {
        if (!r)
            continue;
        const f32 dx = r->at.x - centre.x, dy = r->at.y - centre.y, dz = r->at.z - centre.z;
        const f32 d = (dx * dx + dy * dy) + dz * dz;
        if (d < radius_sq)
            hits.push_back(Hit{r, d});
    }
    std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.distance_sq < b.distance_sq; });
    u32 n = 0;
    for (u32 i = 0; i < hits.size() && i < game3d::ActorList::MaxRadiusResults; ++i)
        if (hits[i].record->tags & mask)
            out[n++] = hits[i].record;
    return n;
}

void BM_ItemPeer(benchmark::State& state) {
    const int count = int(state.range(0));
    std::vector<Record> records(count);
    PlainWorld world;
    world.positions.resize(records.size());
    const u32 item_class = game3d::Item::ClassName.hash();
    const u32 pickup = 1u << 1;
    for (int i = 0; i < count; ++i) {
        records[i].at = grid(i);
        records[i].class_id = item_class;
        records[i].tags = pickup;
        records[i].gold = 10.0f;
        world.list.push_back(&records[i]);
    }
    const u32 projectile_class = game3d::Projectile::ClassName.hash();
    const f32 dt = FrameMs * 0.001f;
    std::vector<Hit> hits;
    hits.reserve(records.size());
    const Record* found[game3d::ActorList::MaxRadiusResults];
    u32 n = 0;
    for (auto _ : state) {
        for (int f = 0; f < Frames; ++f) {
            for (Record& r : records)
                plain_step(r, dt);
            world.step(projectile_class);
            n = plain_query(world.list, Hero, QueryRadius, pickup, hits, found);
        }
    }
    state.counters["found"] = f64(n);
    state.counters["first"] = n == 0 ? -1.0 : f64(found[0] - records.data());
    per_actor(state);
}

BENCHMARK(BM_BareFrame)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BarePeer)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemFrame)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ItemPeer)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv);
}
