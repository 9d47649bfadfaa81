#include "Engine/Logic3D/l3d_Graph.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"

namespace l3d {

namespace {

constexpr const char* Channel = GraphSet::LogChannel;

// The path generator: three words, never reset.
u32 s_random[3] = {0xabcdabcdu, 0xdeadbeafu, 0xbebebebeu};

u32 draw_random() {
    const u32 result = s_random[1];
    const u32 s = s_random[0] + s_random[1] + s_random[2];
    s_random[0] = s_random[1];
    s_random[1] = s_random[2];
    s_random[2] = 2u * s + ((s & 0x70000000u) ? 1u : 0u);
    return result;
}

// The scratch arrays of find_path, grown to the largest graph seen and kept for the process.
Array<u32>& scratch_labels() {
    static Array<u32> labels;
    return labels;
}
Array<u32>& scratch_candidates() {
    static Array<u32> candidates;
    return candidates;
}

f32 distance_sq(const Vector3& a, const Vector3& b) {
    const Vector3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z;
}

// Reads a list of edge indices into pointers to the edges; false with an error when it does not fit or an
// index is out of range.
bool read_edge_list(InStream& stream, FixedArray<Graph::Edge>& edges, FixedArray<Graph::Edge*>& list,
                    const char* set_name, u32 graph_index, u32 node, const char* what) {
    if (stream.remaining() < 4) {
        Log::error(Channel, "\"%s\": graph %u is truncated before the %s count of node %u\n", set_name, graph_index,
                   what, node);
        return false;
    }
    const u32 count = stream.read_uint32();
    if (u64(count) * 4 > stream.remaining()) {
        Log::error(Channel, "\"%s\": graph %u: node %u states %u %s, but only %u bytes are left\n", set_name,
                   graph_index, node, count, what, stream.remaining());
        return false;
    }
    if (count && !list.allocate(count)) {
        Log::error(Channel, "\"%s\": graph %u: no memory for the %u %s of node %u\n", set_name, graph_index, count,
                   what, node);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        const u32 e = stream.read_uint32();
        if (e >= edges.count()) {
            Log::error(Channel, "\"%s\": graph %u: node %u names edge %u, but the graph has %u edges\n", set_name,
                       graph_index, node, e, edges.count());
            return false;
        }
        list[i] = &edges[e];
    }
    return true;
}

// A count of records of at least record_bytes each; false with an error when they cannot fit.
bool read_graph_count(InStream& stream, const char* set_name, u32 graph_index, const char* what, u32 record_bytes,
                      u32& count) {
    if (stream.remaining() < 4) {
        Log::error(Channel, "\"%s\": graph %u is truncated before its %s count\n", set_name, graph_index, what);
        return false;
    }
    count = stream.read_uint32();
    const u64 bytes = u64(count) * record_bytes;
    if (bytes > stream.remaining()) {
        Log::error(Channel, "\"%s\": graph %u states %u %s (%llu bytes), but only %u bytes are left\n", set_name,
                   graph_index, count, what, static_cast<unsigned long long>(bytes), stream.remaining());
        return false;
    }
    return true;
}

} // namespace

// ---- reading ----

bool Graph::read(InStream& stream, const char* set_name, u32 graph_index) {
    if (stream.remaining() < 4) {
        Log::error(Channel, "\"%s\": graph %u is truncated before its id\n", set_name, graph_index);
        return false;
    }
    const u32 id = stream.read_uint32();
    NameTable own(MemoryManager::string_allocator());
    if (!own.read(stream)) {
        Log::error(Channel, "\"%s\": the name table of graph %u is damaged\n", set_name, graph_index);
        return false;
    }
    u32 count = 0;
    // A curve takes at least its signature and part count.
    if (!read_graph_count(stream, set_name, graph_index, "curves", 8, count))
        return false;
    FixedArray<Curve> curves;
    if (count && !curves.allocate(count)) {
        Log::error(Channel, "\"%s\": graph %u: no memory for %u curves\n", set_name, graph_index, count);
        return false;
    }
    for (u32 i = 0; i < count; ++i)
        if (!curves[i].read(&stream)) {
            Log::error(Channel, "\"%s\": graph %u: curve %u is damaged or does not start with \"CRV1\"\n", set_name,
                       graph_index, i);
            return false;
        }
    if (!read_graph_count(stream, set_name, graph_index, "edges", 8, count))
        return false;
    if (count > curves.count()) {
        Log::error(Channel, "\"%s\": graph %u has %u edges, but only %u curves\n", set_name, graph_index, count,
                   curves.count());
        return false;
    }
    FixedArray<Edge> edges;
    FixedArray<u32> ends;
    if (count && (!edges.allocate(count) || !ends.allocate(2 * count))) {
        Log::error(Channel, "\"%s\": graph %u: no memory for %u edges\n", set_name, graph_index, count);
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        ends[2 * i] = stream.read_uint32();
        ends[2 * i + 1] = stream.read_uint32();
        edges[i].curve = &curves[i];
    }
    if (!read_graph_count(stream, set_name, graph_index, "nodes", 8, count))
        return false;
    FixedArray<Node> nodes;
    if (count && !nodes.allocate(count)) {
        Log::error(Channel, "\"%s\": graph %u: no memory for %u nodes\n", set_name, graph_index, count);
        return false;
    }
    for (u32 i = 0; i < count; ++i)
        if (!read_edge_list(stream, edges, nodes[i].in, set_name, graph_index, i, "in-edges") ||
            !read_edge_list(stream, edges, nodes[i].out, set_name, graph_index, i, "out-edges"))
            return false;
    for (u32 i = 0; i < edges.count(); ++i) {
        if (ends[2 * i] >= nodes.count() || ends[2 * i + 1] >= nodes.count()) {
            Log::error(Channel, "\"%s\": graph %u: edge %u runs from node %u to node %u, but the graph has %u nodes\n",
                       set_name, graph_index, i, ends[2 * i], ends[2 * i + 1], nodes.count());
            return false;
        }
        edges[i].from = &nodes[ends[2 * i]];
        edges[i].to = &nodes[ends[2 * i + 1]];
    }
    // The pointers point into the blocks, which keep their addresses through the moves.
    _own_names.swap(own);
    _id = id;
    _curves = static_cast<FixedArray<Curve>&&>(curves);
    _edges = static_cast<FixedArray<Edge>&&>(edges);
    _nodes = static_cast<FixedArray<Node>&&>(nodes);
    return true;
}

// ---- queries ----

Vector3 Graph::node_position(u32 node) const {
    const Node& n = _nodes[node];
    if (n.out.count())
        return n.out[0]->curve->point_at(0.0f, 0, nullptr, nullptr, nullptr);
    if (n.in.count()) {
        const Curve* c = n.in[0]->curve;
        return c->point_at(c->length(), 0, nullptr, nullptr, nullptr);
    }
    return Vector3(0.0f, 0.0f, 0.0f);
}

int Graph::closest_point(const Vector3& pos, f32 max_distance, u32 start_edge, f32* out_t, Vector3* out_point) const {
    if (_edges.count() == 0)
        return -1;
    if (start_edge >= _edges.count()) {
        Log::error(Channel, "closest_point: start edge %u is out of range, the graph \"%s\" has %u edges\n", start_edge,
                   _name ? _name : "<unnamed>", _edges.count());
        return -1;
    }
    int best = -1;
    f32 best_sq = 0.0f, best_t = 0.0f;
    Vector3 best_point;
    for (u32 i = start_edge; i < _edges.count(); ++i) {
        const Curve& c = *_edges[i].curve;
        const f32 t = c.closest_point(pos, max_distance, 1.0f, 0, nullptr, nullptr, nullptr);
        const Vector3 p = c.point_at(t, 0, nullptr, nullptr, nullptr);
        const f32 d = distance_sq(pos, p);
        if (best == -1 || d < best_sq) {
            best = int(i);
            best_sq = d;
            best_t = t;
            best_point = p;
        }
    }
    if (best_sq > max_distance * max_distance)
        return -1;
    if (out_t)
        *out_t = best_t;
    if (out_point)
        *out_point = best_point;
    return best;
}

bool Graph::find_path(const Vector3& from, const Vector3& to, Array<u32>* path) const {
    if (!ASSERT_TEXT(path, "node_i"))
        return false;
    path->clear();
    const u32 n = _nodes.count();
    if (n == 0)
        return false;
    int start = -1, goal = -1;
    f32 start_sq = 0.0f, goal_sq = 0.0f;
    for (u32 i = 0; i < n; ++i) {
        const Vector3 p = node_position(i);
        const f32 ds = distance_sq(p, from), dg = distance_sq(p, to);
        if (ds < MaxPathDistanceSq && (start == -1 || ds < start_sq)) {
            start = int(i);
            start_sq = ds;
        }
        if (dg < MaxPathDistanceSq && (goal == -1 || dg < goal_sq)) {
            goal = int(i);
            goal_sq = dg;
        }
    }
    if (start == -1 || goal == -1 || start == goal)
        return false;

    Array<u32>& label = scratch_labels();
    if (label.count() < n && !label.resize(n))
        return false;
    for (u32 i = 0; i < n; ++i)
        label[i] = n;
    label[u32(start)] = 0;
    for (u32 r = 1; r < n; ++r)
        for (u32 v = 0; v < n; ++v) {
            if (label[v] != r - 1)
                continue;
            for (const Edge* e : _nodes[v].in)
                if (label[node_index(e->from)] == n)
                    label[node_index(e->from)] = r;
            for (const Edge* e : _nodes[v].out)
                if (label[node_index(e->to)] == n)
                    label[node_index(e->to)] = r;
        }
    if (label[u32(goal)] == n)
        return false;

    Array<u32>& candidates = scratch_candidates();
    u32 current = u32(goal);
    u32 level = label[current];
    path->insert_raw(0, 1, &current);
    for (u32 step = 0; step < n; ++step) {
        candidates.clear();
        for (const Edge* e : _nodes[current].in)
            if (label[node_index(e->from)] < level)
                candidates.push_back(node_index(e->from));
        if (candidates.empty())
            for (const Edge* e : _nodes[current].out)
                if (label[node_index(e->to)] < level)
                    candidates.push_back(node_index(e->to));
        if (candidates.empty())
            break;
        current = candidates[draw_random() % candidates.count()];
        path->insert_raw(0, 1, &current);
        level = label[current];
    }
    return level == 0;
}

void Graph::path_random_state(u32 out[3]) {
    for (u32 i = 0; i < 3; ++i)
        out[i] = s_random[i];
}

// ---- dumps ----

void Graph::dump(u32 indent) const {
    if (!ASSERT(indent <= 16))
        indent = 16;
    char pad[17];
    for (u32 i = 0; i < indent; ++i)
        pad[i] = ' ';
    pad[indent] = 0;
    Log::write("%sGraph \"%s\" [%08X]\n", pad, _name ? _name : "<unnamed>", _id);
    Log::write("%s  %u edges, %u nodes\n", pad, _edges.count(), _nodes.count());
    for (u32 i = 0; i < _nodes.count(); ++i) {
        const Node& node = _nodes[i];
        Log::write("%s  #%u node: %u in edges, %u out edges.\n", pad, i + 1, node.in.count(), node.out.count());
        Vector3 p(0.0f, 0.0f, 0.0f);
        if (node.in.count()) {
            const Curve* c = node.in[0]->curve;
            p = c->point_at(c->length(), 0, nullptr, nullptr, nullptr);
        } else if (node.out.count()) {
            p = node.out[0]->curve->point_at(0.0f, 0, nullptr, nullptr, nullptr);
        } else {
            Log::error(Channel, "Can't bear isolated vertices.\n");
        }
        Log::write("%s      %.2f %.2f %.2f\n", pad, f64(p.x), f64(p.y), f64(p.z));
    }
}

// ---- the set ----

Handle GraphSet::find(const char* name) {
    Resource* found = ResourceCache::Instance()->find(class_key(), HString(name));
    return found ? static_cast<GraphSet*>(found)->handle() : Handle();
}

const ShortName& GraphSet::class_key() {
    static const ShortName key(ClassName);
    return key;
}

u32 GraphSet::collect(const char* pattern, Array<Graph*>* out) {
    u32 matches = 0;
    const u32 names = _names.count() < _graphs.count() ? _names.count() : _graphs.count();
    for (u32 i = 0; i < names; ++i) {
        if (!pattern || !StringUtil::wildcard_match(pattern, _names.name(i)))
            continue;
        ++matches;
        if (out)
            out->push_back(&_graphs[i]);
    }
    return matches;
}

bool GraphSet::load_payload(InStream& stream, const ResourceHeader&) {
    NameTable names(MemoryManager::string_allocator());
    if (!read_names(stream, names, "the set"))
        return false;
    u32 count = 0;
    if (!read_count(stream, "graphs", MinGraphBytes, count))
        return false;
    FixedArray<Graph> graphs;
    if (count && !graphs.allocate(count)) {
        Log::error(LogChannel, "no memory for the %u graphs of \"%s\"\n", count, name().text());
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        if (stream.remaining() < 4) {
            Log::error(LogChannel, "\"%s\" is truncated before the name of graph %u\n", name().text(), i);
            return false;
        }
        const u32 name_index = stream.read_uint32();
        if (!graphs[i].read(stream, name().text(), i))
            return false;
        graphs[i].set_name(string_at(names, name_index));
    }
    _names.swap(names);
    _graphs = static_cast<FixedArray<Graph>&&>(graphs);
    return true;
}

void GraphSet::dump(u32) {
    Log::write("%s  \n%u graphs(s) :\n", name().text(), count());
    for (const Graph& g : _graphs)
        g.dump(2);
}

} // namespace l3d
