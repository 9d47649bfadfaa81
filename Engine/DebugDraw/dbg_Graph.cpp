#include "Engine/DebugDraw/dbg_Graph.h"

#include "Core/mem/RegionAllocator.h"

#include <cstring>

namespace {

constexpr u32 ChannelGrowth = 8;
constexpr i32 RowAcceptsSamples = 1;

} // namespace

DbgGraph::DbgGraph() {
    set_enabled(true);
    // Channel 0 and row 0 are there from the start; a failure leaves the graph without them and every add below
    // answers false or -1 as it must.
    if (_channels.resize(ChannelGrowth) && _channels.resize(1))
        _rows.push_back(Row{0, RowAcceptsSamples});
}

DbgGraph::~DbgGraph() {
    _channels.clear();
    delete _names;
}

const char* DbgGraph::store_name(const char* name) {
    if (!name)
        return nullptr;
    if (!_names)
        _names = RegionAllocator::create(128, 128);
    if (!_names)
        return nullptr;
    const u32 length = u32(strlen(name));
    char* copy = static_cast<char*>(_names->alloc(length + 1));
    if (!copy)
        return nullptr;
    memcpy(copy, name, length + 1);
    return copy;
}

i32 DbgGraph::add_channel(const char* name, f32 first_value) {
    const u32 index = _channels.count();
    // The channel array grows by eight records at a time.
    if (index == _channels.capacity() && !_channels.resize(index + ChannelGrowth))
        return -1;
    if (!_channels.resize(index + 1))
        return -1;
    _channels.data()[index].name = store_name(name);
    if (!push_value(index, first_value))
        return -1;
    const u32 row = _rows.count();
    if (_rows.push_back(Row{i32(index), RowAcceptsSamples}) == Array<Row>::npos)
        return -1;
    return i32(row);
}

bool DbgGraph::add_sample(u32 row, f32 value) {
    if (row >= _rows.count())
        return false;
    const Row& r = _rows.data()[row];
    if (r.kind != RowAcceptsSamples || r.channel < 0)
        return false;
    return push_value(u32(r.channel), value);
}

bool DbgGraph::push_value(u32 channel, f32 value) {
    if (channel >= _channels.count())
        return false;
    return _channels.data()[channel].samples.push_back(Sample{_time, value}) != Array<Sample>::npos;
}

void DbgGraph::update(f32 dt) {
    _time += dt > 0.0f ? u32(dt) : 0u;
}
