// l3d::GraphSet and l3d::Graph: a level's named path graphs whose edges are curves (class "GraphSet2", payload
// version 4), kept in the pool that the Logic3D module registers with the ResourceCache. A graph answers the
// point closest to a position, a node path between two positions and node positions, and draws itself for
// debugging.
//
// Payload after the record header and the set's name table (l3d_Set.h; entry i names graph i): u32 graph
// count G, then per graph a u32 name index and the graph body: u32 id, the graph's own name table (kept,
// never looked up), u32 curve count C and C curves in the curve stream form ("CRV1", Core/math/Curve.h),
// u32 edge count E (C >= E) and per edge u32 from-node and u32 to-node (edge i takes curve i, running from
// its from-node at distance 0 to its to-node at the curve's length), u32 node count N and per node u32
// in-edge count with that many edge indices, then u32 out-edge count with that many edge indices.
//
// A version other than 4 logs "version mismatch ..." on "l3d::GraphSet" and fails. Every count is checked
// against the bytes left, every edge and node index against its count, and every curve must read whole from
// its signature on; anything else fails the load with an error naming the set and the graph, and the set
// keeps what it held. The set's unload keeps its graphs; graph pointers stay valid until it is reloaded or
// destroyed. Main thread only: find_path shares process-wide scratch arrays and its random generator.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/FixedArray.h"
#include "Core/math/Curve.h"
#include "Core/math/Vector3.h"
#include "Engine/Logic3D/l3d_Set.h"

namespace cam {
class Camera;
}

namespace l3d {

class Graph {
public:
    struct Node;
    struct Edge {
        Node* from = nullptr;
        Node* to = nullptr;
        Curve* curve = nullptr;
    };
    struct Node {
        FixedArray<Edge*> in;  // the edges that end here
        FixedArray<Edge*> out; // the edges that start here
    };

    // Positions farther than this from every node find no path.
    static constexpr f32 MaxPathDistanceSq = 1000000.0f;

    Graph() = default;
    virtual ~Graph() = default;
    Graph(const Graph&) = delete;
    Graph& operator=(const Graph&) = delete;

    // Replaces the graph with the body at the stream's position. False, with an error on "l3d::GraphSet"
    // naming the set and the graph's index, for a body whose counts do not fit the bytes left, a curve that
    // does not read, fewer curves than edges or an index out of range; the graph is then unchanged.
    virtual bool read(InStream& stream, const char* set_name, u32 graph_index);

    // The index of the edge holding the point nearest to pos, searched from start_edge on (earlier edges are
    // not looked at; on equal distances the earlier edge wins), or -1 when there are no edges or the nearest
    // point is farther than max_distance (equality is accepted); out_t and out_point (each may be null)
    // receive the curve parameter and the point only when an edge is found. A start edge out of range logs an
    // error and gives -1.
    int closest_point(const Vector3& pos, f32 max_distance, u32 start_edge, f32* out_t, Vector3* out_point) const;

    // Empties path and fills it with the node indices from the node nearest to from to the node nearest to to
    // (each within 1000 units), following edges in both directions over the fewest hops; ties between
    // equally short predecessors are broken by the process-wide generator. False (path empty) without nodes,
    // without a start or goal node, when they are the same node or when the goal cannot be reached. A null
    // path is the assertion "node_i" and gives false.
    bool find_path(const Vector3& from, const Vector3& to, Array<u32>* path) const;

    // The start of the curve of the node's first out-edge, else the end of its first in-edge's curve, else
    // the origin.
    Vector3 node_position(u32 node) const;

    // Draws every edge's curve in steps of 1.0 in the colour (alpha, red, green, blue times 255); with a
    // camera, also a label box with the node's index at each node that projects onto the screen.
    void debug_draw(cam::Camera* camera, f32 red, f32 green, f32 blue, f32 alpha) const;

    // Prints the graph with an indent of that many spaces (at most 16, asserted "indent <= 16"): name and id,
    // the counts and every node, numbered from 1, with its edge counts and position (the end of its first
    // in-edge, else the start of its first out-edge; a node with neither logs "Can't bear isolated
    // vertices." as an error and prints zeros).
    void dump(u32 indent) const;

    u32 id() const { return _id; }
    const char* name() const { return _name; }
    void set_name(const char* name) { _name = name; }
    u32 node_count() const { return _nodes.count(); }
    u32 edge_count() const { return _edges.count(); }
    u32 curve_count() const { return _curves.count(); }
    const Node& node(u32 i) const { return _nodes[i]; }
    const Edge& edge(u32 i) const { return _edges[i]; }
    const NameTable& own_names() const { return _own_names; }

    // The path generator's three words, for tests that follow its draws.
    static void path_random_state(u32 out[3]);

private:
    u32 node_index(const Node* node) const { return u32(node - _nodes.data()); }

    NameTable _own_names{MemoryManager::string_allocator()};
    u32 _id = 0;
    const char* _name = nullptr;
    FixedArray<Node> _nodes;
    FixedArray<Edge> _edges;
    FixedArray<Curve> _curves;
};

class GraphSet : public Set {
public:
    static constexpr const char* ClassName = "GraphSet2";
    static constexpr const char* LogChannel = "l3d::GraphSet";
    static constexpr u8 Version = 4;
    // The fewest bytes a graph takes: its name index, id, an empty name table and three zero counts.
    static constexpr u32 MinGraphBytes = 28;

    explicit GraphSet(const char* name) : Set(name, LogChannel, Version) {}

    // The handle of the loaded set of that name, or the null handle when there is none (the cache logs it).
    static Handle find(const char* name);
    static const ShortName& class_key();

    // Counts the graphs whose names (the set's name-table entries, looked at for no more entries than there
    // are graphs) match the pattern ('*' matches any run of characters) and appends them to out when given,
    // in order; returns the count.
    u32 collect(const char* pattern, Array<Graph*>* out);

    // "name  \n<count> graphs(s) :\n", then each graph with indent 2.
    void dump(u32 detail) override;

    u32 count() const { return _graphs.count(); }
    Graph& graph(u32 i) { return _graphs[i]; }
    const Graph& graph(u32 i) const { return _graphs[i]; }

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override;
    // Keeps the graphs until the set is reloaded or destroyed.
    bool do_unload() override { return true; }

private:
    FixedArray<Graph> _graphs;
};

} // namespace l3d
