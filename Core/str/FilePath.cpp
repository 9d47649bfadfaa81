#include "Core/str/FilePath.h"

#include "Core/str/StringUtil.h"

#include <cstring>

void FilePath::assign(const char* text) {
    FixedString<256>::assign(text ? text : "");
    StringUtil::set_path_delimiter(buffer(), '/', Capacity + 1);
    update_length();
}

void FilePath::assign_joined(const char* dir, const char* name) {
    if (!dir || !name)
        return;
    // Joined in a buffer of its own, so either part may be this path's own text.
    char joined[Capacity + 1];
    u32 n = 0;
    const auto append = [&](const char* part) {
        while (*part && n < Capacity)
            joined[n++] = *part++;
    };
    if (*dir) {
        append(dir);
        append("/");
    }
    append(name);
    joined[n] = 0;
    assign(joined);
}

bool FilePath::is_absolute() const {
    return StringUtil::is_absolute_path(text());
}

bool FilePath::operator==(const FilePath& other) const {
    return StringUtil::path_equal(text(), other.text());
}

void PathList::add(const char* path) {
    const FilePath entry(path);
    for (const FilePath& existing : *this)
        if (existing == entry)
            return;
    push_back(entry);
}
