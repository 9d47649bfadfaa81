#include "Core/str/StringUtil.h"

#include "Core/base/Debug.h"
#include "Core/ct/Array.h"
#include "Core/str/FixedString.h"

#include <cctype>

namespace StringUtil {

namespace {

template <class C> u32 length_of(const C* text) {
    u32 n = 0;
    while (text[n])
        ++n;
    return n;
}

// Removes count units at pos from a text of length n (terminator included in the move).
template <class C> void erase(C* t, u32& n, u32 pos, u32 count) {
    for (u32 i = pos; i + count <= n; ++i)
        t[i] = t[i + count];
    n -= count;
}

template <class C> bool is_space(C c) {
    return c == C(' ') || c == C('\t') || c == C('\n') || c == C('\r');
}

template <class C> bool is_letter(C c) {
    return (c >= C('a') && c <= C('z')) || (c >= C('A') && c <= C('Z'));
}

// Surrounding whitespace and one pair of quotes per pass, until a pass changes nothing.
template <class C> void strip(C* t, u32& n) {
    for (bool changed = true; changed;) {
        changed = false;
        u32 lead = 0;
        while (lead < n && is_space(t[lead]))
            ++lead;
        if (lead) {
            erase(t, n, 0, lead);
            changed = true;
        }
        while (n && is_space(t[n - 1])) {
            t[--n] = 0;
            changed = true;
        }
        u32 first = 0;
        while (first < n && t[first] != C('"'))
            ++first;
        u32 second = first + 1;
        while (second < n && t[second] != C('"'))
            ++second;
        if (second < n) {
            erase(t, n, second, 1);
            erase(t, n, first, 1);
            changed = true;
        }
    }
}

// Removes "x/.." segments; a path that begins with "../" keeps all of them.
template <class C> void resolve_parents(C* t, u32& n, C delim) {
    if (n < 4 || (t[0] == C('.') && t[1] == C('.') && t[2] == delim))
        return;
    for (u32 i = 2; i < n;) {
        if (t[i - 2] == delim && t[i - 1] == C('.') && t[i] == C('.') && (i + 1 == n || t[i + 1] == delim)) {
            u32 start = i - 2;
            while (start > 0 && t[start - 1] != delim && t[start - 1] != C(':'))
                --start;
            if (start < i - 2) {
                erase(t, n, start, i - start + 1 + (i + 1 < n ? 1 : 0));
                i = start + 1 > 2 ? start + 1 : 2;
                continue;
            }
        }
        ++i;
    }
}

template <class C> void normalise(C* t, C delim, u32 size) {
    u32 n = length_of(t);
    strip(t, n);
    const C other = delim == C('/') ? C('\\') : C('/');
    if (n >= 2) {
        for (u32 i = 1; i < n; ++i)
            if (t[i] == other)
                t[i] = delim;
        for (u32 i = 1; i < n;) {
            if (t[i] == delim && t[i - 1] == delim)
                erase(t, n, i, 1);
            else
                ++i;
        }
        if (n >= 2 && t[0] == C('.') && t[1] == delim)
            erase(t, n, 0, 2);
        for (u32 i = 1; i < n;) {
            if (t[i] == C('.') && (t[i - 1] == delim || t[i - 1] == C(':'))) {
                if (i + 1 == n) {
                    erase(t, n, i, 1);
                    continue;
                }
                if (t[i + 1] == delim) {
                    erase(t, n, i, 2);
                    continue;
                }
            }
            ++i;
        }
        resolve_parents(t, n, delim);
    }
    if (!(n > 2 && t[0] == C('/') && t[1] != C('/'))) {
        u32 lead = 0;
        while (lead < n && t[lead] == delim)
            ++lead;
        erase(t, n, 0, lead);
    }
    while (n && t[n - 1] == delim)
        t[--n] = 0;
    // "c:abc" becomes "c:/abc", cut to the buffer when it does not fit.
    if (n > 3 && is_letter(t[0]) && t[1] == C(':') && t[2] != C('/') && t[2] != C('\\') && size > n) {
        const u32 grown = n + 1 < size ? n + 1 : size - 1;
        for (u32 i = grown - 1; i > 2; --i)
            t[i] = t[i - 1];
        t[2] = C('/');
        t[grown] = 0;
    }
}

} // namespace

void set_path_delimiter(char* text, char delim, u32 size) {
    ASSERT(delim == '\\' || delim == '/');
    if (text)
        normalise(text, delim, size);
}

void set_path_delimiter_w(char16_t* text, char16_t delim, u32 size) {
    ASSERT_TEXT(delim == u'\\' || delim == u'/', "delim == L'\\\\' || delim == L'/'");
    if (text)
        normalise(text, delim, size);
}

namespace {

// Stores count characters and a terminator; an array that cannot grow keeps its previous content.
void store_part(Array<char>* out, const char* text, u32 count) {
    if (!out || !out->resize(count + 1))
        return;
    for (u32 i = 0; i < count; ++i)
        out->data()[i] = text[i];
    out->data()[count] = 0;
}

} // namespace

const char* file_part(const char* path) {
    if (!path)
        return "";
    for (u32 i = length_of(path); i-- > 1;)
        if (path[i] == '/' || path[i] == '\\')
            return path + i + 1;
    return path;
}

void split_path(const char* path, Array<char>* dir, Array<char>* file) {
    const char* name = file_part(path);
    store_part(dir, path, path && name != path ? u32(name - path - 1) : 0);
    store_part(file, name, length_of(name));
}

void split_extension(const char* name, Array<char>* base, Array<char>* ext) {
    const u32 n = name ? length_of(name) : 0;
    u32 p = n;
    for (u32 i = n; i-- > 0;)
        if (name[i] == '.') {
            p = i;
            break;
        }
    if (p == n) {
        store_part(base, name, n);
        store_part(ext, "", 0);
        return;
    }
    store_part(base, name, p);
    store_part(ext, name + p + 1, n - p - 1);
}

void split_path_w(const char16_t* path, FixedWString<4096>* dir, FixedWString<4096>* file) {
    const u32 n = path ? length_of(path) : 0;
    u32 p = n;
    for (u32 i = n; i-- > 1;)
        if (path[i] == u'/' || path[i] == u'\\') {
            p = i;
            break;
        }
    if (p == n) {
        if (dir)
            dir->assign(nullptr);
        if (file)
            file->assign(path);
        return;
    }
    if (dir)
        dir->assign_units(path, p);
    if (file)
        file->assign(path + p + 1);
}

bool path_stays_inside(const char* path) {
    i32 depth = 0;
    for (const char* p = path; *p;) {
        const char* end = p;
        while (*end && *end != '/' && *end != '\\')
            ++end;
        const size_t length = size_t(end - p);
        if (length == 2 && p[0] == '.' && p[1] == '.') {
            if (--depth < 0)
                return false;
        } else if (length > 0 && !(length == 1 && p[0] == '.')) {
            ++depth;
        }
        p = *end ? end + 1 : end;
    }
    return true;
}

bool path_equal(const char* a, const char* b) {
    if (!a)
        a = "";
    if (!b)
        b = "";
    const auto separator = [](char c) { return c == '/' || c == '\\'; };
    for (; *a && *b; ++a, ++b) {
        // Bytes alike are alike in every case: the case is looked up only where they differ.
        if (*a == *b || (separator(*a) && separator(*b)))
            continue;
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    }
    if (!*a && !*b)
        return true;
    const char* rest = *a ? a : b;
    return separator(rest[0]) && rest[1] == 0;
}

bool is_absolute_path(const char* path) {
    if (!path || !*path)
        return false;
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    if (letter(path[0]) && path[1] == ':')
        return true;
    if (path[0] == '\\' && path[1] == '\\' && path[2] == '?' && path[3] == '\\' && letter(path[4]) && path[5] == ':')
        return true;
    // On this platform a path from the root is absolute.
    if (path[0] == '/')
        return true;
    static const char* const prefixes[] = {"/app_home", "/dev", "host0:", "ux0:", "app0:", "game:", "/host/", "/app0/"};
    for (const char* prefix : prefixes) {
        u32 i = 0;
        while (prefix[i] && std::tolower(static_cast<unsigned char>(path[i])) == prefix[i])
            ++i;
        if (!prefix[i])
            return true;
    }
    return false;
}

bool is_absolute_path_w(const char16_t* path) {
    char text[1024];
    utf16_to_utf8(path, sizeof(text), text);
    return is_absolute_path(text);
}

} // namespace StringUtil
