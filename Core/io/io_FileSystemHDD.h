// The disk file system (slot 0 of the file-system table). Channel "FileSystemHDD".
//
// Listings match the last path component case-insensitively with '*' (any run) and '?' (one
// character); a pattern ending in ".*" also matches names without a dot, and '[' is an ordinary
// character. Results are sorted by name. A symbolic link is listed as a file, whatever it points to,
// so a recursive removal deletes the link and never what lies behind it.
//
// Streams may be opened and closed from any thread: the list of open streams is guarded by a lock of
// the file system's own.
#pragma once

#include "Core/io/io_FileSystem.h"

#include <mutex>

class FileSystemHDD : public FileSystem {
public:
    FileSystemHDD();
    // Frees the open list but not streams still open.
    ~FileSystemHDD() override;

    bool exists(const char* path) override;
    bool list_files_w(const char* wildcard, Array<WideName>* list) override;
    bool list_files(const char* wildcard, Array<Name>* list) override;
    bool list_dirs(const char* wildcard, Array<Name>* list) override;
    // Alike when both name the same directory (after separators are normalised; no directory part is ".")
    // and the same last component.
    bool lists_alike(const char* a, const char* b) override;
    bool dir_exists(const char* dir_path) override;
    bool create_dir(const char* dir_path) override;
    bool remove_dir(const char* dir_path) override;
    bool delete_files(const char* url_wildcard) override;
    bool copy_file(const char* src_file, const char* dst_file) override;
    bool move_file(const char* src_file, const char* dst_file) override;
    bool copy_files(const char* src_wildcard, const char* dst_dir) override;
    bool move_files(const char* src_wildcard, const char* dst_dir) override;
    void current_dir_w(WideName* out) override;
    const char* current_dir(Array<char>* dir) override;
    bool set_current_dir(const char* dir_fullpath) override;
    void module_path(Array<char>* path) override;
    Date file_time(const char* url, u32 which) override;
    InStream* open_input_w(const char16_t* path) override;
    InStream* open_input(const char* path) override;
    InStream* open_input_partial(const char* path) override;
    OutStream* open_output(const char* path) override;
    void close(Stream* stream) override;

    // True when name matches the wildcard under the listing rules above.
    static bool match_name(const char* pattern, const char* name);

    // The number of streams open on this file system.
    u32 open_count();

    // How many listings, of every file system of the process, were read again from the kept ones of settled
    // folders in place of the disk.
    static u64 kept_listings_read();

private:
    // Lists the entries of the wildcard's directory that match it and are directories (want_dirs)
    // or files, as UTF-8 paths; false when nothing matched.
    bool find_files(const char* wildcard, bool want_dirs, Array<Name>* list);
    bool copy_or_move_files(const char* src_wildcard, const char* dst_dir, bool move);
    bool track(Stream* stream);
    InStream* open_input_mode(const char* path, bool partial);

    std::mutex _open_lock;
    Array<Stream*> _open; // guarded by _open_lock
};
