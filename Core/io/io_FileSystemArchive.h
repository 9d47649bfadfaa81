// The archive file system (slot 3 of the file-system table): read-only access to one package archive
// ("TARC", see tools/tarc_writer.h for the layout), or to a source directory on disk in its place.
// Channel "ArchiveFS".
//
// Bound, the archive's file is mapped read-only: its name and entry tables are read where they lie and
// its data blob is served from there (the disk's stream of the archive stays open while the file system
// lives; a disk whose streams cannot give the blob in place gives a copy of it, and the names are then
// copied as well), and every open is an InMemStream over an entry: stored entries
// point into the blob, compressed ones (LZF, LZ4) are unpacked into the fixed region "ArchMem" of
// buffer_size bytes, so the compressed entries open at one time must fit it together. Names compare as
// paths (case-insensitive, '/' and '\' alike, one trailing separator ignored, one leading separator
// naming the archive's root); the first usable entry of the name in file order wins, found through a
// hash index of the names built at the first look-up, so an open takes a fixed number of steps however
// many entries the archive holds (without memory for the index, look-ups walk the entries in file
// order). Closed entry streams are kept for the next opens. An entry whose data does not lie inside
// the blob, or does not unpack to exactly its stated size, is refused.
//
// Unbound (no archive, a damaged one, or an existing source directory), every request goes to the disk
// file system: a relative path under the source directory when one is set, anything else unchanged. A
// relative path that would leave the source directory is refused. Operations that change files are not
// offered. Any thread may open, close, look up and list at any time: one lock of the file system's own
// guards its state (the disk's streams it hands on are closed after that lock is left).
#pragma once

#include "Core/io/NameTable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/str/FilePath.h"

#include <atomic>
#include <mutex>

class InMemStream;
class SpaceAlloc;

class ArchiveFS : public FileSystem {
public:
    static constexpr u32 DefaultBufferSize = 65536;
    // The longest pass-through path (source directory, '/', path) in characters.
    static constexpr u32 PassThroughPathSize = 507;

    // Empty and unbound: every request goes to the disk.
    ArchiveFS();
    // Destroys the streams still open, the "ArchMem" region, the tables and the blob.
    ~ArchiveFS() override;

    // Reads the archive once (see the file comment); called once, at start-up. archive_file and
    // source_dir may be empty. Every outcome is logged; the file system stays usable in any case.
    void bind(const char* archive_file, const char* source_dir, u32 buffer_size);

    // Destroys "ArchMem" (once no unpacked entry is open any longer) and leaves the archive unbound.
    void uninitialize() override;

    bool exists(const char* path) override;
    // Bound: the entries whose names match the wildcard ('*' only, case-sensitive), as stored, in entry
    // order; true. Unbound: the disk's listing; true.
    bool list_files_w(const char* wildcard, Array<WideName>* list) override;
    bool list_files(const char* wildcard, Array<Name>* list) override;
    // Not offered: false, null or nothing.
    bool list_dirs(const char* wildcard, Array<Name>* list) override;
    bool dir_exists(const char* dir_path) override;
    bool create_dir(const char* dir_path) override;
    bool remove_dir(const char* dir_path) override;
    bool delete_files(const char* url_wildcard) override;
    bool copy_file(const char* src_file, const char* dst_file) override;
    bool move_file(const char* src_file, const char* dst_file) override;
    bool copy_files(const char* src_wildcard, const char* dst_dir) override;
    bool move_files(const char* src_wildcard, const char* dst_dir) override;
    bool set_current_dir(const char* dir_fullpath) override;
    void module_path(Array<char>* path) override;
    OutStream* open_output(const char* path) override;
    // "/".
    void current_dir_w(WideName* out) override;
    const char* current_dir(Array<char>* dir) override;
    // Bound: the archive file's time for every entry; unbound: the disk's.
    Date file_time(const char* url, u32 which) override;
    InStream* open_input_w(const char16_t* path) override;
    InStream* open_input(const char* path) override;
    // Streams of other file systems are ignored.
    void close(Stream* stream) override;

    bool is_bound() const { return _bound; }
    const char* archive_path() const { return _archive_path.text(); }
    const char* source_dir() const { return _source_dir.text(); }
    u32 entry_count() const { return _entry_count; }
    // The decompression region, or null.
    const SpaceAlloc* buffer_allocator() const { return _alloc; }

private:
    struct Entry {
        u32 name;
        u32 offset;
        u32 size;
        u32 stored;
        u32 method;
    };
    // A slot of the look-up index: the hash of the entry's folded name with its lowest bit replaced by
    // General, its name's offset (Empty for a free slot), for a stored entry that fits its data's offset
    // and size, for any other (General) the entry's index and 0; and the first InlineName bytes of the
    // name as stored, zero-padded (the whole name when it is shorter). One slot is one cache line, so a
    // look-up of a short name reads one line of the index.
    static constexpr u32 InlineName = 48;
    static constexpr u32 Empty = 0xFFFFFFFF;
    struct alignas(64) Slot {
        u32 key;
        u32 name;
        u32 offset;
        u32 size;
        char text[InlineName];
    };
    static constexpr u32 General = 1;
    struct OpenStream {
        InStream* stream;
        u8* buffer;     // null for a stream of the disk
        bool not_owned; // the buffer is the blob
    };

    // The listing of list_files and list_files_w: unbound, disk_list(path, list) lists the disk; bound,
    // add(entry_name, list) appends each matching entry as an element of list.
    template <class T, class DiskList, class Add>
    bool list_entries(const char* wildcard, Array<T>* list, DiskList disk_list, Add add);
    bool read_archive(InStream& in);
    // The name table into the name area and _name_offsets. The names stay in the archive's stream when
    // it holds them in memory; otherwise, and for a damaged table (refused with the table reader's own
    // message), the table reader takes them.
    bool read_names(InStream& in);
    bool scan_names(const u8* area, u32 bytes, u32 count);
    // The look-up index of the entry table, made once, at the first look-up: a slot for each entry that
    // names something in a table of a power of two of slots (at least two for every entry),
    // placed at the slot the hash's top bits pick or the first free one after it, in file order, so that
    // the entries of one name are met in file order. A stored entry that fits opens from its slot alone.
    // Each stored name is hashed once. False (logged) when there is no memory for it.
    bool build_index();
    // The first usable entry named path by the documented rule, walking the entries in file order.
    i32 scan_entries(const char* path, bool report, Entry* found) const;
    void report_damaged(u32 i, const char* path, const Entry& e) const;
    void release_index();
    Entry entry(u32 i) const;
    // The entry's name, or null when its index names nothing.
    const char* entry_name(u32 i) const;
    // Adopts the blob from the archive's stream: in place when the stream can give it so (the stream
    // then stays open), else as a copy.
    bool take_blob(InStream& in, u32 blob_size);
    // The hash of a path as path_equal compares it: ASCII letters folded, '\' as '/', trailing
    // separators dropped.
    static u32 path_hash(const char* path);
    static u32 path_hash(const char* path, u32 length);
    // A path as the index is asked for it: without the separator that names the archive's root, its
    // length and its hash.
    struct Query {
        const char* path;
        u32 length;
        u32 hash;
    };
    static Query make_query(const char* path);
    // Starts reading the slot the query's hash picks, once the index is made; needs no lock.
    void prefetch_slot(const Query& query) const;
    // True when the first usable entry named the query's path was found (into found); damaged entries of
    // that name are logged when report.
    bool find_entry(const Query& query, bool report, Entry* found);
    bool entry_fits(const Entry& e) const;
    // Points the stream at the entry's bytes: a stored entry's in the blob, a compressed one's unpacked
    // into "ArchMem", which the stream's record (the last of the open list) then owns. The stream is null
    // when none could be had. False (logged) when the entry cannot be opened.
    bool open_entry(const Entry& e, InMemStream* stream);
    // An InMemStream over the bytes, from the spare streams when one is left; null when none could be had.
    InMemStream* make_stream(const u8* data, u32 size);
    void destroy_stream(InStream* stream);
    // The path as the disk is asked for it (the path itself, or formed in buffer), or null (logged) when
    // it leaves the source directory or does not fit.
    const char* pass_through(const char* path, char (&buffer)[PassThroughPathSize + 1]) const;
    // Number of open streams whose buffers lie in "ArchMem".
    u32 unpacked_open() const;
    void release_buffer();
    bool track(InStream* stream, u8* buffer, bool not_owned);
    void forget_archive();

    // Guards everything below; taken by each public operation.
    std::mutex _lock;
    FilePath _archive_path;
    FilePath _source_dir;
    // The names when they could not stay in the archive's stream.
    NameTable _names;
    const char* _name_area = nullptr;
    u32 _name_bytes = 0;          // the bytes of the name area that may be read
    bool _names_in_place = false; // then 15 bytes past the name area may be read too
    Array<u32> _name_offsets;
    // The entry table, where the archive's stream holds it.
    const u8* _table = nullptr;
    u32 _blob_size = 0;
    const u8* _blob = nullptr;
    u8* _blob_copy = nullptr;            // the blob when it could not be mapped ("StdMem")
    InStream* _archive_stream = nullptr; // the mapped archive, open on _archive_disk
    FileSystem* _archive_disk = nullptr;
    bool _bound = false;
    u32 _entry_count = 0;
    // The index, its slots aligned to cache lines in _slot_block; null without one.
    Slot* _slots = nullptr;
    void* _slot_block = nullptr;
    u32 _slot_mask = 0;
    u32 _slot_shift = 0;
    bool _index_tried = false;
    // The slots once the index is made (after _slot_shift), for the read ahead of the lock.
    std::atomic<const Slot*> _ready_slots{nullptr};
    Array<OpenStream> _open;
    // Memory of closed entry streams, kept for the next opens.
    Array<void*> _spare_streams;
    SpaceAlloc* _alloc = nullptr;
    void* _alloc_block = nullptr;
};
