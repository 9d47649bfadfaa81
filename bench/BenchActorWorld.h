// What the actor-world benchmarks share: on our side an actor without a body, on the peers' the plain records' timed
// push, their periodic call and the maintenance walk over their list, each doing what an actor and the actor list do
// for the same bookkeeping. A record type has a member at (the place an index takes), active, and periods (what its
// periodic calls add up).
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Vector3.h"
#include "Engine/Game3D/Actor/g_Actor.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace bench {

// An actor without a body: placing moves its node only.
class PointActor : public game3d::Actor {
public:
    PointActor() : Actor(nullptr, nullptr) {}
    void place_at(f32, f32, f32) override {}
    void reserved_hook3(u32, u32, u32) override {}
    void place(const Matrix4&) override {}
    void reserved_hook2a(u32, u32) override {}
    void reserved_hook2b(u32, u32) override {}
};

// A timed push: its force and, in w, the time it has left.
struct RecordForce {
    f32 x, y, z, w;
};

// The periodic call, out of line as the actor's hook is.
template <class Record> [[gnu::noinline]] void periodic(Record& r, u32 period_ms) {
    r.periods += period_ms;
}

// The peer's maintenance of its list: empty entries, the index's positions, the counters (all, active, none).
template <class Record>
void walk_records(const std::vector<Record*>& list, std::vector<Vector3>& positions, u32 (&counters)[3]) {
    u32 total = 0, active = 0;
    for (Record* r : list) {
        if (!r)
            continue;
        positions[total++] = r->at;
        active += r->active ? 1 : 0;
    }
    counters[0] = total;
    counters[1] = active;
    counters[2] = 0;
    benchmark::DoNotOptimize(positions.data());
    benchmark::DoNotOptimize(counters);
}

} // namespace bench
