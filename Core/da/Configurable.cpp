#include "Core/da/Configurable.h"

#include "Core/base/Log.h"
#include "Core/base/Timespan.h"
#include "Core/ct/Array.h"
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/str/FixedString.h"
#include "Core/str/StringUtil.h"

namespace {

struct WatchEntry {
    Serializable* object; // null for an entry of the Configurable form
    Configurable* other;  // null for an entry of the Serializable form
    FixedString<256> node_path;
    FixedString<256> file_name;
    Date file_time;
};

f32 s_countdown = 0.0f;

// Never destroyed (the process releases it), so that interfaces ending during static destruction can
// still leave it.
Array<WatchEntry>& watch_list() {
    static Array<WatchEntry>* s_list = new Array<WatchEntry>(MemoryManager::default_allocator());
    return *s_list;
}

Date file_time(const char* file) {
    return DataFileSource::Instance(DataFileSource::ArchiveSlot)->file_time(file);
}

// Parse errors are reported by the parser.
bool load(const WatchEntry& entry) {
    DataParser parser;
    DataTree tree;
    if (entry.object)
        return entry.object->load_from_file(entry.file_name.text(), entry.node_path.text(), parser, tree) ==
               Serializable::FileLoad::loaded;
    if (!entry.other)
        return false;
    DataFileSource* files = DataFileSource::Instance(DataFileSource::ArchiveSlot);
    InStream* stream = files->open(entry.file_name.text());
    if (!stream)
        return false;
    parser.use_archive(true);
    const bool parsed = parser.parse(stream, entry.file_name.text(), &tree, DataParser::formatDetect);
    files->close(stream);
    if (!parsed)
        return false;
    entry.other->load_config(tree.get_node(entry.node_path.text()));
    return true;
}

// The entry of the object (exactly one of the two is set) and file, made when missing; null when the list is
// full.
WatchEntry* entry_of(Serializable* object, Configurable* other, const char* file) {
    Array<WatchEntry>& list = watch_list();
    for (WatchEntry& e : list)
        if (e.object == object && e.other == other && StringUtil::path_equal(e.file_name.text(), file))
            return &e;
    const u32 at = list.push_back(WatchEntry{object, other, {}, {}, Date(0, 0)});
    if (at == Array<WatchEntry>::npos) {
        Log::error("Configurable", "no room to watch \"%s\"\n", file ? file : "");
        return nullptr;
    }
    return &list[at];
}

void watch_entry(WatchEntry* entry, const char* file, const char* node_path) {
    if (!entry)
        return;
    if (node_path)
        entry->node_path = node_path;
    if (file)
        entry->file_name = file;
    entry->file_time = file_time(entry->file_name.text());
    const WatchEntry copy = *entry; // loading may watch further objects
    load(copy);
}

} // namespace

Configurable::~Configurable() {
    unwatch(this);
}

void Configurable::watch(Serializable* object, const char* file, const char* node_path) {
    watch_entry(entry_of(object, nullptr, file), file, node_path);
}

void Configurable::watch(Configurable* object, const char* file, const char* node_path) {
    watch_entry(entry_of(nullptr, object, file), file, node_path);
}

void Configurable::check_reload(f32 dt) {
    if (!Serializable::is_auto_reload())
        return;
    s_countdown -= dt;
    if (s_countdown >= 0.0f)
        return;
    Array<WatchEntry>& list = watch_list();
    for (u32 i = 0; i < list.count(); ++i) {
        const Date time = file_time(list[i].file_name.text());
        if (time.value() <= list[i].file_time.value())
            continue;
        // Stored also after a failed parse, so that a broken file is not parsed again until it changes.
        list[i].file_time = time;
        const WatchEntry copy = list[i];
        if (load(copy))
            Log::debug("Configurable", "re-loaded \"%s\"\n", copy.node_path.text());
    }
    s_countdown += Period;
}

void Configurable::clear_watch_list() {
    watch_list().clear();
}

void Configurable::unwatch(const Serializable* object) {
    Array<WatchEntry>& list = watch_list();
    for (u32 i = list.count(); i-- > 0;)
        if (list[i].object == object && !list[i].other)
            list.erase(&list[i]);
}

void Configurable::unwatch(const Configurable* object) {
    Array<WatchEntry>& list = watch_list();
    for (u32 i = list.count(); i-- > 0;)
        if (list[i].other == object && !list[i].object)
            list.erase(&list[i]);
}

u32 Configurable::watch_count() {
    return watch_list().count();
}

f32 Configurable::countdown() {
    return s_countdown;
}
