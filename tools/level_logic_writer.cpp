#include "tools/level_logic_writer.h"

#include "Core/io/io_MemStream.h"
#include "Core/math/Curve.h"
#include "Core/str/StringUtil.h"
#include "tools/package_builder.h"
#include "tools/tc_source.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace tp25 {

namespace {

constexpr u32 NoString = 0xFFFFFFFFu;
constexpr u32 MaxTriggerVars = 8;

const char* const Actions[] = {"None",         "GameEvent",   "GameVarInc",  "GameVarDec",    "GameVarSet",
                               "GameVarClear", "ActorEvent0", "ActorSetTag", "ActorClearTag", "Script"};

std::string where(const DataTree::Node& block, u32 index) {
    return std::string(block.name()) + " [" + std::to_string(index) + "]: ";
}

// A text attribute; absent leaves found false.
bool text_of(const DataTree::Node& block, const char* key, const std::string& at, std::string& value, bool& found,
             std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    found = a != nullptr;
    if (!a)
        return true;
    if (a->type() != DataTree::typeString) {
        error = at + "\"" + key + "\" must be a text";
        return false;
    }
    value = a->get_string();
    return true;
}

// The index of an optional string, NoString when absent.
bool string_index(const DataTree::Node& block, const char* key, const std::string& at, NameList& names, u32& index,
                  std::string& error) {
    std::string text;
    bool found = false;
    if (!text_of(block, key, at, text, found, error))
        return false;
    index = found ? names.add(text) : NoString;
    return true;
}

// A whole number from lo to hi, as a number or a text; fallback when absent.
bool whole_of(const DataTree::Node& block, const char* key, const std::string& at, long long lo, long long hi,
              long long fallback, long long& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    value = fallback;
    if (!a)
        return true;
    bool ok = false;
    if (a->type() == DataTree::typeString) {
        const char* text = a->get_string();
        char* end = nullptr;
        errno = 0;
        value = std::strtoll(text, &end, 0);
        ok = *text && !*end && !errno;
    } else if (a->type() == DataTree::typeNumber) {
        const f32 number = a->get_number();
        ok = std::fabs(number) <= 16777216.0f && number == std::trunc(number);
        value = ok ? (long long)number : 0;
    }
    if (!ok || value < lo || value > hi) {
        error = at + "\"" + key + "\" must be a whole number from " + std::to_string(lo) + " to " + std::to_string(hi);
        return false;
    }
    return true;
}

bool u32_of(const DataTree::Node& block, const char* key, const std::string& at, u32& value, std::string& error) {
    long long v = 0;
    if (!whole_of(block, key, at, 0, 0xFFFFFFFFll, 0, v, error))
        return false;
    value = u32(v);
    return true;
}

bool i32_of(const DataTree::Node& block, const char* key, const std::string& at, i32& value, std::string& error) {
    long long v = 0;
    if (!whole_of(block, key, at, -2147483648ll, 2147483647ll, 0, v, error))
        return false;
    value = i32(v);
    return true;
}

bool flag_of(const DataTree::Node& block, const char* key, const std::string& at, bool& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    value = false;
    if (!a)
        return true;
    if (a->type() != DataTree::typeBool) {
        error = at + "\"" + key + "\" must be true or false";
        return false;
    }
    value = a->get_bool();
    return true;
}

// A number; fallback (0) when absent.
bool float_of(const DataTree::Node& block, const char* key, const std::string& at, f32& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    value = 0.0f;
    if (!a)
        return true;
    if (a->type() != DataTree::typeNumber) {
        error = at + "\"" + key + "\" must be a number";
        return false;
    }
    value = a->get_number();
    return true;
}

// A text of n numbers (any count when n is 0); out keeps its values when the key is absent.
bool numbers_of(const DataTree::Node& block, const char* key, u32 n, const std::string& at, std::vector<f32>& out,
                std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    if (!a)
        return true;
    bool ok = a->type() == DataTree::typeString;
    std::vector<f32> values;
    if (ok) {
        std::istringstream fields(a->get_string());
        f32 v = 0.0f;
        while (fields >> v)
            values.push_back(v);
        ok = fields.eof() && (n == 0 || values.size() == n);
    }
    if (!ok) {
        error = at + "\"" + key + "\" must be a text of " + (n ? std::to_string(n) : std::string("3 x k")) + " numbers";
        return false;
    }
    out = values;
    return true;
}

bool action_of(const DataTree::Node& block, const char* key, const std::string& at, u32& value, std::string& error) {
    const DataTree::Attribute* a = block.find_attribute(key);
    value = 0;
    if (!a)
        return true;
    if (a->type() == DataTree::typeString)
        for (u32 i = 0; i < sizeof(Actions) / sizeof(Actions[0]); ++i)
            if (std::strcmp(a->get_string(), Actions[i]) == 0) {
                value = i;
                return true;
            }
    error = at + "\"" + key +
            "\" must be an action name (None, GameEvent, GameVarInc, GameVarDec, GameVarSet, "
            "GameVarClear, ActorEvent0, ActorSetTag, ActorClearTag, Script)";
    return false;
}

void put_numbers(std::vector<u8>& out, const std::vector<f32>& values) {
    for (f32 v : values)
        put_f32(out, v);
}

// The variables of a trigger or marker, each 12 bytes: name, type code, value.
bool vars_of(const DataTree::Node& block, const std::string& at, NameList& names, std::vector<u8>& out, u32& count,
             std::string& error) {
    count = 0;
    for (const DataTree::Node* var : block.children()) {
        if (std::strcmp(var->name(), "var") != 0) {
            error = at + "unknown block \"" + var->name() + "\" (var)";
            return false;
        }
        const std::string vat = at + "var [" + std::to_string(count) + "]: ";
        std::string name;
        bool found = false;
        if (!text_of(*var, "name", vat, name, found, error))
            return false;
        if (!found) {
            error = vat + "\"name\" is required";
            return false;
        }
        u32 type = 0, bits = 0;
        if (var->find_attribute("int")) {
            i32 v = 0;
            if (!i32_of(*var, "int", vat, v, error))
                return false;
            type = 1, bits = u32(v);
        } else if (const DataTree::Attribute* f = var->find_attribute("float")) {
            if (f->type() != DataTree::typeNumber) {
                error = vat + "\"float\" must be a number";
                return false;
            }
            type = 2, bits = std::bit_cast<u32>(f->get_number());
        } else if (var->find_attribute("bool")) {
            bool v = false;
            if (!flag_of(*var, "bool", vat, v, error))
                return false;
            type = 3, bits = v ? 1u : 0u;
        } else if (var->find_attribute("string")) {
            type = 4;
        } else {
            error = vat + "one of \"int\", \"float\", \"bool\" or \"string\" is required";
            return false;
        }
        put32(out, names.add(name));
        put32(out, type);
        if (type == 4 && !string_index(*var, "string", vat, names, bits, error))
            return false;
        put32(out, bits);
        ++count;
    }
    return true;
}

// The curve stream of one linear part through the points, written by the part's own writer.
bool put_linear_curve(std::vector<u8>& out, const std::vector<f32>& points, const std::string& at, std::string& error) {
    const u32 n = u32(points.size() / 3);
    f32 lo[3] = {points[0], points[1], points[2]}, hi[3] = {points[0], points[1], points[2]};
    for (u32 i = 1; i < n; ++i)
        for (u32 k = 0; k < 3; ++k) {
            lo[k] = points[3 * i + k] < lo[k] ? points[3 * i + k] : lo[k];
            hi[k] = points[3 * i + k] > hi[k] ? points[3 * i + k] : hi[k];
        }
    const f32 centre[3] = {(lo[0] + hi[0]) * 0.5f, (lo[1] + hi[1]) * 0.5f, (lo[2] + hi[2]) * 0.5f};
    f32 radius_sq = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        const f32 dx = points[3 * i] - centre[0], dy = points[3 * i + 1] - centre[1],
                  dz = points[3 * i + 2] - centre[2];
        const f32 d = dx * dx + dy * dy + dz * dz;
        radius_sq = d > radius_sq ? d : radius_sq;
    }
    std::vector<u8> stream;
    put32(stream, Curve::Signature);
    put32(stream, 1);
    put32(stream, 0);
    put32(stream, Curve::tagLinear);
    put_f32(stream, centre[0]);
    put_f32(stream, centre[1]);
    put_f32(stream, centre[2]);
    put_f32(stream, std::sqrt(radius_sq));
    put32(stream, n);
    f32 distance = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        if (i > 0) {
            const f32 dx = points[3 * i] - points[3 * i - 3], dy = points[3 * i + 1] - points[3 * i - 2],
                      dz = points[3 * i + 2] - points[3 * i - 1];
            distance += std::sqrt(dx * dx + dy * dy + dz * dz);
        }
        put_f32(stream, points[3 * i]);
        put_f32(stream, points[3 * i + 1]);
        put_f32(stream, points[3 * i + 2]);
        put_f32(stream, distance);
    }
    // Read back and written again by the curve's parts, so that only a curve the engine reads is stored.
    Curve curve;
    InMemStream in(stream.data(), u32(stream.size()));
    if (!curve.read(&in) || curve.part_count() != 1) {
        error = at + "the curve through the points does not read back";
        return false;
    }
    std::vector<u8> written(8 + 4 + curve.entry(0).part->stream_size());
    OutMemStream o(written.data(), u32(written.size()));
    const bool ok = o.write_uint32(Curve::Signature) == 4 && o.write_uint32(curve.part_count()) == 4 &&
                    o.write_uint32(curve.entry(0).user_value) == 4 && curve.entry(0).part->write(o) &&
                    o.position() == written.size();
    if (!ok) {
        error = at + "the curve could not be written";
        return false;
    }
    out.insert(out.end(), written.begin(), written.end());
    return true;
}

bool parse_block(const std::vector<u8>& source, const char* name, DataTree& tree, const DataTree::Node*& block,
                 std::string& error) {
    if (!tc_source::parse(std::string(source.begin(), source.end()), tree, error))
        return false;
    block = tc_source::block(tree, name, error);
    return block != nullptr;
}

} // namespace

bool trigger_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    DataTree tree;
    const DataTree::Node* set = nullptr;
    if (!parse_block(source, "TriggerSet2", tree, set, error))
        return false;
    NameList names;
    std::vector<u8> entries;
    u32 count = 0;
    for (const DataTree::Node* t : set->children()) {
        if (std::strcmp(t->name(), "trigger") != 0) {
            error = std::string("unknown block \"") + t->name() + "\" (trigger)";
            return false;
        }
        const std::string at = where(*t, count);
        std::vector<f32> position = {0, 0, 0}, scale = {1, 1, 1}, orientation = {0, 0, 0, 1};
        u32 name = 0, enter_string = 0, leave_string = 0, target = 0, shape = 0, enter = 0, leave = 0, tags = 0;
        i32 enter_value = 0, leave_value = 0;
        bool reactivate = false, on_spawn = false;
        std::string shape_text;
        bool has_shape = false;
        const bool read =
            string_index(*t, "name", at, names, name, error) && numbers_of(*t, "position", 3, at, position, error) &&
            numbers_of(*t, "scale", 3, at, scale, error) && numbers_of(*t, "orientation", 4, at, orientation, error) &&
            i32_of(*t, "enter_value", at, enter_value, error) &&
            string_index(*t, "enter_string", at, names, enter_string, error) &&
            i32_of(*t, "leave_value", at, leave_value, error) &&
            string_index(*t, "leave_string", at, names, leave_string, error) &&
            text_of(*t, "shape", at, shape_text, has_shape, error) && action_of(*t, "enter", at, enter, error) &&
            action_of(*t, "leave", at, leave, error) && flag_of(*t, "auto_reactivate", at, reactivate, error) &&
            flag_of(*t, "activate_on_spawn", at, on_spawn, error) && u32_of(*t, "actor_tags", at, tags, error) &&
            string_index(*t, "target", at, names, target, error);
        if (!read)
            return false;
        if (has_shape && shape_text != "Sphere" && shape_text != "Box") {
            error = at + "\"shape\" must be Sphere or Box";
            return false;
        }
        shape = shape_text == "Box" ? 1 : 0;
        std::vector<u8> vars;
        u32 var_count = 0;
        if (!vars_of(*t, at, names, vars, var_count, error))
            return false;
        if (var_count > MaxTriggerVars) {
            error = at + std::to_string(var_count) + " variables, but a trigger holds at most 8";
            return false;
        }
        vars.resize(MaxTriggerVars * 12, 0);
        put32(entries, name);
        put_numbers(entries, position);
        put_numbers(entries, scale);
        put_numbers(entries, orientation);
        put32(entries, u32(enter_value));
        put32(entries, enter_string);
        put32(entries, u32(leave_value));
        put32(entries, leave_string);
        put32(entries, shape);
        put32(entries, enter);
        put32(entries, leave);
        put32(entries, (reactivate ? 1u : 0u) | (on_spawn ? 2u : 0u));
        put32(entries, tags);
        put32(entries, target);
        put32(entries, var_count);
        entries.insert(entries.end(), vars.begin(), vars.end());
        ++count;
    }
    payload.clear();
    names.write(payload);
    put32(payload, count);
    payload.insert(payload.end(), entries.begin(), entries.end());
    return true;
}

bool marker_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    DataTree tree;
    const DataTree::Node* set = nullptr;
    if (!parse_block(source, "MarkerSet2", tree, set, error))
        return false;
    NameList names;
    std::vector<u8> markers;
    u32 count = 0;
    for (const DataTree::Node* m : set->children()) {
        if (std::strcmp(m->name(), "marker") != 0) {
            error = std::string("unknown block \"") + m->name() + "\" (marker)";
            return false;
        }
        const std::string at = where(*m, count);
        std::vector<f32> position = {0, 0, 0}, orientation = {0, 0, 0, 1}, extent = {0, 0, 0};
        u32 name = 0, id = 0, group = 0;
        const bool read =
            string_index(*m, "name", at, names, name, error) && u32_of(*m, "id", at, id, error) &&
            string_index(*m, "group", at, names, group, error) && numbers_of(*m, "position", 3, at, position, error) &&
            numbers_of(*m, "orientation", 4, at, orientation, error) && numbers_of(*m, "extent", 3, at, extent, error);
        if (!read)
            return false;
        std::vector<u8> vars;
        u32 var_count = 0;
        if (!vars_of(*m, at, names, vars, var_count, error))
            return false;
        put32(markers, name);
        put32(markers, id);
        put32(markers, group);
        put_numbers(markers, position);
        put_numbers(markers, orientation);
        put_numbers(markers, extent);
        put32(markers, var_count);
        markers.insert(markers.end(), vars.begin(), vars.end());
        ++count;
    }
    payload.clear();
    names.write(payload);
    put32(payload, count);
    payload.insert(payload.end(), markers.begin(), markers.end());
    return true;
}

bool graph_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    DataTree tree;
    const DataTree::Node* set = nullptr;
    if (!parse_block(source, "GraphSet2", tree, set, error))
        return false;
    std::vector<std::string> graph_names;
    std::vector<u8> graphs;
    for (const DataTree::Node* g : set->children()) {
        const u32 index = u32(graph_names.size());
        if (std::strcmp(g->name(), "graph") != 0) {
            error = std::string("unknown block \"") + g->name() + "\" (graph)";
            return false;
        }
        const std::string at = where(*g, index);
        std::string name;
        bool found = false;
        u32 id = 0, nodes = 0;
        if (!text_of(*g, "name", at, name, found, error) || !u32_of(*g, "id", at, id, error))
            return false;
        if (!found) {
            error = at + "\"name\" is required";
            return false;
        }
        graph_names.push_back(name);
        std::vector<std::string> labels;
        for (const DataTree::Attribute* a : g->attributes())
            if (std::strcmp(a->name(), "label") == 0) {
                if (a->type() != DataTree::typeString) {
                    error = at + "\"label\" must be a text";
                    return false;
                }
                labels.push_back(a->get_string());
            }
        std::vector<u8> curves;
        std::vector<u32> ends;
        for (const DataTree::Node* e : g->children()) {
            const std::string eat = at + "edge [" + std::to_string(ends.size() / 2) + "]: ";
            if (std::strcmp(e->name(), "edge") != 0) {
                error = at + "unknown block \"" + e->name() + "\" (edge)";
                return false;
            }
            u32 from = 0, to = 0;
            std::vector<f32> points;
            if (!u32_of(*e, "from", eat, from, error) || !u32_of(*e, "to", eat, to, error) ||
                !numbers_of(*e, "points", 0, eat, points, error))
                return false;
            if (points.size() < 6 || points.size() % 3 != 0) {
                error = eat + "\"points\" must hold at least two points of three numbers";
                return false;
            }
            if (!put_linear_curve(curves, points, eat, error))
                return false;
            ends.push_back(from);
            ends.push_back(to);
            nodes = std::max(nodes, std::max(from, to) + 1);
        }
        if (g->find_attribute("nodes")) {
            u32 given = 0;
            if (!u32_of(*g, "nodes", at, given, error))
                return false;
            if (given < nodes) {
                error = at + "\"nodes\" is " + std::to_string(given) + ", but an edge names node " +
                        std::to_string(nodes - 1);
                return false;
            }
            nodes = given;
        }
        const u32 edges = u32(ends.size() / 2);
        put32(graphs, index);
        put32(graphs, id);
        put_names(graphs, labels);
        put32(graphs, edges);
        graphs.insert(graphs.end(), curves.begin(), curves.end());
        put32(graphs, edges);
        for (u32 v : ends)
            put32(graphs, v);
        put32(graphs, nodes);
        // The edges whose end (0 from-node, 1 to-node) is the node, in edge order.
        const auto put_list = [&](u32 node, u32 end) {
            std::vector<u32> list;
            for (u32 e = 0; e < edges; ++e)
                if (ends[2 * e + end] == node)
                    list.push_back(e);
            put32(graphs, u32(list.size()));
            for (u32 e : list)
                put32(graphs, e);
        };
        for (u32 n = 0; n < nodes; ++n) {
            put_list(n, 1);
            put_list(n, 0);
        }
    }
    payload.clear();
    put_names(payload, graph_names);
    put32(payload, u32(graph_names.size()));
    payload.insert(payload.end(), graphs.begin(), graphs.end());
    return true;
}

bool spawn_point_set_payload(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error) {
    DataTree tree;
    const DataTree::Node* set = nullptr;
    if (!parse_block(source, "SpawnPointSet2", tree, set, error))
        return false;
    NameList names;
    std::vector<u8> records;
    u32 count = 0;
    for (const DataTree::Node* s : set->children()) {
        if (std::strcmp(s->name(), "spawner") != 0) {
            error = std::string("unknown block \"") + s->name() + "\" (spawner)";
            return false;
        }
        const std::string at = where(*s, count);
        std::vector<f32> position = {0, 0, 0}, orientation = {0, 0, 0, 1};
        u32 id = 0, name = 0, cls = 0, subcls = 0, label = 0, script = 0, behaviour = 0;
        f32 period = 0.0f, distance_sq = 0.0f, priority = 0.0f;
        bool hidden = false, has_type = false;
        std::string type_text;
        const bool read =
            u32_of(*s, "id", at, id, error) && string_index(*s, "name", at, names, name, error) &&
            text_of(*s, "type", at, type_text, has_type, error) && float_of(*s, "period", at, period, error) &&
            float_of(*s, "vis_distance_sq", at, distance_sq, error) &&
            numbers_of(*s, "position", 3, at, position, error) &&
            numbers_of(*s, "orientation", 4, at, orientation, error) &&
            float_of(*s, "priority_offset", at, priority, error) && flag_of(*s, "hidden", at, hidden, error) &&
            string_index(*s, "class", at, names, cls, error) &&
            string_index(*s, "subclass", at, names, subcls, error) &&
            string_index(*s, "label", at, names, label, error) &&
            string_index(*s, "script", at, names, script, error) &&
            string_index(*s, "behaviour", at, names, behaviour, error);
        if (!read)
            return false;
        if (has_type && type_text != "Once" && type_text != "Periodic") {
            error = at + "\"type\" must be Once or Periodic";
            return false;
        }
        // The variables, grouped by kind in the order number, boolean, string; names in order of appearance.
        static const char* const Kinds[] = {"number", "boolean", "string"};
        std::vector<u8> vars[3];
        u32 var_counts[3] = {};
        for (const DataTree::Node* v : s->children()) {
            u32 kind = 3;
            for (u32 k = 0; k < 3; ++k)
                if (std::strcmp(v->name(), Kinds[k]) == 0)
                    kind = k;
            if (kind == 3) {
                error = at + "unknown block \"" + v->name() + "\" (number, boolean or string)";
                return false;
            }
            const std::string vat = at + v->name() + " [" + std::to_string(var_counts[kind]) + "]: ";
            std::string var_name;
            bool found = false;
            if (!text_of(*v, "name", vat, var_name, found, error))
                return false;
            if (!found) {
                error = vat + "\"name\" is required";
                return false;
            }
            u32 bits = 0;
            if (kind == 0) {
                f32 value = 0.0f;
                if (!float_of(*v, "value", vat, value, error))
                    return false;
                bits = std::bit_cast<u32>(value);
            } else if (kind == 1) {
                bool value = false;
                if (!flag_of(*v, "value", vat, value, error))
                    return false;
                bits = value ? 1u : 0u;
            }
            put32(vars[kind], StringUtil::hash(var_name.c_str()));
            put32(vars[kind], names.add(var_name));
            if (kind == 2 && !string_index(*v, "value", vat, names, bits, error))
                return false;
            put32(vars[kind], bits);
            ++var_counts[kind];
        }
        put32(records, id);
        put32(records, name);
        put32(records, type_text == "Periodic" ? 1u : 0u);
        put_f32(records, period);
        put_f32(records, distance_sq);
        put_numbers(records, position);
        put_numbers(records, orientation);
        put_f32(records, priority);
        put32(records, hidden ? 1u : 0u);
        put32(records, cls);
        put32(records, subcls);
        put32(records, label);
        put32(records, script);
        put32(records, behaviour);
        for (u32 k = 0; k < 3; ++k) {
            put32(records, var_counts[k]);
            records.insert(records.end(), vars[k].begin(), vars[k].end());
        }
        ++count;
    }
    payload.clear();
    names.write(payload);
    put32(payload, count);
    payload.insert(payload.end(), records.begin(), records.end());
    return true;
}

void register_level_logic_writers() {
    register_writer("TriggerSet2", TriggerSetVersion, trigger_set_payload);
    register_writer("MarkerSet2", MarkerSetVersion, marker_set_payload);
    register_writer("GraphSet2", GraphSetVersion, graph_set_payload);
    register_writer("SpawnPointSet2", SpawnPointSetVersion, spawn_point_set_payload);
}

} // namespace tp25
