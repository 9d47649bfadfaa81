#include "Core/Configurable.h"

#include "Core/Array.h"
#include "Core/Log.h"
#include "Core/StringUtil.h"

namespace {

struct WatchEntry {
    Serializable* object;
    void* other; // always null for entries made by watch
    FixedString<256> node_path;
    FixedString<256> file_name;
    Date file_time;
};

ConfigurableHost* s_host = nullptr;
f32 s_countdown = 0.0f;

Array<WatchEntry>& watch_list() {
    static Array<WatchEntry> s_list(MemoryManager::default_allocator());
    return s_list;
}

} // namespace

ConfigurableHost::~ConfigurableHost() = default;

void Configurable::set_host(ConfigurableHost* host) {
    s_host = host;
}

void Configurable::watch(Serializable* object, const char* file, const char* node_path) {
    Array<WatchEntry>& list = watch_list();
    WatchEntry* entry = nullptr;
    for (WatchEntry& e : list) {
        if (e.object == object && StringUtil::path_equal(e.file_name.text(), file)) {
            entry = &e;
            break;
        }
    }
    if (!entry) {
        const u32 at = list.push_back(WatchEntry{object, nullptr, {}, {}, Date(0, 0)});
        if (at == Array<WatchEntry>::npos) {
            Log::error("Configurable", "no room to watch \"%s\"\n", file ? file : "");
            return;
        }
        entry = &list[at];
    }
    entry->object = object;
    entry->other = nullptr;
    if (node_path)
        entry->node_path = node_path;
    if (file)
        entry->file_name = file;
    if (!s_host)
        return;
    entry->file_time = s_host->file_time(entry->file_name.text());
    s_host->load(object, entry->file_name.text(), entry->node_path.text());
}

void Configurable::check_reload(f32 dt) {
    if (!s_host || !s_host->auto_reload())
        return;
    s_countdown -= dt;
    if (s_countdown >= 0.0f)
        return;
    for (WatchEntry& e : watch_list()) {
        const Date time = s_host->file_time(e.file_name.text());
        if (time.value() <= e.file_time.value())
            continue;
        if (s_host->load(e.object, e.file_name.text(), e.node_path.text()))
            Log::debug("Configurable", "re-loaded \"%s\"\n", e.node_path.text());
        // Stored also after a failed parse, so that a broken file is not parsed again until it changes.
        e.file_time = time;
    }
    s_countdown += Period;
}

void Configurable::clear_watch_list() {
    watch_list().clear();
}

u32 Configurable::watch_count() {
    return watch_list().count();
}

f32 Configurable::countdown() {
    return s_countdown;
}
