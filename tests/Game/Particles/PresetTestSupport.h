// What the preset tests share: the particle enumerations, memory and camera; configuration from text or from the
// program's variant files; records placed by hand; the trees described as text; and the runs of preset_ref.py.
#pragma once

#include "Core/app/Core.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/str/StringUtil.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Particles/ps_Render.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "Game/Particles/kt_ParticlePresets.h"

#include "Engine/Camera/CameraTestEnums.h"

#include "ImageTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace preset_test {

// The particle and core enumerations ("Axis" of the cylinder's up_axis), the particle memory, and a particle camera
// at (0, 0, -20) looking along +Z.
struct PresetFixture : ::testing::Test {
    PresetFixture() {
        MaterialEnums::register_enums();
        camera_test::register_core_enums();
        ps_Render::register_enums();
        EXPECT_TRUE(ps_Container::set_memory_size(ps_Container::DefaultMemorySize));
        camera.set_axes(Vector3(0, 0, 1), Vector3(0, 1, 0), Vector3(1, 0, 0), Vector3(0, 0, -20));
        ps_Render::set_camera(&camera);
    }
    ~PresetFixture() override {
        ps_Render::set_camera(nullptr);
        ps_Container::shutdown_memory();
    }
    test::LogSession log;
    cam::Camera camera;
};

inline void parse(const std::string& text, DataTree& tree) {
    DataParser parser;
    InMemStream stream(text.data(), u32(text.size()));
    EXPECT_TRUE(parser.parse(&stream, &tree)) << text;
}

// The program's variant file of the name ("Fire--default.tc"); an absolute path stays as it is.
inline std::string variant_path(const std::string& file) {
    if (!file.empty() && file[0] == '/')
        return file;
    return std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/particles/" + file;
}

// The program's variant file ("HitSplash--mid.tc") parsed.
inline void parse_variant(const std::string& file, DataTree& tree) {
    const std::string text = test::read_file(variant_path(file));
    ASSERT_FALSE(text.empty()) << file;
    parse(text, tree);
}

// Configured as the particle manager configures a spawn, then activated and, when asked, started.
inline void configure(vfx::ParticleSystem& s, const DataTree& tree, bool start = true) {
    s.load_system_config(tree);
    s.activate();
    if (start)
        s.start();
}
inline void configure_text(vfx::ParticleSystem& s, const std::string& text, bool start = true) {
    DataTree tree;
    parse(text, tree);
    configure(s, tree, start);
}

// A live record at the position with the age, age rate 1, white, unit size and scale.
inline ps_Particle* place(vfx::ParticleSystem& s, const Vector3& position, f32 age = 0.0f) {
    ps_Particle* p = s.container().append();
    if (!p)
        return nullptr;
    *p = ps_Particle{};
    p->alive = 1;
    p->age_rate = 1.0f;
    p->age = age;
    p->position = position;
    p->size = Vector2(1, 1);
    p->scale = Vector2(1, 1);
    p->rotation_sign = 1.0f;
    for (f32& c : p->color)
        c = 1.0f;
    return p;
}

inline void describe(const DataTree::Node* node, std::string& out) {
    out += std::string("{") + node->name();
    for (const DataTree::Attribute* a : node->attributes()) {
        out += std::string(" ") + a->name() + ":" + std::to_string(a->type()) + "=";
        out += a->type() == DataTree::typeString ? a->get_string() : std::to_string(a->value_bits());
    }
    for (const DataTree::Node* child : node->children())
        describe(child, out);
    out += "}";
}
// The tree as text: nodes in order, attributes with their types and value bits.
inline std::string describe(const DataTree& tree) {
    std::string out;
    if (tree.root() >= 0)
        describe(tree.node(u32(tree.root())), out);
    return out;
}

// The values of a record in preset_ref.py's order.
inline std::vector<f32> values_of(const ps_Particle& p) {
    return {p.position.x, p.position.y, p.position.z, p.velocity.x, p.velocity.y,   p.velocity.z, p.color[0],
            p.color[1],   p.color[2],   p.color[3],   p.size.x,     p.size.y,       p.age,        p.age_rate,
            p.frame,      p.rotation,   p.scale.x,    p.scale.y,    p.rotation_sign};
}

// One variant's run by preset_ref.py: the host's place at each step, the alive count after it and the records at
// the checkpoints.
struct Run {
    std::string file;
    std::vector<Vector3> hosts;
    std::vector<Matrix4> frames; // the host's world transform at each step: its axes and place
    std::vector<u32> counts;
    std::vector<u32> checkpoints;
    std::vector<std::vector<std::vector<f32>>> records; // per checkpoint
    std::vector<std::string> events;                    // the ground events as event_line writes them
};

// A ground collision event as the runs log it: the step (from 1), the event name's hash, the owner uid and the
// system's position.
inline std::string event_line(u32 step, u32 hash, u32 uid, const Vector3& at) {
    char line[128];
    std::snprintf(line, sizeof(line), "%u %08X %u %.9g %.9g %.9g", step, hash, uid, f64(at.x), f64(at.y), f64(at.z));
    return line;
}

// The owner uid preset_ref.py's event log names (OWNER_UID).
constexpr u32 ReferenceOwnerUid = 4242;

// The parameters of a reference run: the preset's model ("hitsplash", "fire", "fireball", "cannonshotsmoke",
// "fireballshot", "breathblow", "firebreath", "cannonshothit", "footsteppuff", "cannonshotexplode", "env"), steps of dt
// and the host's path ("line:x,y,z": i times the vector at step i; "circle:r,w,h": r cos(w i), h, r sin(w i);
// "orbit:r,w,h,s": the circle, turned by s i radians about Y).
struct RunSpec {
    std::string preset = "hitsplash";
    u32 steps = 120;
    f32 dt = 1.0f / 60.0f;
    std::string path = "line:0.03,0.01,-0.02";
    std::vector<u32> checkpoints{10, 30, 60, 120};
    // Before each step named (0: before activate), the manager's ground height, then start() again (after 0).
    std::vector<std::pair<u32, f32>> restarts;
};

inline std::string spec_arguments(const RunSpec& spec) {
    char dt[32];
    std::snprintf(dt, sizeof(dt), "%.9g", f64(spec.dt));
    std::string preset = spec.preset;
    for (u32 i = 0; i < spec.restarts.size(); ++i) {
        char item[48];
        std::snprintf(item, sizeof(item), "%s%u:%.9g", i ? "," : "@", spec.restarts[i].first,
                      f64(spec.restarts[i].second));
        preset += item;
    }
    return preset + " " + std::to_string(spec.steps) + " " + dt + " " + spec.path;
}

// preset_ref.py's command of the mode with its output file: "<script> <mode> <preset> <out> <time> <steps> ...".
inline std::string reference_command(const char* mode, const RunSpec& spec, const std::string& out) {
    std::istringstream words(spec_arguments(spec));
    std::string preset, rest;
    words >> preset;
    std::getline(words, rest);
    return std::string("/usr/bin/python3 ") + TARVOS_PRESET_REF_SCRIPT + " " + mode + " " + preset + " " + out + " " +
           std::to_string(Core::Instance()->time()) + rest;
}

inline std::vector<Run> reference_runs(const RunSpec& spec, const std::vector<std::string>& files) {
    std::string points;
    for (u32 c : spec.checkpoints)
        points += (points.empty() ? "" : ",") + std::to_string(c);
    std::string command = reference_command("run", spec, "preset-ref.txt") + " " + points;
    for (const std::string& f : files)
        command += " " + variant_path(f);
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in("preset-ref.txt");
    std::vector<Run> out;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string kind;
        s >> kind;
        if (kind == "scenario") {
            out.emplace_back();
            s >> out.back().file;
        } else if (kind == "host") {
            Vector3 h, axis;
            s >> h.x >> h.y >> h.z;
            out.back().hosts.push_back(h);
            Matrix4 m;
            for (u32 i = 0; i < 3 && s >> axis.x >> axis.y >> axis.z; ++i)
                m.set_column(i, axis);
            m.set_column(3, h);
            out.back().frames.push_back(m);
        } else if (kind == "count") {
            u32 n = 0;
            while (s >> n)
                out.back().counts.push_back(n);
        } else if (kind == "checkpoint") {
            u32 n = 0;
            s >> n;
            out.back().checkpoints.push_back(n);
            out.back().records.emplace_back();
        } else if (kind == "particle") {
            std::vector<f32> v;
            f32 x = 0;
            while (s >> x)
                v.push_back(x);
            out.back().records.back().push_back(v);
        } else if (kind == "event") {
            u32 step = 0, uid = 0;
            std::string name;
            Vector3 at;
            s >> step >> name >> uid >> at.x >> at.y >> at.z;
            out.back().events.push_back(event_line(step, StringUtil::hash(name.c_str()), uid, at));
        }
    }
    return out;
}

// One step of dt with emission, the host placed (and turned) first.
inline void step_at(vfx::ParticleSystem& s, const Matrix4& host, f32 dt) {
    s.set_local_xform(host);
    s.simulate(dt, true);
}
inline void step_at(vfx::ParticleSystem& s, const Vector3& host, f32 dt) {
    Matrix4 m;
    m.set_column(3, host);
    step_at(s, m, dt);
}

// The system configured from the run's variant file at the run's first place and turn, activated and started,
// then run for the RunSpec's steps against the reference: every count and, at the checkpoints, every field within
// 1e-5.
struct EventLog {
    static std::vector<std::string>& lines() {
        static std::vector<std::string> l;
        return l;
    }
    static u32& step() {
        static u32 n = 0;
        return n;
    }
    static void listen(u32 hash, u32 uid, const Vector3& at) { lines().push_back(event_line(step(), hash, uid, at)); }
    EventLog() {
        lines().clear();
        EXPECT_TRUE(ps__Effector_GroundCollision::add_listener(&listen));
    }
    ~EventLog() { ps__Effector_GroundCollision::remove_listener(&listen); }
};

// The run description's restarts are applied as it names them; the ground events are compared line by line.
inline void expect_run(vfx::ParticleSystem& s, const RunSpec& spec, const Run& run) {
    SCOPED_TRACE(run.file);
    DataTree tree;
    parse_variant(run.file, tree);
    ASSERT_EQ(run.hosts.size(), spec.steps);
    ASSERT_EQ(run.counts.size(), spec.steps);
    ASSERT_EQ(run.frames.size(), spec.steps);
    EventLog log;
    s.set_owner_uid(ReferenceOwnerUid);
    ps_Render::set_ground_y(0.0f);
    for (const auto& r : spec.restarts)
        if (r.first == 0)
            ps_Render::set_ground_y(r.second);
    s.set_local_xform(run.frames[0]);
    configure(s, tree);
    u32 checkpoint = 0;
    for (u32 i = 0; i < spec.steps; ++i) {
        for (const auto& r : spec.restarts) {
            if (r.first == i && i > 0) {
                ps_Render::set_ground_y(r.second);
                s.set_local_xform(run.frames[i]);
                s.start();
            }
        }
        EventLog::step() = i + 1;
        step_at(s, run.frames[i], spec.dt);
        ASSERT_EQ(s.particle_count(), run.counts[i]) << "step " << i;
        if (checkpoint < run.checkpoints.size() && run.checkpoints[checkpoint] == i + 1) {
            const auto& expected = run.records[checkpoint++];
            ASSERT_EQ(expected.size(), s.particle_count());
            for (u32 k = 0; k < s.particle_count(); ++k) {
                const std::vector<f32> got = values_of(s.container()[k]);
                ASSERT_EQ(expected[k].size(), got.size());
                for (u32 v = 0; v < got.size(); ++v)
                    EXPECT_NEAR(got[v], expected[k][v], 1e-5)
                        << "step " << i + 1 << " particle " << k << " value " << v;
            }
        }
    }
    const std::vector<std::string>& got = EventLog::lines();
    ASSERT_EQ(got.size(), run.events.size());
    for (u32 i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], run.events[i]) << "event " << i;
    ps_Render::set_ground_y(0.0f);
}

// The picture numpy composes of the run's particles after spec.steps (preset_ref.py's picture mode), written to
// out_png: an additive flat cell of the colour over the background, through an orthographic camera at (x, y)
// looking along +Z, width world units over pixels.
inline bool reference_picture(const RunSpec& spec, const std::string& file, const std::string& out_png,
                              const char* cell, const char* background, u32 pixels, f32 width, f32 x, f32 y) {
    char numbers[96];
    std::snprintf(numbers, sizeof(numbers), " %u %.9g %.9g %.9g", pixels, f64(width), f64(x), f64(y));
    return test::run_command(reference_command("picture", spec, out_png) + " " + variant_path(file) + " " + cell + " " +
                             background + numbers);
}

// A configuration written for one test into the working folder: its absolute path.
inline std::string test_file(const std::string& name, const std::string& text) {
    char cwd[4096];
    EXPECT_NE(getcwd(cwd, sizeof(cwd)), nullptr);
    const std::string path = std::string(cwd) + "/" + name;
    std::ofstream(path) << text;
    return path;
}

} // namespace preset_test
