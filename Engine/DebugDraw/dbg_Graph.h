// DbgGraph: the statistics graph recorder. Named channels of samples {time, value}, each stamped with the graph's
// running time (the sum of its update steps, in whole milliseconds). Samples are added through rows: row 0 and
// channel 0 (unnamed) exist from construction, and every add_channel appends a channel and a row for it, so the
// rows it returns start at 1. Names are copied as given into the graph's own region storage. Nothing is removed;
// samples stay for the life of the graph. Failures are reported by the results only. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"

class RegionAllocator;

class DbgGraph : public Updatable {
public:
    struct Sample {
        u32 time;
        f32 value;
    };
    struct Channel {
        const char* name = nullptr; // null when the name could not be stored
        Array<Sample> samples;
    };
    struct Row {
        i32 channel;
        i32 kind; // 1: the row accepts samples
    };

    // Enabled, with the unnamed channel 0 and row 0.
    DbgGraph();
    ~DbgGraph() override;

    // The row of a new channel with the name (copied; null stores no name) and its first sample; -1 when the
    // channel or its first sample could not be stored.
    i32 add_channel(const char* name, f32 first_value);
    // Appends a sample to the row's channel; false for an index that is not a row, a row that does not accept
    // samples, or a sample that could not be stored.
    bool add_sample(u32 row, f32 value);
    // Appends {time, value} to the channel; false for an index that is not a channel or a failed growth.
    bool push_value(u32 channel, f32 value);

    void update(f32 dt) override;

    u32 time() const { return _time; }
    u32 channel_count() const { return _channels.count(); }
    u32 row_count() const { return _rows.count(); }
    // Null for an index that is not a channel or a row.
    const Channel* channel(u32 index) const { return index < _channels.count() ? &_channels.data()[index] : nullptr; }
    const Row* row(u32 index) const { return index < _rows.count() ? &_rows.data()[index] : nullptr; }

private:
    const char* store_name(const char* name);

    Array<Channel> _channels;
    Array<Row> _rows;
    u32 _time = 0;
    RegionAllocator* _names = nullptr;
};
