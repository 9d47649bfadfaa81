#include "Engine/Animation/ani_GenericAnimation.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cmath>
#include <cstring>
#include <new>

namespace ani2 {

namespace {

struct Slot {
    u32 key;
    GenericAnimation::Data* data;
};

constexpr u32 SlotMask = GenericAnimation::RegistrySize - 1;
static_assert((GenericAnimation::RegistrySize & SlotMask) == 0, "the table size is a power of two");

// The package file system.
constexpr u32 PackageFileSystem = 3;

Slot* s_data_tab = nullptr;
// The longest probe any insertion has needed: a lookup never looks further (entries are never removed
// before the table goes).
u32 s_max_probe = 0;

const char* string_attribute(const DataTree::Node* node, const char* name) {
    const DataTree::Attribute* a = node->find_attribute(name);
    return a && a->type() == DataTree::typeString ? a->get_string() : nullptr;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The table

void GenericAnimation::init_registry() {
    if (s_data_tab)
        return;
    s_data_tab = static_cast<Slot*>(MemoryManager::alloc(RegistrySize * sizeof(Slot)));
    if (s_data_tab)
        std::memset(static_cast<void*>(s_data_tab), 0, RegistrySize * sizeof(Slot));
    s_max_probe = 0;
}

void GenericAnimation::shutdown_registry() {
    if (s_data_tab)
        for (u32 i = 0; i < RegistrySize; ++i)
            delete s_data_tab[i].data;
    MemoryManager::free(s_data_tab);
    s_data_tab = nullptr;
    s_max_probe = 0;
}

bool GenericAnimation::has_registry() {
    return s_data_tab != nullptr;
}

GenericAnimation::Data* GenericAnimation::stored_data(u32 key) {
    if (!s_data_tab || key == 0)
        return nullptr;
    for (u32 d = 0; d <= s_max_probe; ++d) {
        const Slot& slot = s_data_tab[(key + d) & SlotMask];
        if (slot.key == key)
            return slot.data;
        if (slot.key == 0)
            return nullptr;
    }
    return nullptr;
}

bool GenericAnimation::store_data(u32 key, Data* data) {
    if (!ASSERT(key != 0) || !s_data_tab)
        return false;
    for (u32 d = 0; d < RegistrySize; ++d) {
        Slot& slot = s_data_tab[(key + d) & SlotMask];
        if (slot.key == 0 || slot.key == key) {
            if (slot.data && slot.data != data)
                delete slot.data;
            slot.key = key;
            slot.data = data;
            if (d > s_max_probe)
                s_max_probe = d;
            return true;
        }
    }
    return false;
}

GenericAnimation::Data* GenericAnimation::find_data(const char* file_name) {
    if (!ASSERT_TEXT(s_data_tab != nullptr, "_DataTab") || !file_name)
        return nullptr;
    const u32 key = StringUtil::hash(file_name);
    if (Data* stored = stored_data(key))
        return stored;

    Data* data = new (std::nothrow) Data();
    if (!data || !data->load(file_name)) {
        delete data;
        Log::note(LogChannel, "animation \"%s\" not found\n", file_name);
        return nullptr;
    }
    if (!store_data(key, data)) {
        Log::error(LogChannel, "no room for animation \"%s\": all %u slots of the table are taken\n", file_name,
                   RegistrySize);
        delete data;
        return nullptr;
    }
    Log::note(LogChannel, "loaded \"%s\" animation\n", file_name);
    return data;
}

// ---------------------------------------------------------------------------------------------------
// Loading

bool GenericAnimation::Data::load(const char* file_name) {
    FileSystem* files = FileSystem::Instance(PackageFileSystem);
    InStream* in = files->open_input(file_name);
    if (!in)
        return false;
    DataTree tree;
    DataParser parser;
    parser.use_archive(true);
    const bool parsed = parser.parse(in, file_name, &tree, DataParser::formatDetect);
    files->close(in);
    if (!parsed)
        return false;

    const DataTree::Node* root = tree.get_node("/channel_set");
    if (!root) {
        Log::error(LogChannel, "invalid file-format \"%s\" (missing channel_set root-node)\n", file_name);
        return false;
    }
    Array<DataTree::Node*> nodes;
    root->find_children("channel", nodes);
    if (nodes.count() == 0) {
        Log::error(LogChannel, "invalid file-format \"%s\" (no channel nodes)\n", file_name);
        return false;
    }

    _id.assign(file_name);
    if (const char* uid = string_attribute(root, "uid"))
        _id.assign(uid);

    if (!_name.allocate(nodes.count()) || !_channel.allocate(nodes.count()))
        return false;
    _count = nodes.count();
    for (u32 i = 0; i < _count; ++i) {
        const char* name = string_attribute(nodes[i], "name");
        const size_t length = name ? std::strlen(name) : 0;
        const size_t kept = length < NameCapacity ? length : NameCapacity;
        if (kept)
            std::memcpy(_name[i].text, name, kept);
        _name[i].text[kept] = 0;
        if (!_channel[i].load(nodes[i])) {
            Log::error(LogChannel, "failed to construct channel[%u], aborting %s loading\n", i, file_name);
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Playing

void GenericAnimation::release() {
    if (_data_key == 0 && _channel.count() == 0)
        return;
    _channel.release();
    _channel_count = 0;
    _data_key = 0;
    _data_id = nullptr;
}

bool GenericAnimation::bind(const char* file_name) {
    Data* data = find_data(file_name);
    if (data && data->count() > 0 && _channel.count() == data->count()) {
        // As many channels as the last binding had: its storage is taken again, each entry as a new one.
        for (u32 i = 0; i < _channel.count(); ++i)
            _channel[i] = Entry();
    } else {
        release();
        if (!data)
            return false;
        if (!_channel.allocate(data->count())) {
            Log::error(LogChannel, "no memory for the %u channels of \"%s\"\n", data->count(), file_name);
            return false;
        }
    }
    _channel_count = data->count();
    for (u32 i = 0; i < _channel_count; ++i)
        _channel[i].channel_index = i;
    _data_key = StringUtil::hash(file_name);
    _data_id = &data->id();
    return true;
}

const GenericAnimation::Data* GenericAnimation::bound_data() const {
    return _data_key ? stored_data(_data_key) : nullptr;
}

void GenericAnimation::bind_targets(u32 target_count, const Target* targets) {
    // Checked by these texts, the table, the channel entries and the bound data must all be there.
    ASSERT_TEXT(s_data_tab != nullptr, "_DataTab");
    const bool entries = ASSERT_TEXT(_channel.count() != 0, "_channel");
    const Data* data = bound_data();
    if (!ASSERT_TEXT(data != nullptr, "data") || !entries || (target_count && !targets))
        return;

    // Only the targets within the first 32 values are given outputs.
    u64 count = 0;
    u32 fitting = 0;
    for (u32 t = 0; t < target_count; ++t) {
        count += targets[t].count;
        if (count <= MaxSize)
            fitting = t + 1;
    }
    ASSERT(count <= MaxSize);
    _value_count = count < MaxSize ? u32(count) : MaxSize;
    const auto fits = [this](const Target& t) {
        return t.count <= 4 && t.offset <= _value_count && t.count <= _value_count - t.offset;
    };

    _duration = 0.0f;
    for (Entry& e : _channel) {
        e.target_offset = 0;
        e.target_count = 0;
        const char* name = data->name(e.channel_index);
        for (u32 t = 0; t < target_count; ++t) {
            if (!targets[t].name || std::strcmp(targets[t].name, name) != 0)
                continue;
            if (t < fitting && fits(targets[t])) {
                e.target_offset = targets[t].offset;
                e.target_count = targets[t].count;
                std::memcpy(e.initial, targets[t].initial, sizeof(e.initial));
                const f32 duration = data->channel(e.channel_index).duration();
                if (duration > _duration)
                    _duration = duration;
            }
            break;
        }
    }

    std::memset(_value, 0, sizeof(_value));
    for (u32 t = 0; t < fitting; ++t)
        if (fits(targets[t]))
            std::memcpy(_value + targets[t].offset, targets[t].initial, targets[t].count * sizeof(f32));
}

void GenericAnimation::copy_value(const Entry& entry) {
    for (u32 k = 0; k < entry.target_count; ++k) {
        const u32 i = entry.target_offset + k;
        if (!ASSERT_TEXT(i < _value_count, "i<_size"))
            return;
        _value[i] = entry.state.value[k];
    }
}

void GenericAnimation::rewind() {
    const Data* data = bound_data();
    if (!data)
        return;
    if (!ASSERT_TEXT(_channel.count() != 0, "_channel"))
        return;
    for (Entry& e : _channel) {
        const Channel& channel = data->channel(e.channel_index);
        if (channel.key_count() == 0)
            continue;
        channel.reset_state(&e.state);
        copy_value(e);
    }
    _time = 0.0f;
}

void GenericAnimation::advance(f32 dt) {
    const Data* data = bound_data();
    if (!data || !std::isfinite(dt))
        return;
    _time += dt;
    const bool wrap = looped() && _duration > 0.0f && _time > _duration;
    if (wrap) {
        // The remainder in (0, duration]: a time at a whole multiple ends the loop rather than starts it.
        _time = std::fmod(_time, _duration);
        if (_time <= 0.0f)
            _time = _duration;
    }
    for (Entry& e : _channel) {
        const Channel& channel = data->channel(e.channel_index);
        if (channel.key_count() == 0)
            continue;
        if (wrap) {
            channel.reset_state(&e.state);
            channel.evaluate(_time, &e.state);
        } else {
            channel.evaluate(dt, &e.state);
        }
        copy_value(e);
    }
}

} // namespace ani2
