// 200 visual representations of 8 billboard parts, each played by one looping representation animation of 48
// channels (opacity, width, height and position x, y, z of every part, 2 s long), stepped at 1/60 s: update_parts
// then the animation's update, against a plain loop that evaluates the same channel set into its own states (with
// the same wrap) and makes the same property calls with the same values on the billboards it holds. Both sides
// reuse their memory; the counter gives the allocations per frame (engine heap, both general allocators).
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"
#include "Engine/Game3D/Rep/g_RepAni.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Core/app/ValueAnimation.h"

#include "BenchMain.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace {

using VR = game3d::VisualRepresentation;

constexpr u32 Reps = 200;
constexpr u32 Parts = 8;
constexpr f32 Dt = 1.0f / 60.0f;
constexpr const char* File = "bench-rep-parts.tc";

struct Owner {
    Null node;
    VR rep;
    game3d::RepAni ani;
    // The plain loop's own time, states and billboards.
    f32 time = 0.0f;
    ani2::ChannelSet::State states;
    DynamicBillboard* boards[Parts] = {};
};

std::vector<std::unique_ptr<Owner>> g_owners;
ani2::ChannelSet* g_set = nullptr;

i32 allocs_now() {
    return MemoryManager::std_allocator()->stats().alloc + MemoryManager::tmp_allocator()->stats().alloc;
}

const char* const Props[6] = {"opacity", "width", "height", "position.x", "position.y", "position.z"};

void prepare() {
    VR::register_enums();
    MaterialEnums::register_enums();
    ValueAnimation::register_types();
    {
        std::ofstream out(File);
        out << "channel_set {\n";
        for (u32 p = 0; p < Parts; ++p)
            for (u32 k = 0; k < 6; ++k)
                out << "channel { name = \"b" << p << "'" << Props[k]
                    << "\" data_type = \"float1\" interp_type = \"linear\" key { type = \"linear\" time = 0 val_0 = "
                    << 0.1f * f32(k) << " } key { type = \"linear\" time = 2 val_0 = " << 0.5f + 0.05f * f32(p)
                    << " } }\n";
        out << "}\n";
    }
    VR::Descriptor desc;
    VR::Descriptor::set_defaults(desc);
    desc.part.set_count(Parts);
    for (u32 p = 0; p < Parts; ++p) {
        desc.part[p].type.assign("Billboard");
        desc.part[p].uid.assign(("b" + std::to_string(p)).c_str());
    }
    for (u32 r = 0; r < Reps; ++r) {
        auto o = std::make_unique<Owner>();
        if (!o->rep.load(desc, &o->node) || !o->ani.bind(File, o->rep))
            return;
        o->ani.set_looping(true);
        o->ani.start(o->rep);
        for (u32 p = 0; p < Parts; ++p)
            o->boards[p] = static_cast<DynamicBillboard*>(o->rep.part(p)->object);
        g_owners.push_back(std::move(o));
    }
    g_set = game3d::RepAni::load(File);
    for (auto& o : g_owners)
        g_set->reset_state(&o->states);
}

void report(benchmark::State& state, i32 before) {
    state.counters["allocs_per_frame"] = f64(allocs_now() - before) / f64(state.iterations());
    state.SetItemsProcessed(i64(state.iterations()) * Reps);
}

void BM_RepPartsAndAnimation(benchmark::State& state) {
    if (g_owners.size() != Reps || !g_set) {
        state.SkipWithError("the representations could not be built");
        return;
    }
    const i32 before = allocs_now();
    for (auto _ : state)
        for (auto& o : g_owners) {
            o->rep.update_parts(Dt);
            o->ani.update(Dt, o->rep);
        }
    report(state, before);
}
BENCHMARK(BM_RepPartsAndAnimation)->Unit(benchmark::kMicrosecond);

void BM_PlainPropertyLoop(benchmark::State& state) {
    if (g_owners.size() != Reps || !g_set) {
        state.SkipWithError("the representations could not be built");
        return;
    }
    const f32 duration = g_set->duration();
    const i32 before = allocs_now();
    for (auto _ : state)
        for (auto& o : g_owners) {
            o->time += Dt;
            f32 step = Dt;
            if (o->time > duration) {
                g_set->reset_state(&o->states);
                while (o->time > duration)
                    o->time -= duration;
                step = o->time;
            }
            g_set->evaluate(step, &o->states);
            const ani2::Channel::State* s = o->states._chan_state.data();
            for (u32 p = 0; p < Parts; ++p, s += 6) {
                DynamicBillboard* b = o->boards[p];
                b->set_opacity(s[0].float1());
                b->set_width(s[1].float1());
                b->set_height(s[2].float1());
                Matrix4 m;
                m.set_column(3, Vector3(s[3].float1(), s[4].float1(), s[5].float1()));
                b->set_local_xform(m);
            }
        }
    report(state, before);
}
BENCHMARK(BM_PlainPropertyLoop)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return bench::run(argc, argv, prepare);
}
