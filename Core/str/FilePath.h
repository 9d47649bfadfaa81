// FilePath: a normalised path of at most 251 characters with '/' as its separator, stored as a
// FixedString<256> (u32 length, then 252 bytes of text).
#pragma once

#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"

class FilePath : public FixedString<256> {
public:
    FilePath() = default;
    FilePath(const char* text) { assign(text); }

    // The first 251 characters of the text, normalised with '/'; null gives the empty path.
    void assign(const char* text);
    FilePath& operator=(const char* text) {
        assign(text);
        return *this;
    }
    // directory + '/' + name (the name alone when the directory is empty), normalised; a longer result is
    // cut to 251 characters before normalising. Nothing changes when either is null.
    void assign_joined(const char* dir, const char* name);

    bool is_absolute() const;
    // StringUtil::path_equal of the texts.
    bool operator==(const FilePath& other) const;
};

static_assert(sizeof(FilePath) == 256);

// The de-duplicated list of search paths: FilePath entries on "TmpMem", never two that
// StringUtil::path_equal finds equal. Indexing asserts "i < _used".
class PathList : public Array<FilePath> {
public:
    PathList() : Array<FilePath>(MemoryManager::tmp_allocator()) {}

    // Appends the path normalised as a FilePath (null gives the empty path) unless an equal one is
    // present; a list that cannot grow stays as it was.
    void add(const char* path);
};
