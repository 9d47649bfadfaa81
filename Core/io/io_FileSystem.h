// The file-system interface and the numbered table of file systems.
//
// Slot 0 is the disk, slot 3 the package archive; slots 1 and 2 stay empty, and an empty slot gives
// slot 0. Paths are UTF-8 unless an operation takes UTF-16; '/' and '\' both separate, results use '/'.
// Every stream an open operation returns is owned by that file system until it is handed back to its
// close, which destroys it; callers never delete streams themselves. Failures are reported by the
// result (false, null, an unchanged output); a null path argument is an assertion failure.
#pragma once

#include "Core/base/Timespan.h"
#include "Core/ct/Array.h"
#include "Core/da/da_Tree.h"
#include "Core/str/FixedString.h"

#include <cstring>

class Stream;
class InStream;
class OutStream;

class FileSystem {
public:
    // A listed name in UTF-16 (4092 bytes: count, byte size, up to 2044 units).
    using WideName = FixedWString<4092>;
    // A listed name in UTF-8, NUL-terminated, at most 1024 bytes.
    using Name = Array<char>;

    static constexpr u32 SlotCount = 4;
    static constexpr char separator = '/';

    // The file system in slot index (0..3); an empty slot gives slot 0, which is created as the disk
    // file system when it is empty too.
    static FileSystem* Instance(u32 index);
    // Fills the table from the file-system configuration node (may be null): the disk file system in
    // slot 0 and the archive file system in slot 3, bound with the attributes "archive_file",
    // "source_dir" and "buffer_size" (65536 when absent) of the node's child "archive" when it has one;
    // then initializes every present slot from 0 to 3. A slot that already holds a file system keeps it,
    // so that the streams it handed out stay valid. (Defined with the configuration readers, which sit
    // above the file systems.)
    static void setup(const DataTree::Node* config);
    // The file system in slot index, or null when the slot is empty or the index is 4 or more.
    static FileSystem* slot(u32 index);
    // Puts fs (may be null) into slot index, which then owns it, and hands back the file system that
    // was there, now the caller's. The filling step of start-up; an index of 4 or more changes nothing
    // and hands fs back.
    static FileSystem* set_slot(u32 index, FileSystem* fs);

    FileSystem() = default;
    FileSystem(const FileSystem&) = delete;
    FileSystem& operator=(const FileSystem&) = delete;
    virtual ~FileSystem();

    virtual bool initialize() { return true; }
    virtual void uninitialize() {}

    // True when anything matches path (wildcards allowed).
    virtual bool exists(const char* path) = 0;
    // The files (or directories) matching the wildcard, each as its directory part ("." without one),
    // '/', name. The list is emptied first; false when nothing matched.
    virtual bool list_files_w(const char* wildcard, Array<WideName>* list) = 0;
    virtual bool list_files(const char* wildcard, Array<Name>* list) = 0;
    virtual bool list_dirs(const char* wildcard, Array<Name>* list) = 0;
    // True when list_files gives the same answer and names for both wildcards, so that a caller listing
    // both may list once. The base says so only for equal texts.
    virtual bool lists_alike(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }
    // True for an existing directory (and for an existing plain file).
    virtual bool dir_exists(const char* dir_path) = 0;
    // Creates every missing directory of the path; true when it exists afterwards.
    virtual bool create_dir(const char* dir_path) = 0;
    // Removes the directory with everything in it, read-only files included.
    virtual bool remove_dir(const char* dir_path) = 0;
    // Deletes every file matching the wildcard, stopping at the first failure; no match is success.
    virtual bool delete_files(const char* url_wildcard) = 0;
    // Copies (replacing a read-only or hidden target) or moves one file.
    virtual bool copy_file(const char* src_file, const char* dst_file) = 0;
    virtual bool move_file(const char* src_file, const char* dst_file) = 0;
    // Copies or moves every file matching src_wildcard into the existing directory dst_dir.
    virtual bool copy_files(const char* src_wildcard, const char* dst_dir) = 0;
    virtual bool move_files(const char* src_wildcard, const char* dst_dir) = 0;
    virtual void current_dir_w(WideName* out) = 0;
    // The current directory in dir; returns its text, or null on failure.
    virtual const char* current_dir(Array<char>* dir) = 0;
    virtual bool set_current_dir(const char* dir_fullpath) = 0;
    // The executable's path, file name included; unchanged on failure.
    virtual void module_path(Array<char>* path) = 0;
    // which: 0 creation, 1 last access, anything else last write; the current time when unknown.
    virtual Date file_time(const char* url, u32 which) = 0;
    // Streams, or null when the file cannot be opened.
    virtual InStream* open_input_w(const char16_t* path) = 0;
    virtual InStream* open_input(const char* path) = 0;
    // As open_input, for a caller that reads only parts of a large file: its pages may be brought in as
    // they are read rather than at once.
    virtual InStream* open_input_partial(const char* path) { return open_input(path); }
    virtual OutStream* open_output(const char* path) = 0;
    // Destroys a stream this file system opened.
    virtual void close(Stream* stream) = 0;
};
