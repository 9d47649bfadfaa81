#include "Engine/Particles/ps_Effectors.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/math/Math.h"
#include "Engine/Particles/ps_Reflection.h"

#include <cstddef>
#include <cstring>

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

struct Tables {
    AttributeTable envelope2{"ps__Envelope_2pt", "ps__Envelope_2pt", &ps_create_zero_filled<ps__Envelope_2pt>};
    AttributeTable envelope3{"ps__Envelope_3pt", "ps__Envelope_3pt", &ps_create_zero_filled<ps__Envelope_3pt>};
    AttributeTable color2{"ps__ColorEnvelope2pt", "Visualization.Effect.Effector_ColorEnvelope2pt",
                          &ps_create_zero_filled<ps__ColorEnvelope2pt>};
    AttributeTable color3{"ps__ColorEnvelope3pt", "Visualization.Effect.Effector_ColorEnvelope3pt",
                          &ps_create_zero_filled<ps__ColorEnvelope3pt>};
    AttributeTable color4{"ps__ColorEnvelope4pt", "Visualization.Effect.Effector_ColorEnvelope4pt",
                          &ps_create_zero_filled<ps__ColorEnvelope4pt>};
    AttributeTable near_plane{"near_plane", "near_plane", &ps_create_zero_filled<ps__Effector_ColorByDepth::NearPlane>};
    AttributeTable far_plane{"far_plane", "far_plane", &ps_create_zero_filled<ps__Effector_ColorByDepth::FarPlane>};
    AttributeTable by_depth{"ps__Effector_ColorByDepth", "Visualization.Effect.Effector_ColorByDepth",
                            &ps_create_zero_filled<ps__Effector_ColorByDepth>};
    AttributeTable attraction{"ps__Effector_AttractionA", "Visualization.Effect.Effector_AttractionA",
                              &ps_create_zero_filled<ps__Effector_AttractionA>};

    static void add_plane(AttributeTable& t, f32 offset, u32 color, f32 alpha) {
        using P = ps__Effector_ColorByDepth::Plane;
        t.add_float("offset", offsetof(P, offset), offset);
        t.add_color("color", offsetof(P, color), color);
        t.add_float("alpha", offsetof(P, alpha), alpha);
        t.finish();
    }

    Tables() {
        using E2 = ps__Envelope_2pt;
        envelope2.add_float("duration", offsetof(E2, duration), 2.0f, "", "in seconds");
        envelope2.add_float("initial_value", offsetof(E2, initial_value), 1.0f);
        envelope2.add_float("final_value", offsetof(E2, final_value), 0.0f);
        envelope2.finish();
        using E3 = ps__Envelope_3pt;
        envelope3.add_float("duration", offsetof(E3, duration), 2.0f, "", "full duration, seconds");
        envelope3.add_float("fadeout_duration", offsetof(E3, fadeout_duration), 0.5f, "", "fade-out duration, seconds");
        envelope3.add_float("initial_value", offsetof(E3, initial_value), 1.0f);
        envelope3.add_float("peak_value", offsetof(E3, peak_value), 1.0f);
        envelope3.add_float("final_value", offsetof(E3, final_value), 0.0f);
        envelope3.finish();
        using C2 = ps__ColorEnvelope2pt;
        color2.add_float("duration", offsetof(C2, duration), 2.0f, "", "in seconds");
        color2.add_color("initial_color", offsetof(C2, initial_color), 0xFFFFFFFFu);
        color2.add_color("final_color", offsetof(C2, final_color), 0xFF000000u);
        color2.finish();
        using C3 = ps__ColorEnvelope3pt;
        color3.add_float("duration", offsetof(C3, duration), 2.0f, "", "full duration, seconds");
        color3.add_float("fadeout_duration", offsetof(C3, fadeout_duration), 0.5f, "", "fade-out duration, seconds");
        color3.add_color("initial_color", offsetof(C3, initial_color), 0xFF000000u);
        color3.add_color("peak_color", offsetof(C3, peak_color), 0xFFFFFFFFu);
        color3.add_color("final_color", offsetof(C3, final_color), 0xFF000000u);
        color3.finish();
        using C4 = ps__ColorEnvelope4pt;
        color4.add_float("duration", offsetof(C4, duration), 2.0f, "", "full duration, seconds");
        color4.add_float("fadein_duration", offsetof(C4, fadein_duration), 0.5f, "", "fade-in duration, seconds");
        color4.add_float("fadeout_duration", offsetof(C4, fadeout_duration), 0.5f, "", "fade-out duration, seconds");
        color4.add_color("initial_color", offsetof(C4, initial_color), 0xFF000000u);
        color4.add_color("peak1_color", offsetof(C4, peak1_color), 0xFFFFFFFFu);
        color4.add_color("peak2_color", offsetof(C4, peak2_color), 0xFFFFFFFFu);
        color4.add_color("final_color", offsetof(C4, final_color), 0xFF000000u);
        color4.finish();
        using D = ps__Effector_ColorByDepth;
        by_depth.add_struct(offsetof(D, near_plane), &near_plane);
        by_depth.add_struct(offsetof(D, far_plane), &far_plane);
        add_plane(near_plane, -1.0f, 0xFFFFFFFFu, 1.0f);
        add_plane(far_plane, 1.0f, 0xFF000000u, 0.0f);
        by_depth.finish();
        attraction.add_float("acceleration_k", offsetof(ps__Effector_AttractionA, acceleration_k), 1.0f);
        attraction.finish();
    }
};

#pragma GCC diagnostic pop

Tables& tables() {
    static Tables t;
    return t;
}

void channels(u32 argb, f32* out) {
    out[0] = f32(argb >> 16 & 0xFFu) / 255.0f;
    out[1] = f32(argb >> 8 & 0xFFu) / 255.0f;
    out[2] = f32(argb & 0xFFu) / 255.0f;
}

// a / b, 0 when b is not above 1e-6 (the value is then never evaluated on that segment).
f32 slope(f32 a, f32 b) {
    return b > Mathf::Epsilon ? a / b : 0.0f;
}

struct Listeners {
    ps__Effector_GroundCollision::Listener list[ps__Effector_GroundCollision::MaxListeners] = {};
    u32 count = 0;
};

Listeners& listeners() {
    static Listeners l;
    return l;
}

} // namespace

// ---- tables ----

const AttributeTable& ps__Envelope_2pt::attribute_table() {
    return tables().envelope2;
}
const AttributeTable& ps__Envelope_3pt::attribute_table() {
    return tables().envelope3;
}
const AttributeTable& ps__ColorEnvelope2pt::attribute_table() {
    return tables().color2;
}
const AttributeTable& ps__ColorEnvelope3pt::attribute_table() {
    return tables().color3;
}
const AttributeTable& ps__ColorEnvelope4pt::attribute_table() {
    return tables().color4;
}
const AttributeTable& ps__Effector_ColorByDepth::NearPlane::attribute_table() {
    return tables().near_plane;
}
const AttributeTable& ps__Effector_ColorByDepth::FarPlane::attribute_table() {
    return tables().far_plane;
}
const AttributeTable& ps__Effector_ColorByDepth::attribute_table() {
    return tables().by_depth;
}
const AttributeTable& ps__Effector_AttractionA::attribute_table() {
    return tables().attraction;
}

void ps_register_effector_tables() {
    const Tables& t = tables();
    const AttributeTable* const list[] = {&t.envelope2, &t.envelope3,  &t.color2,    &t.color3,    &t.color4,
                                          &t.by_depth,  &t.near_plane, &t.far_plane, &t.attraction};
    Serializable::register_tables(list, u32(sizeof(list) / sizeof(list[0])));
}

// ---- derived values ----

void ps_Envelope2pt::derive(const ps__Envelope_2pt& e, f32 factor) {
    initial = e.initial_value * factor;
    final = e.final_value * factor;
    duration = e.duration;
    slope = ::slope(final - initial, duration);
}

void ps_Envelope3pt::derive(const ps__Envelope_3pt& e, f32 factor) {
    initial = e.initial_value * factor;
    peak = e.peak_value * factor;
    final = e.final_value * factor;
    duration = e.duration;
    peak_time = e.duration - e.fadeout_duration;
    rise = slope(peak - initial, peak_time);
    fall = slope(final - peak, e.fadeout_duration);
}

void ps_RotationEnvelope2pt::derive() {
    env.derive(record, Mathf::DegToRad);
}

void ps_RotationEnvelope3pt::derive() {
    env.derive(record, Mathf::DegToRad);
}

void ps_ColorEnvelope2pt::derive() {
    f32 final[3];
    channels(record.initial_color, initial);
    channels(record.final_color, final);
    for (u32 i = 0; i < 3; ++i)
        delta[i] = final[i] - initial[i];
    inverse_duration = record.duration > Mathf::Epsilon ? 1.0f / record.duration : 1e30f;
}

void ps_ColorEnvelope3pt::derive() {
    f32 final[3];
    channels(record.initial_color, initial);
    channels(record.peak_color, peak);
    channels(record.final_color, final);
    peak_time = record.duration - record.fadeout_duration;
    for (u32 i = 0; i < 3; ++i) {
        rise[i] = slope(peak[i] - initial[i], peak_time);
        fall[i] = slope(final[i] - peak[i], record.fadeout_duration);
    }
}

void ps_ColorEnvelope4pt::derive() {
    f32 final[3];
    channels(record.initial_color, initial);
    channels(record.peak1_color, peak1);
    channels(record.peak2_color, peak2);
    channels(record.final_color, final);
    fadein = record.fadein_duration;
    fadeout_start = record.duration - record.fadeout_duration;
    for (u32 i = 0; i < 3; ++i) {
        rise[i] = slope(peak1[i] - initial[i], fadein);
        middle[i] = slope(peak2[i] - peak1[i], fadeout_start - fadein);
        fall[i] = slope(final[i] - peak2[i], record.fadeout_duration);
    }
}

void ps_ColorByDepth::derive() {
    near_depth = record.near_plane.offset;
    far_depth = record.far_plane.offset;
    const f32 range = far_depth - near_depth;
    inverse_range = range != 0.0f ? 1.0f / range : 0.0f;
    f32 n[3], f[3];
    channels(record.near_plane.color, n);
    channels(record.far_plane.color, f);
    for (u32 i = 0; i < 3; ++i) {
        near_factor[i] = n[i];
        far_delta[i] = f[i] - n[i];
    }
    near_factor[3] = record.near_plane.alpha;
    far_delta[3] = record.far_plane.alpha - record.near_plane.alpha;
}

// ---- ground collision ----

namespace {

// The node's attribute of the name when it holds a value of the type; an attribute of another type is reported by
// its getter's assertion and gives null.
const DataTree::Attribute* typed(const DataTree::Node& node, const char* name, i32 type) {
    const DataTree::Attribute* a = node.find_attribute(name);
    if (!a)
        return nullptr;
    const i32 t = a->type();
    if (type == DataTree::typeNumber ? t == DataTree::typeNumber || t == DataTree::typeBinaryFloat : t == type)
        return a;
    if (type == DataTree::typeNumber)
        (void)a->get_number();
    else if (type == DataTree::typeBool)
        (void)a->get_bool();
    else
        (void)a->get_string();
    return nullptr;
}

} // namespace

void ps__Effector_GroundCollision::load_config(const DataTree& tree) {
    const DataTree::Node* node = tree.get_node("/particle_system/ground_collision_effector");
    if (!node)
        return;
    if (const DataTree::Attribute* a = typed(*node, "ground_y", DataTree::typeNumber))
        ground_y = a->get_number();
    if (const DataTree::Attribute* a = typed(*node, "restitution", DataTree::typeNumber))
        restitution = a->get_number();
    if (const DataTree::Attribute* a = typed(*node, "kill_particle", DataTree::typeBool))
        kill_particle = a->get_bool();
    if (const DataTree::Attribute* a = typed(*node, "collision_event", DataTree::typeString))
        collision_event.assign(a->get_string());
}

void ps__Effector_GroundCollision::save_config(DataTree& tree) const {
    const i32 parent = tree.get_node_id("/particle_system");
    if (parent < 0)
        return;
    const i32 id = tree.add_node(u32(parent), "ground_collision_effector");
    if (id < 0)
        return;
    DataTree::Attribute* ground = tree.add_attribute(u32(id), "ground_y");
    DataTree::Attribute* bounce = tree.add_attribute(u32(id), "restitution");
    DataTree::Attribute* kill = tree.add_attribute(u32(id), "kill_particle");
    DataTree::Attribute* event = tree.add_attribute(u32(id), "collision_event");
    if (ground)
        ground->set_number(ground_y);
    if (bounce)
        bounce->set_number(restitution);
    if (kill)
        kill->set_bool(kill_particle);
    if (event)
        event->set_string(&tree, collision_event.text());
}

bool ps__Effector_GroundCollision::add_listener(Listener listener) {
    Listeners& l = listeners();
    if (!listener || l.count == MaxListeners)
        return false;
    for (u32 i = 0; i < l.count; ++i)
        if (l.list[i] == listener)
            return false;
    l.list[l.count++] = listener;
    return true;
}

void ps__Effector_GroundCollision::remove_listener(Listener listener) {
    Listeners& l = listeners();
    for (u32 i = 0; i < l.count; ++i) {
        if (l.list[i] == listener) {
            l.list[i] = l.list[--l.count];
            return;
        }
    }
}

void ps__Effector_GroundCollision::fire(u32 event_hash, u32 system_value, const Vector3& system_position) {
    const Listeners& l = listeners();
    for (u32 i = 0; i < l.count; ++i)
        l.list[i](event_hash, system_value, system_position);
}
