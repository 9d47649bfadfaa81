// ResourceCache: the registry of resource pools and the loader of compiled packages ("TP25").
//
// Subsystems register one pool per resource class; packages are then loaded by name, each bringing a
// set of resources that the cache hands to the pools of their classes, and unloaded as a whole. A
// package is known by its name: its file name without directory and extension, at most 27 characters.
// Packages named in a package's reference list are loaded before its resources. While Core's
// auto-reload and the cache's package-reload switch are on, the per-frame update re-reads every package
// whose file changed and rebuilds its resources in place. Messages go to the channel "ResourceCache";
// the dumps are raw log text.
//
// Package file (little-endian):
//   0   "TP25"
//   4   u16 compiler version (bits 12-15 major, 0-11 minor); u16 year; u8 month, day, hour, minute
//   12  u32 R, then R bytes of reference list: package names, each NUL-terminated and zero-padded to 4
//   ..  the resource names as a stored NameTable (u32 T, u32 K, T bytes of names)
//   ..  u32 N, then N entries of 16 bytes: class key, 0, name index, 0
//   ..  u32 D, then D bytes of data: the N records in table order, each a 20-byte record header
//       (rc_Resource.h) and (record size - 16) stored payload bytes; the next record starts record
//       size + 4 bytes after the start of this one.
// Every size, count and offset read from a package is checked before it is used: a package whose
// tables do not fit is refused, a damaged record ends the reading of records, and what was loaded
// before stays.
//
// Locks: the package lock guards the package table; nothing else locks, so the cache is used from
// one thread at a time.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Timespan.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/FixedHashTab.h"
#include "Core/ct/HashTab.h"
#include "Core/io/NameTable.h"
#include "Core/mt/mt_EventWin32.h"
#include "Core/mt/mt_Thread.h"
#include "Core/str/FilePath.h"
#include "Core/str/FixedString.h"
#include "Core/str/HString.h"

class InMemStream;
class InStream;
class Resource;
struct ResourceHeader;
class ResourcePool;
struct ResourcePackage;

class ResourceCache : public Updatable {
public:
    static constexpr u32 TableSize = 128;
    static constexpr u32 MaxReferenceBytes = 1024;
    static constexpr u32 InitialBufferSize = 1u << 20;
    static constexpr u32 MaxPackageName = 27;
    using PackagePath = FixedWString<2048>;

    // Package states.
    enum PackageState : u32 { packageLoading = 1, packageLoaded = 2 };

    // The process's cache, created on first use.
    static ResourceCache* Instance();

    // Tests make caches of their own; the engine uses Instance().
    ResourceCache();
    ~ResourceCache() override;

    // The first call adds the search paths "." and "" and notes "initialized\n"; every call enables
    // the per-frame update. Always true.
    bool initialize();
    // Unloads every package, empties and forgets every pool, clears the search paths and frees the
    // decompression buffer. Always true.
    bool uninitialize();
    bool is_initialized() const { return _initialized; }

    // Makes the pool findable by its class key (a pool registered under the key before is replaced).
    void register_class(ResourcePool* pool);
    // Destroys the pool's resources and forgets the pool (it is not deleted).
    void unregister_class(ResourcePool* pool);
    // The pool registered under the class key, or null.
    ResourcePool* pool(u32 class_key) const;

    // Through the pool of the class (its builder included); null when absent, with a warning the first time
    // the name is missed since the last package load or unload.
    Resource* find(const ShortName& class_name, const HString& name);
    // True the first time since the last package load or unload that a lookup of the kind (the hash of a class
    // or lookup name) misses the name (its hash): the caller logs that miss, and the next misses of the pair go
    // unlogged, however often a frame asks. Any thread.
    bool first_miss(u32 kind, u32 name);
    Resource* find_by_id(const ShortName& class_name, u32 id);
    // Moves on whenever a package comes or goes (never 0): a look-up that missed may find its resource now.
    u32 package_generation() const { return _package_generation; }
    // ResourcePool::memory_usage of the class; 0 for an unknown class.
    u32 memory_usage(const ShortName& class_name, u32 kind);

    // Loads the package found for the name (UTF-8; a directory relative to the search paths may be
    // given; the extension is ignored). True when it is loaded now or was loaded already.
    bool load_package(const char* name);
    // Reads a package from memory under the name unless a package of that name is loaded already.
    bool load_builtin_package(InStream& stream, const char* name);
    // Reads a package from the stream, positioned at its signature; path is its file (or its name),
    // whose file name without extension names the package. False for a wrong signature or damaged
    // tables (nothing is then added), true otherwise, even when records could not be loaded.
    bool read_package(InStream& stream, const char* path);
    // Re-reads a loaded package and loads every record into the resource already present under its
    // name (new names are added). Resources the new contents no longer hold stay in their pools.
    bool reload_package(InStream& stream, const char* path);
    // Destroys the resources the package's table names (those another package has taken over since
    // stay) and forgets the package. name is the bare package name; an extension is ignored.
    bool unload_package(const char* name);
    void unload_all_packages();
    // The full path of the file that the search paths give for the name; output untouched when none.
    void find_package_file(const char* name, PackagePath& output);

    void dump_unused();
    void dump_resources(u32 detail);
    void dump_memory_usage();

    // Whether the per-frame update re-reads changed packages (on by default; Core's auto-reload must
    // be on too).
    void set_package_reload(bool enabled) { _flags = enabled ? (_flags | flagPackageReload) : 0; }
    bool package_reload() const { return (_flags & flagPackageReload) != 0; }
    // Seconds between two reload checks (5 by default).
    void set_reload_interval(f32 seconds) { _reload_interval = seconds; }

    // The per-frame reload check; dt in milliseconds.
    void update(f32 dt) override;

    // Introspection for tools and tests.
    bool is_package_loaded(const char* name) const;
    u32 package_count() const;
    u32 package_state(const char* name) const;
    // The file a loaded package was found in (empty when none); false when it is not loaded.
    bool package_path(const char* name, PackagePath& out) const;
    const Array<FilePath>& search_paths() const { return _search_paths; }
    PathList& search_paths() { return _search_paths; }
    u32 buffer_capacity() const { return _buffer_capacity; }

private:
    enum : u32 { flagPackageReload = 1 };

    struct Header;
    struct Tables;

    // The file that load_package found for a bare package name, while it reads that package.
    struct Found {
        const PackagePath* path = nullptr;
        const char* name = nullptr;
    };

    // find_package_file; true when it warned about several files of the name.
    bool search_package_file(const char* name, PackagePath& output);
    ResourcePackage* find_loaded(const char* name) const;
    // The package name of a path: file name without directory and extension, cut to 27 characters.
    static void package_name_of(const char* path, FixedString<32>& name);
    const char* intern(const char* name);
    bool read_header(InStream& stream, const char* path, Header& header);
    bool read_references(InStream& stream, const char* path, u32 size, bool load_them);
    bool read_tables(InStream& stream, const char* path, Tables& tables);
    void read_records(InStream& stream, const char* path, ResourcePackage& package, u32 data_size, bool reload);
    // The records of the data section at the stream's position; section is the first held bytes of it where
    // the stream holds them in memory, or null: records (or their headers) beyond them are read through the
    // stream. The bytes of the section that the records read took.
    u64 read_record_list(InStream& stream, const char* path, ResourcePackage& package, u32 data_size, bool reload,
                         const u8* section, u64 held);
    struct RecordRun;
    // The records from index on that lie wholly within the held bytes of the section, up to the first that
    // does not (or the end); index and the bytes taken move on with them. What stops them is left to the general
    // reading, which reports it.
    u64 read_held_records(RecordRun& run, const u8* section, u64 held, u32& index);
    // The pool that takes record i, whose class key is given; null, logged, when the record is skipped.
    ResourcePool* record_target(RecordRun& run, u32 i, u32 class_key);
    // Hands record i to its pool: ready says that the run's record stream holds it.
    void create_record(RecordRun& run, ResourcePool& target, u32 i, bool ready);
    // prepare_record for a record whose stored bytes follow its header raw_header in memory: the record stream
    // holds the record, the payload decoded, or its header alone when defer allows that for it.
    bool prepare_held(const u8* raw_header, bool defer, InMemStream& record);
    // Points the empty record stream at the record whose header is raw_header; its stored bytes are at held
    // when the stream holds them in memory, else at the stream's position. It stays empty (size 0) when its
    // buffer could not be had or its payload not be decompressed.
    bool prepare_record(InStream& stream, const ResourceHeader& header, bool defer, const u8* raw_header,
                        const u8* held, InMemStream& record);
    // The decompression buffer holds need bytes: at once when it already does, else grown (false, logged, when
    // it cannot be).
    bool reserve_buffer(u64 need) { return (_buffer && need <= _buffer_capacity) || grow_buffer(need); }
    bool grow_buffer(u64 need);
    void store_file_time(ResourcePackage& package);
    void delete_package(ResourcePackage* package);
    // A package came or went: misses are reported again.
    void new_package_generation();

    bool _initialized = false;
    bool _search_paths_added = false;
    FixedHashTab<ResourcePool*, TableSize> _classes;
    // Moves on whenever a class is registered or unregistered.
    u32 _class_generation = 0;
    FixedHashTab<ResourcePackage*, TableSize> _packages;
    Mutex _package_lock;
    // The misses reported, each with the package generation it was reported in.
    Mutex _miss_lock;
    HashTab<u32> _misses;
    u32 _package_generation = 1;
    PathList _search_paths;
    f32 _reload_interval = 5.0f;
    f32 _reload_countdown = 0.0f;
    u8* _buffer = nullptr;
    u32 _buffer_capacity = InitialBufferSize;
    u32 _flags = flagPackageReload;
    // Package names stay valid for as long as the cache lives: pools keep them in their entries.
    NameTable _package_names;
    Found _found;
    // The background loader: created with the cache, never started.
    Mutex _loader_lock;
    EventWin32 _loader_event{false};
    Thread _loader{"ResCache.Loader"};
};
