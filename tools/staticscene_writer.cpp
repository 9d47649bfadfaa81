#include "tools/staticscene_writer.h"

#include "Core/da/da_Tree.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tp25 {

namespace {

constexpr f32 DegreesToRadians = 3.14159265358979f / 180.0f;
constexpr u32 SceneUpright = 0x08, SceneLit = 0x10;

// The attributes of one block, read with the block's name in every error.
class Fields {
public:
    Fields(const DataTree::Node& node, std::string where, std::string& error)
        : _node(node), _where(std::move(where)), _error(error) {}

    bool ok() const { return _ok; }

    f32 number(const char* key, f32 fallback) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a)
            return fallback;
        if (a->type() != DataTree::typeNumber)
            return fail(key, "must be a number"), fallback;
        return a->get_number();
    }
    bool flag(const char* key) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a)
            return false;
        if (a->type() != DataTree::typeBool)
            return fail(key, "must be true or false"), false;
        return a->get_bool();
    }
    // Empty when absent (and not required).
    std::string text(const char* key, bool required) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a) {
            if (required)
                fail(key, "is required");
            return std::string();
        }
        if (a->type() != DataTree::typeString)
            return fail(key, "must be a text"), std::string();
        return a->get_string();
    }
    // n numbers from a text of numbers (a plain number too when n is 1 or spread is set).
    void vector(const char* key, f32* out, u32 n, bool spread = false) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a)
            return;
        if (a->type() == DataTree::typeNumber && (n == 1 || spread)) {
            for (u32 i = 0; i < n; ++i)
                out[i] = a->get_number();
            return;
        }
        if (a->type() != DataTree::typeString)
            return fail(key, "must be a text of numbers");
        const char* p = a->get_string();
        for (u32 i = 0; i < n; ++i) {
            char* end = nullptr;
            const f32 v = std::strtof(p, &end);
            if (end == p || !std::isfinite(v))
                return fail(key, ("must hold " + std::to_string(n) + " numbers").c_str());
            out[i] = v;
            p = end;
        }
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p != '\0')
            fail(key, ("must hold " + std::to_string(n) + " numbers").c_str());
    }
    // A whole number within [lo, hi].
    u32 whole(const char* key, u32 fallback, u32 lo, u32 hi) {
        const DataTree::Attribute* a = _node.find_attribute(key);
        if (!a)
            return fallback;
        const f32 v = a->type() == DataTree::typeNumber ? a->get_number() : -1.0f;
        if (!(v >= f32(lo) && v <= f32(hi)) || v != std::floor(v))
            return fail(key,
                        ("must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi)).c_str()),
                   fallback;
        return u32(v);
    }

    void fail(const char* key, const char* what) {
        if (_ok)
            _error = _where + ": \"" + key + "\" " + what;
        _ok = false;
    }

private:
    const DataTree::Node& _node;
    std::string _where;
    std::string& _error;
    bool _ok = true;
};

void put_vector(std::vector<u8>& out, const f32* v, u32 n) {
    for (u32 i = 0; i < n; ++i)
        put_f32(out, v[i]);
}

void put_zeros(std::vector<u8>& out, u32 n) {
    out.insert(out.end(), n, 0);
}

struct Tables {
    NameList names;
    u32 corrections = 0, objects = 0, billboards = 0, lights = 0, points = 0;
    std::vector<u8> correction_bytes, object_bytes, billboard_bytes, light_bytes, point_bytes;
};

bool color_correction(const DataTree::Node& node, Tables& t, std::string& error) {
    Fields f(node, "color_correction " + std::to_string(t.corrections), error);
    const f32 hue = f.number("hue", 0.0f), saturation = f.number("saturation", 1.0f), value = f.number("value", 1.0f);
    if (!(hue >= -32768.0f && hue <= 32767.0f))
        f.fail("hue", "must be from -32768 to 32767 degrees");
    for (const f32 v : {saturation, value})
        if (!(v >= 0.0f && v * 8192.0f <= 65535.0f))
            f.fail(v == saturation ? "saturation" : "value", "must be from 0 to 7.99");
    if (!f.ok())
        return false;
    put16(t.correction_bytes, 0);
    put16(t.correction_bytes, u16(i16(std::lround(hue))));
    put16(t.correction_bytes, u16(std::lround(saturation * 8192.0f)));
    put16(t.correction_bytes, u16(std::lround(value * 8192.0f)));
    ++t.corrections;
    return true;
}

// The axes of an order text such as "xyz" (first, second, third rotation).
bool rotation_order(const std::string& text, u8 out[3]) {
    if (text.size() != 3)
        return false;
    for (u32 i = 0; i < 3; ++i) {
        const char c = char(text[i] | 0x20);
        if (c < 'x' || c > 'z')
            return false;
        out[i] = u8(c - 'x');
    }
    return true;
}

bool object(const DataTree::Node& node, Tables& t, u32 corrections, std::string& error) {
    Fields f(node, "object " + std::to_string(t.objects), error);
    const std::string mesh = f.text("mesh", true);
    f32 position[3] = {0, 0, 0}, rotation[3] = {0, 0, 0}, scale[3] = {1, 1, 1};
    f.vector("position", position, 3);
    f.vector("rotation", rotation, 3);
    f.vector("scale", scale, 3, true);
    u8 order[3] = {0, 1, 2};
    const std::string order_text = f.text("order", false);
    if (!order_text.empty() && !rotation_order(order_text, order))
        f.fail("order", "must be three of the letters x, y, z");
    u32 flags = 0;
    flags |= f.flag("sway") ? 0x1u : 0u;
    flags |= f.flag("shadow_caster") ? 0x2u : 0u;
    flags |= f.flag("shadow_receiver") ? 0x4u : 0u;
    flags |= f.flag("quasi_trans") ? 0x8u : 0u;
    const f32 priority = f.number("priority", 0.0f), vis = f.number("vis_distance", 10000.0f);
    const f32 min_height = f.number("sway_min_height", 0.1f), amplitude = f.number("sway_amplitude", 15.0f);
    const f32 period = f.number("sway_period", 2.0f), interval = f.number("sway_interval", 5.0f);
    u32 correction = 0xFFFF;
    if (node.find_attribute("color_correction")) {
        if (corrections == 0)
            f.fail("color_correction", "names a correction, but the scene has none");
        else
            correction = f.whole("color_correction", 0xFFFF, 0, corrections - 1);
    }
    if (!f.ok())
        return false;
    std::vector<u8>& out = t.object_bytes;
    put32(out, t.names.add(mesh));
    put32(out, 0);
    put_vector(out, position, 3);
    for (f32& r : rotation)
        r *= DegreesToRadians;
    put_vector(out, rotation, 3);
    put_vector(out, scale, 3);
    out.insert(out.end(), {order[0], order[1], order[2], 0});
    put32(out, flags);
    for (const f32 v : {priority, vis, min_height, amplitude, period, interval})
        put_f32(out, v);
    put16(out, u16(correction));
    put_zeros(out, 6);
    ++t.objects;
    return true;
}

bool billboard(const DataTree::Node& node, Tables& t, std::string& error) {
    Fields f(node, "billboard " + std::to_string(t.billboards), error);
    const std::string texture = f.text("texture", true);
    f32 position[3] = {0, 0, 0}, color[4] = {255, 255, 255, 255}, uv1[2] = {0, 0}, uv2[2] = {1, 1};
    f.vector("position", position, 3);
    f.vector("color", color, 4);
    f.vector("uv1", uv1, 2);
    f.vector("uv2", uv2, 2);
    for (const f32 c : color)
        if (!(c >= 0.0f && c <= 255.0f) || c != std::floor(c))
            f.fail("color", "must hold four whole numbers from 0 to 255");
    const f32 pivot = f.number("pivot", 0.0f), width = f.number("width", 1.0f), height = f.number("height", 1.0f);
    const f32 extent_z = f.number("extent_z", 0.0f), rotation = f.number("rotation", 0.0f) * DegreesToRadians;
    const std::string blending_text = f.text("blending", false);
    u8 blending = 2;
    if (blending_text == "Opaque")
        blending = 1;
    else if (blending_text == "Additive")
        blending = 4;
    else if (!blending_text.empty() && blending_text != "Alpha")
        f.fail("blending", "must be Opaque, Alpha or Additive");
    const u32 overbright = f.whole("overbright", 1, 1, 4);
    if (overbright == 3)
        f.fail("overbright", "must be 1, 2 or 4");
    u32 flags = 0;
    flags |= f.flag("rotated_uv") ? 0x01u : 0u;
    flags |= f.flag("upright") ? 0x02u : 0u;
    flags |= f.flag("waving") ? 0x04u : 0u;
    flags |= f.flag("lit") ? 0x08u : 0u;
    flags |= f.flag("heading_locked") ? 0x10u : 0u;
    const f32 period = f.number("waving_period", 2.0f), magnitude = f.number("waving_magnitude", 0.1f);
    const f32 priority = f.number("priority", 0.0f);
    if (!f.ok())
        return false;
    std::vector<u8>& out = t.billboard_bytes;
    put_vector(out, position, 3);
    for (const f32 v : {pivot, width, height, extent_z, rotation})
        put_f32(out, v);
    put32(out, 0);
    put32(out, t.names.add(texture));
    for (const f32 c : color)
        out.push_back(u8(c));
    out.insert(out.end(), {blending, u8(overbright), 0, 0});
    put_vector(out, uv1, 2);
    put_vector(out, uv2, 2);
    put_f32(out, period);
    put_f32(out, magnitude);
    put32(out, flags);
    put_f32(out, priority);
    ++t.billboards;
    return true;
}

bool light(const DataTree::Node& node, Tables& t, std::string& error) {
    Fields f(node, "light " + std::to_string(t.lights), error);
    const std::string type = f.text("type", true);
    u32 kind = 0;
    if (type == "distant")
        kind = 1;
    else if (type == "point")
        kind = 2;
    else if (f.ok())
        f.fail("type", "must be distant or point");
    f32 color[4] = {1, 1, 1, 1}, position[3] = {0, 0, 0}, direction[3] = {0, -1, 0};
    f.vector("color", color, 4);
    f.vector("position", position, 3);
    f.vector("direction", direction, 3);
    const f32 range = f.number("range", 10000.0f);
    if (!f.ok())
        return false;
    put32(t.light_bytes, kind);
    put_vector(t.light_bytes, color, 4);
    put_f32(t.light_bytes, range);
    put_vector(t.light_bytes, position, 3);
    put_vector(t.light_bytes, direction, 3);
    ++t.lights;
    return true;
}

bool light_point(const DataTree::Node& node, Tables& t, std::string& error) {
    Fields f(node, "light_point " + std::to_string(t.points), error);
    f32 position[3] = {0, 0, 0}, bytes[4] = {0, 0, 0, 0};
    f.vector("position", position, 3);
    f.vector("bytes", bytes, 4);
    for (const f32 b : bytes)
        if (!(b >= 0.0f && b <= 255.0f) || b != std::floor(b))
            f.fail("bytes", "must hold four whole numbers from 0 to 255");
    if (!f.ok())
        return false;
    put_vector(t.point_bytes, position, 3);
    for (const f32 b : bytes)
        t.point_bytes.push_back(u8(b));
    ++t.points;
    return true;
}

bool write_file(const SourceFile& source, std::vector<u8>& payload, std::string& error) {
    const std::string text(source.bytes.begin(), source.bytes.end());
    if (!staticscene_payload(text, payload, error)) {
        error = source.path + ": " + error;
        return false;
    }
    return true;
}

} // namespace

bool staticscene_payload(const std::string& description, std::vector<u8>& payload, std::string& error) {
    DataTree tree;
    if (!tc_source::parse(description, tree, error))
        return false;
    const DataTree::Node* block = tc_source::block(tree, "StaticScene2", error);
    if (!block)
        return false;
    Fields scene(*block, "StaticScene2", error);
    const u32 flags = (scene.flag("upright") ? SceneUpright : 0u) | (scene.flag("lit") ? SceneLit : 0u);
    const f32 cull_radius = scene.number("cull_radius", 500.0f);
    f32 ambient[3] = {0.25f, 0.25f, 0.25f};
    scene.vector("ambient", ambient, 3, true);
    if (!scene.ok())
        return false;

    u32 corrections = 0;
    for (const DataTree::Node* child : block->children())
        corrections += std::strcmp(child->name(), "color_correction") == 0 ? 1u : 0u;
    Tables t;
    f32 fog_color1[3] = {1, 1, 1}, fog_color2[3] = {1, 1, 1}, fog_range[2] = {0, 0};
    u32 fogs = 0;
    for (const DataTree::Node* child : block->children()) {
        const char* kind = child->name();
        bool ok = true;
        if (std::strcmp(kind, "color_correction") == 0) {
            ok = color_correction(*child, t, error);
        } else if (std::strcmp(kind, "object") == 0) {
            ok = object(*child, t, corrections, error);
        } else if (std::strcmp(kind, "billboard") == 0) {
            ok = billboard(*child, t, error);
        } else if (std::strcmp(kind, "light") == 0) {
            ok = light(*child, t, error);
        } else if (std::strcmp(kind, "light_point") == 0) {
            ok = light_point(*child, t, error);
        } else if (std::strcmp(kind, "fog") == 0 && fogs++ == 0) {
            Fields f(*child, "fog", error);
            fog_range[0] = f.number("min", 0.0f);
            fog_range[1] = f.number("max", 0.0f);
            f.vector("color1", fog_color1, 3);
            f.vector("color2", fog_color2, 3);
            ok = f.ok();
        } else {
            error = std::string("StaticScene2: unknown or repeated block \"") + kind + "\"";
            ok = false;
        }
        if (!ok)
            return false;
    }
    if (t.names.count() > 65535) {
        error = "StaticScene2: more than 65535 names";
        return false;
    }

    payload.clear();
    t.names.write(payload);
    put32(payload, flags);
    put_f32(payload, cull_radius);
    put32(payload, t.corrections);
    payload.insert(payload.end(), t.correction_bytes.begin(), t.correction_bytes.end());
    put32(payload, t.objects);
    payload.insert(payload.end(), t.object_bytes.begin(), t.object_bytes.end());
    put32(payload, t.billboards);
    payload.insert(payload.end(), t.billboard_bytes.begin(), t.billboard_bytes.end());
    put_vector(payload, ambient, 3);
    put32(payload, t.lights);
    payload.insert(payload.end(), t.light_bytes.begin(), t.light_bytes.end());
    put_vector(payload, fog_color1, 3);
    put_vector(payload, fog_color2, 3);
    put_vector(payload, fog_range, 2);
    put32(payload, t.points);
    payload.insert(payload.end(), t.point_bytes.begin(), t.point_bytes.end());
    return true;
}

void register_staticscene_writer() {
    register_file_writer("StaticScene2", 22, write_file);
}

} // namespace tp25
