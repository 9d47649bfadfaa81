// Sections: registration and look-ups; package search and loading; reading packages; unloading;
// reload check; introspection; dumps.
#include "Core/rc/rc_ResourceCache.h"

#include "Core/app/Core.h"
#include "Core/base/Log.h"
#include "Core/base/StopWatch.h"
#include "Core/io/Compression.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

constexpr const char* Channel = "ResourceCache";
constexpr u32 PackageFileSystem = 3;
constexpr u32 HeaderSize = 12;
constexpr u32 EntrySize = 16;
// The buffer never grows past this, so that its size and the record stream's size stay 32-bit.
constexpr u64 MaxBufferSize = 0x80000000ull;
// The most a block decoder can expand its input (LZ4 and LZF stay below it).
constexpr u64 MaxExpansion = 256;
// UTF-8 form of a package path: up to 3 bytes for each of its units.
constexpr u32 PathBytes = 3 * ResourceCache::PackagePath::Units + 1;

struct PathText {
    char text[PathBytes];
    explicit PathText(const ResourceCache::PackagePath& path) {
        StringUtil::utf16_to_utf8(path.text(), sizeof(text), text);
    }
};

FileSystem* package_fs() {
    return FileSystem::Instance(PackageFileSystem);
}

// The position of the last separator of the path, or -1.
i32 last_separator(const char* path) {
    i32 at = -1;
    for (i32 i = 0; path[i]; ++i)
        if (path[i] == '/' || path[i] == '\\')
            at = i;
    return at;
}

// The length of the path without the extension of its file name.
u32 without_extension(const char* path) {
    const i32 sep = last_separator(path);
    const char* dot = std::strrchr(path + sep + 1, '.');
    return dot ? u32(dot - path) : u32(std::strlen(path));
}

bool has_excluded_extension(const char* path) {
    static const char* const excluded[] = {"xml", "tc", "tcfg", "meshlib", "prefablib"};
    const i32 sep = last_separator(path);
    const char* dot = std::strrchr(path + sep + 1, '.');
    if (!dot)
        return false;
    char lower[16];
    StringUtil::to_lower_copy(lower, dot + 1, sizeof(lower));
    for (const char* ext : excluded)
        if (std::strcmp(lower, ext) == 0)
            return true;
    return false;
}

// A reference comes from package data: it names a package under the search paths, never one outside.
bool stays_under_search_paths(const char* name) {
    if (StringUtil::is_absolute_path(name) || std::strchr(name, ':'))
        return false;
    for (const char* at = name; *at;) {
        const char* end = at;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        if (end - at == 2 && at[0] == '.' && at[1] == '.')
            return false;
        at = *end ? end + 1 : end;
    }
    return true;
}

const char* thousands(char* dst, u64 value) {
    return StringUtil::format_thousands(dst, i64(value), '\'');
}

} // namespace

struct ResourcePackage {
    struct Entry {
        const char* name; // in names, null when the stored index is out of range
        u32 class_key;
        u32 hash;   // StringUtil::hash of the name, 0 without one
        u32 length; // of the name, 0 without one
    };

    ResourceCache::PackagePath path;
    Date file_time{0, 0};
    FixedString<32> name;
    u32 hash = 0;
    const char* interned_name = "";
    NameTable* names = nullptr;
    Array<Entry> resources{MemoryManager::tmp_allocator()};
    u32 state = ResourceCache::packageLoading;
    Mutex lock;

    ~ResourcePackage() { delete names; }
};

namespace {

// The entry of the stored 16 bytes: its class, and its name with the name's length and hash (the names are
// measured and hashed here, one after another, rather than between the records' decoding).
inline void set_entry(ResourcePackage::Entry& entry, const u8* bytes, const NameTable& names) {
    const u32 index = streambytes::load_le32(bytes + 8);
    entry.class_key = streambytes::load_le32(bytes);
    entry.name = index < names.count() ? names.name(index) : nullptr;
    entry.length = entry.name ? u32(std::strlen(entry.name)) : 0;
    entry.hash = entry.name ? StringUtil::hash(entry.name, entry.length) : 0;
}

} // namespace

struct ResourceCache::Header {
    char signature[5];
    u16 version;
    u16 year;
    u8 month, day, hour, minute;
};

struct ResourceCache::Tables {
    NameTable* names = nullptr;
    Array<ResourcePackage::Entry> entries{MemoryManager::tmp_allocator()};
    u32 data_size = 0;
    ~Tables() { delete names; }
};

// ---- registration and look-ups ----

ResourceCache* ResourceCache::Instance() {
    static ResourceCache* instance = new ResourceCache();
    return instance;
}

ResourceCache::ResourceCache() : _package_names(MemoryManager::string_allocator()) {}

ResourceCache::~ResourceCache() {
    for (auto& entry : _packages)
        delete entry.value;
    MemoryManager::tmp_allocator()->free(_buffer);
}

bool ResourceCache::initialize() {
    if (!_search_paths_added) {
        _search_paths_added = true;
        _search_paths.add(".");
        _search_paths.add("");
        Log::note(Channel, "initialized\n");
    }
    _initialized = true;
    set_enabled(true);
    return true;
}

bool ResourceCache::uninitialize() {
    set_enabled(false);
    if (_initialized) {
        unload_all_packages();
        for (auto& entry : _classes) {
            entry.value->destroy_all();
            Log::note(Channel, "\"%s\" class un-registered\n", entry.value->class_name().text());
        }
        _classes = FixedHashTab<ResourcePool*, TableSize>();
        ++_class_generation;
        // The next initialize starts the search paths again as the first one did.
        _search_paths.clear();
        _search_paths_added = false;
        _initialized = false;
        Log::note(Channel, "un-initialized\n");
    }
    MemoryManager::tmp_allocator()->free(_buffer);
    _buffer = nullptr;
    _buffer_capacity = InitialBufferSize;
    return true;
}

void ResourceCache::register_class(ResourcePool* pool) {
    if (!ASSERT(pool))
        return;
    const u32 key = pool->class_name().hash();
    if (!ASSERT(key != 0))
        return;
    ++_class_generation;
    if (_classes.insert(key, pool) < 0) {
        Log::error(Channel, "no room for class \"%s\" (%u classes), ignoring register\n", pool->class_name().text(),
                   TableSize);
        return;
    }
    Log::note(Channel, "\"%s\" class registered (%08X)\n", pool->class_name().text(), key);
}

void ResourceCache::unregister_class(ResourcePool* pool) {
    if (!ASSERT(pool))
        return;
    const u32 key = pool->class_name().hash();
    ResourcePool** found = _classes.find(key);
    if (!found) {
        Log::warning(Channel, "\"%s\" class is not registered, ignoring unregister\n", pool->class_name().text());
        return;
    }
    (*found)->destroy_all();
    _classes.remove(key);
    ++_class_generation;
    Log::note(Channel, "\"%s\" class un-registered\n", pool->class_name().text());
}

ResourcePool* ResourceCache::pool(u32 class_key) const {
    ResourcePool* const* found = _classes.find(class_key);
    return found ? *found : nullptr;
}

Resource* ResourceCache::find(const ShortName& class_name, const HString& name) {
    ResourcePool* p = pool(class_name.hash());
    Resource* found = nullptr;
    if (!p)
        Log::error(Channel, "unknown resource-class \"%s\" (resource \"%s\")\n", class_name.text(), name.text());
    else
        found = p->find(name);
    if (!found && first_miss(class_name.hash(), name.hash()))
        Log::warning(Channel, "\"%s\" resource \"%s\" not found\n", class_name.text(), name.text());
    return found;
}

bool ResourceCache::first_miss(u32 kind, u32 name) {
    u32 key = kind * 0x9E3779B1u ^ name;
    if (key == 0)
        key = 1;
    _miss_lock.lock();
    HashTab<u32>::Entry* entry = _misses.find(key);
    const bool first = !entry || entry->value != _package_generation;
    if (entry)
        entry->value = _package_generation;
    else
        _misses.insert_absent(key, _package_generation);
    _miss_lock.unlock();
    return first;
}

Resource* ResourceCache::find_by_id(const ShortName& class_name, u32 id) {
    ResourcePool* p = pool(class_name.hash());
    Resource* found = nullptr;
    if (!p)
        Log::error(Channel, "unknown resource-class \"%s\" (resource %08X)", class_name.text(), id);
    else
        found = p->find_by_id(id);
    if (!found)
        Log::warning(Channel, "\"%s\" resource [%08X] not found\n", class_name.text(), id);
    return found;
}

u32 ResourceCache::memory_usage(const ShortName& class_name, u32 kind) {
    ResourcePool* p = pool(class_name.hash());
    return p ? p->memory_usage(kind) : 0;
}

// ---- package search and loading ----

void ResourceCache::package_name_of(const char* path, FixedString<32>& name) {
    path = path ? path : "";
    const char* file = path + last_separator(path) + 1;
    char text[MaxPackageName + 1];
    const u32 length = without_extension(file);
    const u32 kept = length < MaxPackageName ? length : MaxPackageName;
    std::memcpy(text, file, kept);
    text[kept] = 0;
    name.assign(text);
}

ResourcePackage* ResourceCache::find_loaded(const char* name) const {
    ResourcePackage* const* found = _packages.find(StringUtil::hash(name));
    if (found && std::strcmp((*found)->name.text(), name) == 0)
        return *found;
    // Two names of one hash: the stored names decide.
    for (const auto& entry : _packages)
        if (std::strcmp(entry.value->name.text(), name) == 0)
            return entry.value;
    return nullptr;
}

const char* ResourceCache::intern(const char* name) {
    const i32 index = _package_names.add(name);
    return index < 0 ? "" : _package_names.name(u32(index));
}

void ResourceCache::find_package_file(const char* name, PackagePath& output) {
    search_package_file(name, output);
}

bool ResourceCache::search_package_file(const char* name, PackagePath& output) {
    bool warned = false;
    if (!ASSERT(name))
        return warned;
    FileSystem* fs = package_fs();
    char base[PathBytes];
    const u32 length = without_extension(name);
    if (length >= sizeof(base))
        return warned;
    std::memcpy(base, name, length);
    base[length] = 0;

    // Search paths that the file system lists alike (the current folder as "." and as the empty path, on the
    // disk) share one listing.
    Array<FileSystem::Name> files(MemoryManager::tmp_allocator());
    char listed[PathBytes] = "";
    bool found_any = false;
    for (const FilePath& search : _search_paths) {
        char pattern[PathBytes];
        if (search.empty())
            StringUtil::format(pattern, sizeof(pattern), "%s.*", base);
        else
            StringUtil::format(pattern, sizeof(pattern), "%s%c%s.*", search.text(), FileSystem::separator, base);
        if (!listed[0] || !fs->lists_alike(pattern, listed)) {
            found_any = fs->list_files(pattern, &files);
            StringUtil::format(listed, sizeof(listed), "%s", pattern);
        }
        if (!found_any || files.count() == 0)
            continue;
        const char* chosen = nullptr;
        if (files.count() == 1) {
            chosen = files[0].data();
        } else {
            for (const FileSystem::Name& file : files)
                if (!has_excluded_extension(file.data())) {
                    chosen = file.data();
                    break;
                }
            if (!chosen)
                continue;
            Log::warning(Channel, "multiple packages named \"%s\" found, using \"%s\"\n", name, chosen);
            warned = true;
        }
        char full[PathBytes];
        Array<char> dir(MemoryManager::tmp_allocator());
        const char* current = StringUtil::is_absolute_path(chosen) ? nullptr : fs->current_dir(&dir);
        // A file system without a current folder of its own (an archive's root, "/") resolves the relative name
        // itself: prefixing its root would name the disk's root instead.
        const bool rooted = current && *current && !(current[0] == '/' && current[1] == 0);
        if (rooted)
            StringUtil::format(full, sizeof(full), "%s%c%s", current, FileSystem::separator, chosen);
        else
            StringUtil::format(full, sizeof(full), "%s", chosen);
        StringUtil::set_path_delimiter(full, FileSystem::separator);
        char16_t wide[PackagePath::Units];
        StringUtil::utf8_to_utf16(full, PackagePath::Units, wide);
        output.assign(wide);
    }
    return warned;
}

bool ResourceCache::load_package(const char* name) {
    if (!ASSERT(name))
        return false;
    PackagePath file;
    const bool warned = search_package_file(name, file);
    FixedString<32> package_name;
    package_name_of(name, package_name);
    _package_lock.lock();
    const bool loaded = find_loaded(package_name.text()) != nullptr;
    _package_lock.unlock();
    // A package that is still reading its references is satisfied by its table entry.
    if (loaded)
        return true;
    if (file.length() == 0) {
        Log::error(Channel, "can't find package \"%s\"\n", name);
        return false;
    }
    const PathText path(file);
    FileSystem* fs = package_fs();
    InStream* stream = fs->open_input(path.text);
    if (!stream)
        return false;
    stream->_byte_order = byteOrderLittleEndian;
    // The search by the bare name that ends the reading gives this file again when the name was bare
    // and the search said nothing: it is taken from here (the references read meanwhile keep their own).
    const Found previous = _found;
    const u32 length = without_extension(name);
    const bool bare =
        !warned && length == package_name.length() && std::strncmp(name, package_name.text(), length) == 0;
    _found = bare ? Found{&file, package_name.text()} : Found{};
    const bool result = read_package(*stream, path.text);
    _found = previous;
    fs->close(stream);
    return result;
}

bool ResourceCache::load_builtin_package(InStream& stream, const char* name) {
    if (!ASSERT(name))
        return false;
    _package_lock.lock();
    const bool loaded = find_loaded(name) != nullptr;
    _package_lock.unlock();
    if (loaded)
        return true;
    return read_package(stream, name);
}

// ---- reading packages ----

bool ResourceCache::read_header(InStream& stream, const char* path, Header& header) {
    u8 bytes[HeaderSize] = {};
    const u32 got = stream.read(HeaderSize, bytes);
    for (u32 i = 0; i < 4; ++i) {
        const u8 c = bytes[i];
        header.signature[i] = i < got && c >= 32 && c < 127 ? char(c) : '?';
    }
    header.signature[4] = 0;
    if (got < 4 || std::memcmp(bytes, "TP25", 4) != 0) {
        Log::error(Channel, "invalid or corrupted package \"%s\" (signature is %s instead of %s)\n", path,
                   header.signature, "TP25");
        return false;
    }
    if (got < HeaderSize) {
        Log::error(Channel, "corrupted package \"%s\": header cut short\n", path);
        return false;
    }
    header.version = streambytes::load_le16(bytes + 4);
    header.year = streambytes::load_le16(bytes + 6);
    header.month = bytes[8];
    header.day = bytes[9];
    header.hour = bytes[10];
    header.minute = bytes[11];
    return true;
}

bool ResourceCache::read_references(InStream& stream, const char* path, u32 size, bool load_them) {
    char names[MaxReferenceBytes];
    if (!ASSERT_TEXT(size < sizeof(names), "reftab_sz < sizeof(ref_name)") || size > stream.remaining()) {
        Log::error(Channel, "corrupted package \"%s\": reference list of %u bytes\n", path, size);
        return false;
    }
    if (stream.read(size, names) != size)
        return false;
    for (u32 at = 0; at < size;) {
        const char* name = names + at;
        const u32 length = u32(strnlen(name, size - at));
        if (length == size - at) {
            Log::error(Channel, "corrupted package \"%s\": unterminated reference\n", path);
            return false;
        }
        if (length > 0 && load_them && !stays_under_search_paths(name)) {
            Log::error(Channel, "reference \"%s\" of \"%s\" leaves the package folders, ignoring it\n", name, path);
        } else if (length > 0 && load_them) {
            _package_lock.lock();
            const bool present = find_loaded(name) != nullptr;
            _package_lock.unlock();
            if (!present)
                load_package(name);
        }
        at += (length + 4) & ~3u;
    }
    return true;
}

bool ResourceCache::read_tables(InStream& stream, const char* path, Tables& tables) {
    tables.names = new NameTable(MemoryManager::string_allocator());
    if (!tables.names || !tables.names->read(stream)) {
        Log::error(Channel, "corrupted package \"%s\": damaged name table\n", path);
        return false;
    }
    if (stream.remaining() < 4) {
        Log::error(Channel, "corrupted package \"%s\": no resource table\n", path);
        return false;
    }
    const u32 count = stream.read_uint32();
    if (count > stream.remaining() / EntrySize) {
        Log::error(Channel, "corrupted package \"%s\": %u resources do not fit the file\n", path, count);
        return false;
    }
    if (!tables.entries.resize(count)) {
        Log::error(Channel, "corrupted package \"%s\": no memory for %u resources\n", path, count);
        return false;
    }
    // The table where the stream holds it, else entry by entry.
    const u8* held = count ? stream.peek(count * EntrySize - 1) : nullptr;
    const NameTable& names = *tables.names;
    ResourcePackage::Entry* const entries = tables.entries.data();
    if (held) {
        for (u32 i = 0; i < count; ++i)
            set_entry(entries[i], held + u64(i) * EntrySize, names);
        stream.skip(count * EntrySize);
    } else {
        for (u32 i = 0; i < count; ++i) {
            u8 copy[EntrySize] = {};
            stream.read(EntrySize, copy);
            set_entry(entries[i], copy, names);
        }
    }
    if (stream.remaining() < 4) {
        Log::error(Channel, "corrupted package \"%s\": no data section\n", path);
        return false;
    }
    tables.data_size = stream.read_uint32();
    return true;
}

bool ResourceCache::grow_buffer(u64 need) {
    u64 capacity = _buffer_capacity;
    while (capacity < need && capacity < MaxBufferSize)
        capacity *= 2;
    if (need > capacity) {
        char text[StringUtil::NumberTextSize];
        Log::error(Channel, "failed to alloc %s bytes for decompression buf\n", thousands(text, need));
        return false;
    }
    if (_buffer && capacity == _buffer_capacity)
        return true;
    Allocator* alloc = MemoryManager::tmp_allocator();
    alloc->free(_buffer);
    _buffer = static_cast<u8*>(alloc->alloc(u32(capacity)));
    _buffer_capacity = u32(capacity);
    if (!_buffer) {
        char text[StringUtil::NumberTextSize];
        Log::error(Channel, "failed to alloc %s bytes for decompression buf\n", thousands(text, capacity));
        return false;
    }
    return true;
}

bool ResourceCache::prepare_record(InStream& stream, const ResourceHeader& header, bool defer, const u8* raw_header,
                                   const u8* held, InMemStream& record) {
    if (defer) {
        record.set_buffer(raw_header, ResourceHeader::Size);
        return true;
    }
    const u32 stored = header.record_size - ResourceHeader::CountedSize;
    const u32 payload = header.payload_size;
    const bool plain = header.method == Compression::methodStored;
    if ((plain && payload > stored) || (!plain && payload > u64(stored) * MaxExpansion + 64)) {
        Log::error(Channel, "payload of %u bytes cannot come from %u stored bytes\n", payload, stored);
        return false;
    }
    ResourceHeader unpacked = header;
    unpacked.method = Compression::methodStored;
    unpacked.record_size = payload + ResourceHeader::CountedSize;
    // A stored record that the stream holds in memory with exactly the header it would be given is read
    // where it lies: copying megabytes of vertices only to put the same header before them costs more than
    // their loader does.
    if (plain && payload == stored) {
        const u8* whole = held ? raw_header : nullptr;
        if (!held) {
            stream.back(ResourceHeader::Size);
            whole = stream.peek(ResourceHeader::Size + stored - 1);
        }
        u8 expected[ResourceHeader::Size];
        unpacked.encode(expected);
        if (whole && std::memcmp(whole, expected, ResourceHeader::Size) == 0) {
            if (!held)
                stream.skip(ResourceHeader::Size + stored);
            record.set_buffer(whole, ResourceHeader::Size + payload);
            return true;
        }
        if (!held)
            stream.skip(ResourceHeader::Size);
    }
    const u64 need = u64(payload) + header.record_size + 4;
    if (!reserve_buffer(need))
        return false;
    // The stored bytes are decoded where the stream holds them when it holds them in memory, else read
    // behind the payload's place first.
    const u8* source = held;
    if (!source && stored) {
        source = stream.peek(stored - 1);
        if (source)
            stream.skip(stored);
    }
    if (!source) {
        u8* copy = _buffer + ResourceHeader::Size + payload;
        if (stream.read(stored, copy) != stored)
            return false;
        source = copy;
    }
    if (plain)
        std::memmove(_buffer + ResourceHeader::Size, source, payload);
    else if (!Compression::decompress(header.method, source, stored, _buffer + ResourceHeader::Size, payload))
        return false;
    unpacked.encode(_buffer);
    record.set_buffer(_buffer, payload + ResourceHeader::Size);
    return true;
}

void ResourceCache::read_records(InStream& stream, const char* path, ResourcePackage& package, u32 data_size,
                                 bool reload) {
    const u64 start = stream.position();
    const u64 stream_end = stream.size();
    // A stream that holds the section in memory hands it over once: its records are then read where they
    // lie, without a call to the stream for each.
    const u64 held = stream_end > start ? (data_size < stream_end - start ? data_size : stream_end - start) : 0;
    const u8* section = held ? stream.peek(u32(held - 1)) : nullptr;
    const u64 consumed = read_record_list(stream, path, package, data_size, reload, section, section ? held : 0);
    if (section)
        stream.skip(u32(consumed));
}

// What the records of one package share while they are read: one record stream serves every record in turn,
// each time as a new one would, and the pool found for the last class key serves the records of that class
// that follow while no class comes or goes.
struct ResourceCache::RecordRun {
    RecordRun(const char* path_, ResourcePackage& package_, bool reload_, u32 classes)
        : path(path_), package(package_), entries(package_.resources.data()), entry_count(package_.resources.count()),
          reload(reload_), last_classes(classes) {}

    const char* path;
    ResourcePackage& package;
    const ResourcePackage::Entry* entries;
    u32 entry_count;
    bool reload;
    InMemStream record{nullptr, 0};
    u32 byte_order = record._byte_order;
    u32 last_key = 0;
    ResourcePool* last_pool = nullptr;
    u32 last_classes;
};

inline ResourcePool* ResourceCache::record_target(RecordRun& run, u32 i, u32 class_key) {
    const ResourcePackage::Entry& entry = run.entries[i];
    if (class_key != run.last_key || !run.last_pool || run.last_classes != _class_generation) {
        run.last_key = class_key;
        run.last_pool = pool(class_key);
        run.last_classes = _class_generation;
    }
    ResourcePool* target = run.last_pool;
    if (!target) {
        Log::error(Channel, "unknown resource-class [%08X] ignoring resource \"%s\"\n", class_key,
                   entry.name ? entry.name : "");
        return nullptr;
    }
    // The table gives a missing or empty name the length 0.
    if (entry.length == 0) {
        Log::error(Channel, "resource %u of \"%s\" has no name, ignoring it\n", i, run.path);
        return nullptr;
    }
    // The pool's entry is fetched while the record is decoded.
    target->expect(entry.hash);
    run.record._byte_order = run.byte_order;
    return target;
}

inline void ResourceCache::create_record(RecordRun& run, ResourcePool& target, u32 i, bool ready) {
    const ResourcePackage::Entry& entry = run.entries[i];
    if (!run.reload) {
        if (!ready ||
            !target.create_hashed(entry.name, entry.hash, entry.length, run.package.interned_name, run.record))
            Log::warning(Channel, "failed to construct %s \"%s\"\n", entry.name, target.class_name().text());
    } else if (!ready || !target.recreate(entry.name, run.package.interned_name, run.record)) {
        Log::warning(Channel, "failed to re-construct \"%s\"\n", entry.name);
    }
}

[[gnu::always_inline]] inline bool ResourceCache::prepare_held(const u8* raw, bool defer, InMemStream& record) {
    if (defer && (raw[14] & (ResourceHeader::flagStreamable | ResourceHeader::flagForceStreamIn)) ==
                     ResourceHeader::flagStreamable) {
        record.set_buffer(raw, ResourceHeader::Size);
        return true;
    }
    const u32 record_size = streambytes::load_le32(raw);
    const u32 stored = record_size - ResourceHeader::CountedSize;
    const u32 payload = streambytes::load_le32(raw + 16);
    const u8 method = raw[13];
    const bool plain = method == Compression::methodStored;
    if ((plain && payload > stored) || (!plain && payload > u64(stored) * MaxExpansion + 64)) {
        Log::error(Channel, "payload of %u bytes cannot come from %u stored bytes\n", payload, stored);
        return false;
    }
    // A stored record that fills its record is already the record its class is given, header and all.
    if (plain && payload == stored) {
        record.set_buffer(raw, ResourceHeader::Size + payload);
        return true;
    }
    if (!reserve_buffer(u64(payload) + record_size + 4))
        return false;
    u8* const out = _buffer + ResourceHeader::Size;
    const u8* const in = raw + ResourceHeader::Size;
    if (plain)
        std::memmove(out, in, payload);
    else if (!Compression::decompress(method, in, stored, out, payload))
        return false;
    // The header as stored, with the payload as it now lies: each byte written once. What it needs is read
    // from the stored header again rather than kept across the decoding.
    u8* const buffer = _buffer;
    const u32 decoded = streambytes::load_le32(raw + 16);
    streambytes::store_le32(buffer, decoded + ResourceHeader::CountedSize);
    std::memcpy(buffer + 4, raw + 4, 8);
    streambytes::store_le32(buffer + 12, streambytes::load_le32(raw + 12) & ~0xFF00u);
    std::memcpy(buffer + 16, raw + 16, 4);
    static_assert(Compression::methodStored == 0, "the method byte is cleared to mark the payload stored");
    record.set_buffer(buffer, decoded + ResourceHeader::Size);
    return true;
}

u64 ResourceCache::read_held_records(RecordRun& run, const u8* section, u64 held, u32& index) {
    const bool defer = !run.reload;
    u64 consumed = 0;
    u32 i = index;
    // held is at most the section's size and the stream's end: a record that ends within it passes both checks.
    for (; i < run.entry_count && held - consumed >= ResourceHeader::Size; ++i) {
        const u8* raw = section + consumed;
        const u64 next = consumed + 4 + u64(streambytes::load_le32(raw));
        if (streambytes::load_le32(raw) < ResourceHeader::CountedSize || next > held)
            break;
        consumed = next;
        ResourcePool* target = record_target(run, i, streambytes::load_le32(raw + 4));
        if (!target)
            continue;
        create_record(run, *target, i, prepare_held(raw, defer, run.record));
    }
    index = i;
    return consumed;
}

u64 ResourceCache::read_record_list(InStream& stream, const char* path, ResourcePackage& package, u32 data_size,
                                    bool reload, const u8* section, u64 held) {
    const u64 start = stream.position();
    const u64 data_end = start + data_size;
    const u64 stream_end = stream.size();
    RecordRun run(path, package, reload, _class_generation);
    InMemStream& record = run.record;
    u32 i = 0;
    // The records that lie in memory go first; the general reading below takes over from the first that does
    // not, or that it must report on.
    u64 consumed = section ? read_held_records(run, section, held, i) : 0;
    for (; consumed < data_size; ++i) {
        if (!ASSERT_TEXT(i < run.entry_count, "index < count()")) {
            Log::error(Channel, "more records than resources in res-table of \"%s\", ignoring the rest\n", path);
            return consumed;
        }
        const u64 at = start + consumed;
        if (at >= stream_end || stream_end - at < ResourceHeader::Size) {
            Log::error(Channel, "premature end-of-file in res-table of \"%s\"\n", path);
            return consumed;
        }
        // The header where the stream holds it, else a copy.
        u8 copy[ResourceHeader::Size];
        const u8* raw = consumed < held && held - consumed >= ResourceHeader::Size ? section + consumed : nullptr;
        if (!raw) {
            if (stream.position() != at)
                stream.seek(u32(at));
            raw = stream.peek(ResourceHeader::Size - 1);
            if (raw) {
                stream.skip(ResourceHeader::Size);
            } else {
                stream.read(ResourceHeader::Size, copy);
                raw = copy;
            }
        }
        ResourceHeader header;
        header.decode(raw);
        const u64 next = at + 4 + u64(header.record_size);
        if (header.record_size < ResourceHeader::CountedSize || next > data_end) {
            Log::error(Channel, "corrupted record %u (size %u) in res-table of \"%s\", ignoring the rest\n", i,
                       header.record_size, path);
            return consumed;
        }
        if (next > stream_end) {
            Log::error(Channel, "premature end-of-file in res-table of \"%s\"\n", path);
            return consumed;
        }
        consumed = next - start;
        ResourcePool* target = record_target(run, i, header.class_key);
        if (!target)
            continue;
        const bool defer = !reload && header.is_streamable() && !header.force_stream_in();
        record.set_buffer(nullptr, 0);
        // A record that ends within the section is read where it lies (its header was taken from there too;
        // the checks above keep every record of a held section within it).
        const u8* stored = next - start <= held ? raw + ResourceHeader::Size : nullptr;
        const bool ready = prepare_record(stream, header, defer, raw, stored, record) && record.size() != 0;
        create_record(run, *target, i, ready);
    }
    return consumed;
}

void ResourceCache::store_file_time(ResourcePackage& package) {
    PackagePath path;
    if (_found.path && std::strcmp(_found.name, package.name.text()) == 0)
        path = *_found.path;
    else
        find_package_file(package.name.text(), path);
    package.path = path;
    if (path.length() == 0)
        return;
    const PathText text(path);
    package.file_time = package_fs()->file_time(text.text, 2);
}

bool ResourceCache::read_package(InStream& stream, const char* path) {
    path = path ? path : "";
    Header header;
    if (!read_header(stream, path, header))
        return false;
    FixedString<32> name;
    package_name_of(path, name);

    _package_lock.lock();
    if (find_loaded(name.text())) {
        _package_lock.unlock();
        return true;
    }
    ResourcePackage* package = new ResourcePackage();
    package->name = name;
    package->hash = StringUtil::hash(name.text());
    package->interned_name = intern(name.text());
    const bool entered = _packages.insert(package->hash, package) >= 0;
    _package_lock.unlock();
    if (!entered) {
        Log::error(Channel, "no room for package \"%s\" (%u packages), ignoring it\n", name.text(), TableSize);
        delete package;
        return false;
    }

    if (stream.remaining() < 4) {
        Log::error(Channel, "corrupted package \"%s\": no reference list\n", path);
        delete_package(package);
        return false;
    }
    if (!read_references(stream, path, stream.read_uint32(), true)) {
        delete_package(package);
        return false;
    }

    Log::note(Channel, "loading \"%s\" (compiled %02i-%02i-%02i at %02i:%02i with TRC %u.%03u)\n", name.text(),
              i32(header.year), i32(header.month), i32(header.day), i32(header.hour), i32(header.minute),
              u32(header.version >> 12), u32(header.version & 0xFFF));
    StopWatch watch;
    watch.start();
    Tables tables;
    if (!read_tables(stream, path, tables)) {
        delete_package(package);
        return false;
    }
    package->names = tables.names;
    tables.names = nullptr;
    package->resources = static_cast<Array<ResourcePackage::Entry>&&>(tables.entries);
    read_records(stream, path, *package, tables.data_size, false);

    store_file_time(*package);
    _package_lock.lock();
    package->lock.lock();
    package->state = packageLoaded;
    package->lock.unlock();
    _package_lock.unlock();
    watch.stop();
    Log::note(Channel, "\"%s\" package loaded in %.3fs\n", name.text(), watch.elapsed_ms() / 1000.0);
    new_package_generation();
    return true;
}

bool ResourceCache::reload_package(InStream& stream, const char* path) {
    path = path ? path : "";
    Header header;
    if (!read_header(stream, path, header))
        return false;
    FixedString<32> name;
    package_name_of(path, name);
    _package_lock.lock();
    ResourcePackage* package = find_loaded(name.text());
    _package_lock.unlock();
    if (!ASSERT_TEXT(package, "_package[pk_id]"))
        return false;
    if (stream.remaining() < 4 || !read_references(stream, path, stream.read_uint32(), false))
        return false;
    Log::note(Channel, "re-loading \"%s\" (compiled %02i-%02i-%02i at %02i:%02i with TRC %u.%03u)\n", name.text(),
              i32(header.year), i32(header.month), i32(header.day), i32(header.hour), i32(header.minute),
              u32(header.version >> 12), u32(header.version & 0xFFF));
    StopWatch watch;
    watch.start();
    Tables tables;
    if (!read_tables(stream, path, tables))
        return false;
    package->lock.lock();
    package->name = name;
    package->hash = StringUtil::hash(name.text());
    package->lock.unlock();
    delete package->names;
    package->names = tables.names;
    tables.names = nullptr;
    package->resources = static_cast<Array<ResourcePackage::Entry>&&>(tables.entries);
    read_records(stream, path, *package, tables.data_size, true);
    package->file_time = package_fs()->file_time(PathText(package->path).text, 2);
    watch.stop();
    Log::note(Channel, "\"%s\" package re-loaded in %.3fs\n", name.text(), watch.elapsed_ms() / 1000.0);
    return true;
}

// ---- unloading ----

void ResourceCache::delete_package(ResourcePackage* package) {
    _package_lock.lock();
    for (auto& entry : _packages)
        if (entry.value == package) {
            _packages.remove(entry.key);
            break;
        }
    _package_lock.unlock();
    delete package;
    new_package_generation();
}

void ResourceCache::new_package_generation() {
    _miss_lock.lock();
    _package_generation = _package_generation + 1 ? _package_generation + 1 : 1;
    _miss_lock.unlock();
}

bool ResourceCache::unload_package(const char* name) {
    if (!ASSERT(name))
        return false;
    if (!_initialized) {
        Log::warning(Channel, "not-initialized, ignoring \"%s\" unloading\n", name);
        return true;
    }
    char bare[PathBytes];
    const u32 length = without_extension(name);
    StringUtil::format(bare, sizeof(bare), "%.*s", int(length), name);
    _package_lock.lock();
    ResourcePackage* const* found = _packages.find(StringUtil::hash(bare));
    ResourcePackage* package = found ? *found : nullptr;
    _package_lock.unlock();
    if (!package) {
        Log::warning(Channel, "package \"%s\" not loaded, ignoring unload\n", name);
        return false;
    }
    for (const ResourcePackage::Entry& entry : package->resources) {
        ResourcePool* target = pool(entry.class_key);
        if (!target || !entry.name)
            continue;
        HString resource_name;
        resource_name.borrow(entry.name, entry.hash);
        // A resource that another package brought under this name since belongs to that package.
        const char* owner = target->package_of(resource_name.hash());
        if (owner && owner != package->interned_name && std::strcmp(owner, package->interned_name) != 0)
            continue;
        target->destroy_resource(resource_name);
    }
    const FixedString<32> unloaded = package->name;
    delete_package(package);
    Log::note(Channel, "\"%s\" package unloaded\n", unloaded.text());
    return true;
}

void ResourceCache::unload_all_packages() {
    for (auto& entry : _packages) {
        const FixedString<32> name = entry.value->name;
        unload_package(name.text());
    }
    _package_lock.lock();
    // Packages that could not unload (the cache was not initialised) go with their slots.
    for (auto& entry : _packages)
        delete entry.value;
    _packages = FixedHashTab<ResourcePackage*, TableSize>();
    _package_lock.unlock();
}

// ---- reload check ----

void ResourceCache::update(f32 dt) {
    if (!Core::Instance()->is_auto_reload() || !package_reload())
        return;
    _reload_countdown -= 0.001f * dt;
    if (!(_reload_countdown < 0.0f))
        return;
    FileSystem* fs = package_fs();
    for (auto& entry : _packages) {
        ResourcePackage* package = entry.value;
        if (package->path.length() == 0)
            continue;
        const PathText path(package->path);
        if (!(package->file_time < fs->file_time(path.text, 2)))
            continue;
        InStream* stream = fs->open_input(path.text);
        if (!stream)
            continue;
        stream->_byte_order = byteOrderLittleEndian;
        reload_package(*stream, path.text);
        fs->close(stream);
    }
    _reload_countdown = _reload_interval;
}

// ---- introspection ----

bool ResourceCache::is_package_loaded(const char* name) const {
    return name && find_loaded(name) != nullptr;
}

u32 ResourceCache::package_count() const {
    u32 count = 0;
    for (const auto& entry : _packages)
        count += entry.value ? 1 : 0;
    return count;
}

u32 ResourceCache::package_state(const char* name) const {
    const ResourcePackage* package = name ? find_loaded(name) : nullptr;
    return package ? package->state : 0;
}

bool ResourceCache::package_path(const char* name, PackagePath& out) const {
    const ResourcePackage* package = name ? find_loaded(name) : nullptr;
    if (!package)
        return false;
    out = package->path;
    return true;
}

// ---- dumps ----

void ResourceCache::dump_unused() {
    Log::print("\n-- begin unused resource dump\n");
    Array<Resource*> unused(MemoryManager::tmp_allocator());
    for (auto& entry : _classes) {
        const u32 count = entry.value->collect_unused(unused);
        if (count == 0)
            continue;
        Log::print("%s (%u) :\n", entry.value->class_name().text(), count);
        for (Resource* r : unused)
            Log::print("  %s\n", r->name().text());
    }
    Log::print("-- end unused resource dump\n");
}

void ResourceCache::dump_resources(u32 detail) {
    Array<Resource*> all(MemoryManager::tmp_allocator());
    for (auto& entry : _classes) {
        const u32 count = entry.value->collect_all(all);
        Log::print("\"%s\" (%u) :\n", entry.value->class_name().text(), count);
        for (Resource* r : all)
            r->dump(detail);
    }
}

void ResourceCache::dump_memory_usage() {
    char total[StringUtil::NumberTextSize], system[StringUtil::NumberTextSize], device[StringUtil::NumberTextSize];
    Log::print("Resource memory usage:\n");
    Array<Resource*> all(MemoryManager::tmp_allocator());
    u64 all_system = 0, all_device = 0;
    for (auto& entry : _classes) {
        const u32 count = entry.value->collect_all(all);
        Log::print("  %s%s :\n", entry.value->class_name().text(), count == 1 ? "" : "s");
        u64 class_system = 0, class_device = 0;
        for (Resource* r : all) {
            const u64 s = r->system_memory(), d = r->device_memory();
            Log::print("    \"%s\" : %s = %s + %s\n", r->name().text(), thousands(total, s + d), thousands(system, s),
                       thousands(device, d));
            class_system += s;
            class_device += d;
        }
        Log::print("    total: %s = %s + %s\n", thousands(total, class_system + class_device),
                   thousands(system, class_system), thousands(device, class_device));
        all_system += class_system;
        all_device += class_device;
    }
    Log::print("  total : %s = %s + %s\n", thousands(total, all_system + all_device), thousands(system, all_system),
               thousands(device, all_device));
}
