// The archive file system (slot 3 of the file-system table): read-only access to one package archive
// ("TARC", see tools/tarc_writer.h for the layout), or to a source directory on disk in its place.
// Channel "ArchiveFS".
//
// Bound, the archive's tables are in memory and its data blob is mapped read-only from the file (the
// disk's stream of the archive stays open while the file system lives; a disk whose streams cannot be
// read in place gives a copy instead), and every open is an InMemStream over an entry: stored entries
// point into the blob, compressed ones (LZF, LZ4) are unpacked into the fixed region "ArchMem" of
// buffer_size bytes, so the compressed entries open at one time must fit it together. Names compare as
// paths (case-insensitive, '/' and '\' alike, one trailing separator ignored, one leading separator
// naming the archive's root); the first usable entry of the name in file order wins, found through a
// hash index of the names, so an open costs the same however many entries the archive holds. An entry
// whose data does not lie inside the blob, or does not unpack to exactly its stated size, is refused.
//
// Unbound (no archive, a damaged one, or an existing source directory), every request goes to the disk
// file system: a relative path under the source directory when one is set, anything else unchanged. A
// relative path that would leave the source directory is refused. Operations that change files are not
// offered. Main thread only.
#pragma once

#include "Core/io/NameTable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/str/FilePath.h"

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
    struct OpenStream {
        InStream* stream;
        u8* buffer;     // null for a stream of the disk
        bool not_owned; // the buffer is the blob
    };

    // The listing of list_files and list_files_w: unbound, disk_list(path, list) lists the disk; bound,
    // add(entry_name, list) appends each matching entry as an element of list.
    template <class T, class DiskList, class Add>
    bool list_entries(const char* wildcard, Array<T>* list, DiskList disk_list, Add add);
    // The look-up index: open addressing over a power of two of slots, each an entry's index + 1 (0:
    // empty), with the hash of every entry's folded name beside the entries. Entries are entered in file
    // order, so the entries of one name are met in file order along its probe sequence.
    bool read_archive(InStream& in);
    // Adopts the blob from the archive's stream: in place when the stream can give it so (the stream
    // then stays open), else as a copy.
    bool take_blob(InStream& in, u32 blob_size);
    bool build_index();
    // The hash of a path as path_equal compares it: ASCII letters folded, '\' as '/', trailing
    // separators dropped.
    static u32 path_hash(const char* path);
    // The first usable entry named path, or -1; damaged entries of that name are logged when report.
    i32 find_entry(const char* path, bool report) const;
    bool entry_fits(const Entry& e) const;
    InStream* open_entry(const Entry& e);
    // The path as the disk is asked for it (the path itself, or formed in buffer), or null (logged) when
    // it leaves the source directory or does not fit.
    const char* pass_through(const char* path, char (&buffer)[PassThroughPathSize + 1]) const;
    // Number of open streams whose buffers lie in "ArchMem".
    u32 unpacked_open() const;
    void release_buffer();
    bool track(InStream* stream, u8* buffer, bool not_owned);

    FilePath _archive_path;
    FilePath _source_dir;
    NameTable _names;
    u32 _blob_size = 0;
    const u8* _blob = nullptr;
    u8* _blob_copy = nullptr;             // the blob when it could not be mapped ("StdMem")
    InStream* _archive_stream = nullptr;  // the mapped archive, open on _archive_disk
    FileSystem* _archive_disk = nullptr;
    bool _bound = false;
    Array<Entry> _entries;
    u32 _entry_count = 0;
    Array<u32> _index;
    Array<u32> _hashes;
    Array<OpenStream> _open;
    SpaceAlloc* _alloc = nullptr;
    void* _alloc_block = nullptr;
};
