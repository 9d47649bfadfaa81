// The registries of the reflection layer: class factories, the interfaces of configured objects by address,
// and the files bound to interfaces with their periodic re-load.
#include "Core/base/Log.h"
#include "Core/ct/HashTab.h"
#include "Core/da/Configurable.h"
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

constexpr const char* Channel = "Serializable";

struct ClassEntry {
    const char* name; // the registering table's text
    u32 hash;
    AttributeTable::Factory factory;
};

struct ClassTable {
    ClassEntry entries[Serializable::MaxClasses];
    u32 count = 0;
};

ClassTable& classes() {
    static ClassTable s_classes;
    return s_classes;
}

using InterfaceRegistry = HashTab<Serializable*, u64>;

// The registries outlive every static object (they are never destroyed; the process releases them), so an
// interface that ends during static destruction still finds them.
InterfaceRegistry& interfaces() {
    static InterfaceRegistry* s_interfaces = new InterfaceRegistry(MemoryManager::tmp_allocator());
    return *s_interfaces;
}

struct BoundFile {
    Serializable* interface;
    FixedString<256> node_path;
    FixedString<256> file_path;
    Date write_time;
};

Array<BoundFile>& bound_files() {
    static Array<BoundFile>* s_files = new Array<BoundFile>(MemoryManager::tmp_allocator());
    return *s_files;
}

f32 s_countdown = 0.0f;
bool s_auto_reload = false;
bool s_uninitializing = false;

u64 key_of(const void* object) {
    return u64(reinterpret_cast<uintptr_t>(object));
}

DataFileSource* package_files() {
    return DataFileSource::Instance(DataFileSource::ArchiveSlot);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------
// Class factories
// ---------------------------------------------------------------------------------------------------------------

void Serializable::register_class(const char* registry_name, AttributeTable::Factory factory) {
    if (!registry_name || !factory)
        return;
    ClassTable& t = classes();
    if (t.count >= MaxClasses)
        return;
    const u32 hash = StringUtil::hash(registry_name);
    for (u32 i = 0; i < t.count; ++i)
        if (t.entries[i].hash == hash)
            return; // the first registration of a name wins
    t.entries[t.count++] = ClassEntry{registry_name, hash, factory};
}

void Serializable::register_tables(const AttributeTable* const* tables, u32 count) {
    for (u32 i = 0; tables && i < count; ++i)
        if (tables[i] && tables[i]->registry_name())
            register_class(tables[i]->registry_name(), tables[i]->factory());
}

AttributeTable::Factory Serializable::find_class(const char* registry_name) {
    if (!registry_name)
        return nullptr;
    const ClassTable& t = classes();
    const u32 hash = StringUtil::hash(registry_name);
    for (u32 i = 0; i < t.count; ++i)
        if (t.entries[i].hash == hash)
            return t.entries[i].factory;
    return nullptr;
}

u32 Serializable::class_count() {
    return classes().count;
}

Serializable* Serializable::create_object(const char* registry_name) {
    AttributeTable::Factory factory = find_class(registry_name);
    if (!factory) {
        Log::error(Channel, "no class registered as \"%s\"\n", registry_name ? registry_name : "");
        return nullptr;
    }
    return factory();
}

// ---------------------------------------------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------------------------------------------

void Serializable::register_interface(Serializable* interface, void* object) {
    if (!interface || !object) {
        Log::error(Channel, "an interface is registered with an object address, ignoring\n");
        return;
    }
    interfaces().insert(key_of(object), interface);
}

Serializable* Serializable::find(const void* object) {
    if (!object)
        return nullptr;
    const InterfaceRegistry::Entry* e = interfaces().find(key_of(object));
    return e ? e->value : nullptr;
}

Serializable* Serializable::get_or_create(void* object, const AttributeTable* table, const AttributeTable* base) {
    if (!object || !table)
        return nullptr;
    if (Serializable* s = find(object))
        return s;
    Serializable* s = new Serializable(object, table, base);
    if (s)
        register_interface(s, object);
    return s;
}

void Serializable::release(const void* object) {
    delete find(object);
}

u32 Serializable::interface_count() {
    return interfaces().count();
}

Serializable::~Serializable() {
    if (!s_uninitializing) {
        // Every address the interface is filed under (usually the one of its object).
        InterfaceRegistry& registry = interfaces();
        Array<u64> keys(MemoryManager::tmp_allocator());
        for (const InterfaceRegistry::Entry& e : registry)
            if (e.value == this)
                keys.push_back(e.key);
        for (u64 key : keys)
            registry.remove(key);
    }
    unbind_file(this);
    Configurable::unwatch(this);
    delete _bindings;
}

void Serializable::uninitialize() {
    InterfaceRegistry& registry = interfaces();
    Log::write("deleting %u Serializable interfaces\n", registry.count());
    Array<u64> keys(MemoryManager::tmp_allocator());
    Array<Serializable*> doomed(MemoryManager::tmp_allocator());
    HashTab<u8, u64> seen(MemoryManager::tmp_allocator());
    for (const InterfaceRegistry::Entry& e : registry) {
        keys.push_back(e.key);
        if (e.value && !seen.find(key_of(e.value))) {
            seen.insert(key_of(e.value), 1);
            doomed.push_back(e.value);
        }
    }
    for (u64 key : keys)
        registry.remove(key);
    s_uninitializing = true;
    for (Serializable* s : doomed)
        delete s; // each once, also when registered under several addresses
    s_uninitializing = false;
    Log::write("Serializable un-initialized\n");
}

// ---------------------------------------------------------------------------------------------------------------
// Bound files
// ---------------------------------------------------------------------------------------------------------------

Serializable::FileLoad Serializable::load_from_file(const char* file_path, const char* node_path, DataParser& parser,
                                                    DataTree& tree, bool reset) {
    DataFileSource* files = package_files();
    InStream* stream = file_path ? files->open(file_path) : nullptr;
    if (!stream)
        return FileLoad::unopened;
    parser.use_archive(true);
    const bool parsed = parser.parse(stream, file_path, &tree, DataParser::formatDetect);
    files->close(stream);
    if (!parsed)
        return FileLoad::unparsed;
    if (reset)
        set_defaults();
    load(tree.get_node(node_path ? node_path : ""));
    return FileLoad::loaded;
}

void Serializable::bind_file(Serializable* interface, const char* file_path, const char* node_path) {
    if (!interface || StringUtil::is_empty(file_path) || StringUtil::is_empty(node_path)) {
        Log::error(Channel, "binding needs an interface, a file and a node path, ignoring bind\n");
        return;
    }
    DataFileSource* files = package_files();
    if (!files->exists(file_path)) {
        Log::warning(Channel, "file named \"%s\" doesn't exist, ignoring bind\n", file_path);
        return;
    }
    Array<BoundFile>& list = bound_files();
    u32 at = Array<BoundFile>::npos;
    for (u32 i = 0; i < list.count(); ++i)
        if (list[i].interface == interface)
            at = i;
    if (at == Array<BoundFile>::npos) {
        at = list.push_back(BoundFile{interface, {}, {}, Date(0u, 0u)});
        if (at == Array<BoundFile>::npos) {
            Log::error(Channel, "no room to bind \"%s\"\n", file_path);
            return;
        }
    }
    list[at].node_path = node_path;
    list[at].file_path = file_path;
    list[at].write_time = files->file_time(file_path);

    const BoundFile entry = list[at]; // loading may bind further files
    DataParser parser;
    DataTree tree;
    switch (interface->load_from_file(entry.file_path.text(), entry.node_path.text(), parser, tree)) {
    case FileLoad::unopened:
        Log::error(Channel, "failed to open \"%s\", bound without loading\n", entry.file_path.text());
        break;
    case FileLoad::unparsed:
        Log::error(Channel, "failed to parse \"%s\" : %s\n\n", entry.file_path.text(), parser.error_text());
        break;
    case FileLoad::loaded:
        Log::debug(Channel, "loaded from \"%s\"\n", entry.node_path.text());
        break;
    }
}

void Serializable::unbind_file(Serializable* interface) {
    Array<BoundFile>& list = bound_files();
    for (u32 i = list.count(); i-- > 0;)
        if (list[i].interface == interface)
            list.erase(&list[i]);
}

void Serializable::set_auto_reload(bool enabled) { s_auto_reload = enabled; }

bool Serializable::is_auto_reload() { return s_auto_reload; }

void Serializable::reload_bound_files(f32 dt) {
    if (!s_auto_reload)
        return;
    s_countdown -= dt;
    if (s_countdown >= 0.0f)
        return;
    DataParser parser;
    DataTree tree;
    Array<BoundFile>& list = bound_files();
    DataFileSource* files = package_files();
    for (u32 i = 0; i < list.count(); ++i) {
        const Date now = files->file_time(list[i].file_path.text());
        if (list[i].write_time.value() >= now.value())
            continue;
        list[i].write_time = now; // also after a failure: tried again only after a newer write
        const BoundFile entry = list[i];
        switch (entry.interface->load_from_file(entry.file_path.text(), entry.node_path.text(), parser, tree, true)) {
        case FileLoad::unopened:
            break;
        case FileLoad::unparsed:
            Log::error(Channel, "failed to parse \"%s\":%s\n\n", entry.file_path.text(), parser.error_text());
            break;
        case FileLoad::loaded:
            Log::debug(Channel, "re-loaded from \"%s\"\n", entry.node_path.text());
            break;
        }
    }
    s_countdown += ReloadPeriod;
}

u32 Serializable::bound_file_count() {
    return bound_files().count();
}

f32 Serializable::reload_countdown() {
    return s_countdown;
}
