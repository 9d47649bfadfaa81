#include "Core/str/StringUtil.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace StringUtil {

namespace {

inline void mix(u32& a, u32& b, u32& c) {
    a -= b; a -= c; a ^= (c >> 13);
    b -= c; b -= a; b ^= (a << 8);
    c -= a; c -= b; c ^= (b >> 13);
    a -= b; a -= c; a ^= (c >> 12);
    b -= c; b -= a; b ^= (a << 16);
    c -= a; c -= b; c ^= (b >> 5);
    a -= b; a -= c; a ^= (c >> 3);
    b -= c; b -= a; b ^= (a << 10);
    c -= a; c -= b; c ^= (b >> 15);
}

// A byte of the text as the signed value the stored hashes were computed with.
inline u32 k(const char* p, u32 i) { return u32(i32(static_cast<signed char>(p[i]))); }

// Four bytes of the text, each as k gives it, at its place: the little-endian word less 256 at the
// place of every byte above 0x7F (a borrow out of the top byte drops off, as it does in the sum).
inline u32 signed_word(const char* p) {
    const u32 word = u32(u8(p[0])) | u32(u8(p[1])) << 8 | u32(u8(p[2])) << 16 | u32(u8(p[3])) << 24;
    return word - ((word & 0x80808080u) << 1);
}

// The first count (below 4) bytes of the text, each as k gives it, at its place.
inline u32 signed_bytes(const char* p, u32 count) {
    switch (count) {
    case 3:
        return k(p, 0) + (k(p, 1) << 8) + (k(p, 2) << 16);
    case 2:
        return k(p, 0) + (k(p, 1) << 8);
    case 1:
        return k(p, 0);
    default:
        return 0;
    }
}

// Formats with room for `room` characters including the terminator; the result follows the rules
// of format and vformat (count written, or size when cut).
int bounded(char* buffer, u32 size, u32 room, const char* fmt, va_list args) {
    int n;
    if (room == 0) {
        n = std::vsnprintf(nullptr, 0, fmt, args);
        buffer[0] = 0;
    } else {
        n = std::vsnprintf(buffer, room, fmt, args);
    }
    if (n < 0) {
        buffer[0] = 0;
        return -1;
    }
    return u32(n) >= room ? int(size) : n;
}

} // namespace

u32 hash(const char* text) {
    return hash(text, u32(std::strlen(text)));
}

u32 hash(const char* text, u32 length) {
    u32 a = 0x9e3779b9u, b = 0x9e3779b9u, c = 0;
    const char* p = text;
    u32 remaining = length;
    while (remaining >= 12) {
        a += signed_word(p);
        b += signed_word(p + 4);
        c += signed_word(p + 8);
        mix(a, b, c);
        p += 12;
        remaining -= 12;
    }
    // The lowest byte of c takes the length, so the tail's bytes for c sit one place higher.
    c += length;
    if (remaining >= 8) {
        a += signed_word(p);
        b += signed_word(p + 4);
        c += signed_bytes(p + 8, remaining - 8) << 8;
    } else if (remaining >= 4) {
        a += signed_word(p);
        b += signed_bytes(p + 4, remaining - 4);
    } else {
        a += signed_bytes(p, remaining);
    }
    mix(a, b, c);
    return c;
}

int format(char* buffer, u32 size, const char* fmt, ...) {
    if (!buffer || size == 0 || !fmt)
        return -1;
    va_list args;
    va_start(args, fmt);
    const int result = bounded(buffer, size, size, fmt, args);
    va_end(args);
    return result;
}

int vformat(char* buffer, u32 size, const char* fmt, va_list args) {
    if (!buffer || size == 0 || !fmt)
        return -1;
    return bounded(buffer, size, size, fmt, args);
}

const char* system_error_text() {
    const int code = errno;
    thread_local char text[512];
    if (code == 0)
        return "";
    char scratch[512];
    const char* message = strerror_r(code, scratch, sizeof(scratch));
    std::snprintf(text, sizeof(text), "%s", message ? message : "");
    size_t n = std::strlen(text);
    while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n'))
        text[--n] = 0;
    return text;
}

// ---- Text helpers ----

namespace {

// True for a character of the delimiter set; the terminator never is one.
inline bool is_delimiter(char c, const char* delims) {
    return c != 0 && delims && std::strchr(delims, c);
}

inline size_t token_length(const char* p, const char* delims) {
    return delims ? std::strcspn(p, delims) : std::strlen(p);
}

} // namespace

void tokenize(const char* text, const char* delims, u32 buf_size, char* buf, u32 max_tokens, char** tokens,
              u32* token_cnt) {
    const bool have_buf = ASSERT(buf);
    const bool have_tokens = ASSERT(tokens);
    if (!ASSERT(token_cnt))
        return;
    *token_cnt = 0;
    if (!have_buf || !have_tokens)
        return;
    if (is_empty(text) || buf_size == 0) {
        if (buf_size > 0)
            buf[0] = 0;
        return;
    }
    size_t length = std::strlen(text);
    if (length > buf_size - 1)
        length = buf_size - 1;
    std::memcpy(buf, text, length);
    buf[length] = 0;

    u32 count = 0;
    char* p = buf;
    while (*p) {
        if (*p == ' ' || is_delimiter(*p, delims)) {
            *p++ = 0;
            continue;
        }
        if (count == max_tokens)
            break;
        tokens[count++] = p;
        p += token_length(p, delims);
    }
    *token_cnt = count;
}

u32 split(char* text, const char* delims, Array<char*>* out) {
    if (!text || !out)
        return 0;
    out->clear();
    char* p = text;
    while (*p) {
        if (*p == ' ' || is_delimiter(*p, delims)) {
            *p++ = 0;
            continue;
        }
        out->push_back(p);
        p += token_length(p, delims);
    }
    return out->count();
}

bool split_command_line(char* text, Array<char*>* out, bool keep_quotes) {
    if (!text)
        return true;
    char* p = text;
    for (;;) {
        while (std::isspace(static_cast<unsigned char>(*p)))
            *p++ = 0;
        if (!*p)
            return true;
        if (*p == '"') {
            if (p[1] == '"')
                return false;
            char* start = p;
            if (!keep_quotes)
                *start++ = 0;
            if (out)
                out->push_back(start);
            char* close = std::strchr(p + 1, '"');
            if (!close)
                return false;
            if (!keep_quotes)
                *close = 0;
            p = close + 1;
        } else {
            if (out)
                out->push_back(p);
            while (*p && *p != ' ' && *p != '\t')
                ++p;
        }
    }
}

namespace {

// The pattern cut at each '*': the text before it (possibly empty), then "*" itself, and the rest
// after the last '*' when it is not empty. False when the pieces do not fit the working area.
struct WildcardPieces {
    char area[WildcardAreaSize];
    const char* piece[WildcardMaxPieces];
    bool star[WildcardMaxPieces];
    u32 count = 0;
    u32 used = 0;

    bool add(const char* text, size_t length, bool is_star) {
        if (count == WildcardMaxPieces || length + 1 > WildcardAreaSize - used)
            return false;
        char* p = area + used;
        std::memcpy(p, text, length);
        p[length] = 0;
        used += u32(length + 1);
        piece[count] = p;
        star[count] = is_star;
        ++count;
        return true;
    }

    bool split(const char* pattern) {
        const char* start = pattern;
        for (const char* p = pattern; *p; ++p) {
            if (*p != '*')
                continue;
            if (!add(start, size_t(p - start), false) || !add("*", 1, true))
                return false;
            start = p + 1;
        }
        return *start == 0 || add(start, std::strlen(start), false);
    }
};

} // namespace

bool wildcard_match(const char* pattern, const char* text) {
    if (!pattern)
        pattern = "";
    if (!text)
        text = "";
    WildcardPieces pieces;
    ASSERT_TEXT(2 * std::strlen(text) < WildcardAreaSize,
                "(sizeof(pattern_groups)/sizeof(pattern_groups[0])) > 2*strlen(str)");
    if (!pieces.split(pattern)) {
        Log::error("StringUtil", "wildcard pattern of %u bytes exceeds %u pieces or %u bytes, no match\n",
                   u32(std::strlen(pattern)), WildcardMaxPieces, WildcardAreaSize);
        return false;
    }
    if (pieces.count == 0)
        return *text == 0;

    const char* cursor = text;
    for (u32 i = 0; i < pieces.count; ++i) {
        if (pieces.star[i]) {
            if (i + 1 == pieces.count)
                return true;
            cursor = std::strstr(cursor, pieces.piece[i + 1]);
            if (!cursor)
                return false;
            continue;
        }
        const size_t length = std::strlen(pieces.piece[i]);
        if (std::strncmp(cursor, pieces.piece[i], length) != 0)
            return false;
        cursor += length;
    }
    return *cursor == 0;
}

namespace {

// Reads mantissa digits (with at most one '.') starting at p; returns the position after them.
const char* read_digits(const char* p, Mantissa& mantissa) {
    bool fraction = false;
    for (;; ++p) {
        if (*p == '.' && !fraction) {
            fraction = true;
            continue;
        }
        const int d = mantissa.base == 16 ? StringUtil::hex_digit(*p) : (*p >= '0' && *p <= '9' ? *p - '0' : -1);
        if (d < 0)
            return p;
        mantissa.add(u32(d), fraction);
    }
}

// Reads an exponent's optional sign and digits at p; null when there is no digit.
const char* read_exponent(const char* p, i64& exponent) {
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return nullptr;
    i64 x = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (x < 2048)
            x = x * 10 + (*p - '0');
    exponent = negative ? -x : x;
    return p;
}

inline bool starts_with_nocase(const char* p, const char* word) {
    return strncasecmp(p, word, std::strlen(word)) == 0;
}

} // namespace

f64 parse_float(const char* text, const char** end) {
    if (!text) {
        if (end)
            *end = text;
        return 0.0;
    }
    const char* p = text;
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    auto result = [negative](f64 v) { return negative ? 0.0 - v : v; };
    auto nothing = [text, end]() {
        if (end)
            *end = text;
        return 0.0;
    };

    if (*p == 'i' || *p == 'I') {
        if (starts_with_nocase(p, "inf")) // also "infinity"
            return result(HUGE_VAL);
        return nothing();
    }
    if (*p == 'n' || *p == 'N') {
        if (starts_with_nocase(p, "nans"))
            p += 4;
        else if (starts_with_nocase(p, "nan"))
            p += 3;
        else
            return nothing();
        if (*p == '(' && end)
            *end = text;
        return 0.0;
    }

    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    Mantissa mantissa(hex ? 16 : 10, hex ? Mantissa::HexLimit : Mantissa::DecimalLimit);
    p = read_digits(hex ? p + 2 : p, mantissa);
    if (!mantissa.any)
        return nothing();

    i64 exponent = 0;
    if (hex) {
        if (*p != 'p' && *p != 'P')
            return nothing();
        p = read_exponent(p + 1, exponent);
        if (!p)
            return nothing();
    } else if (*p == 'e' || *p == 'E') {
        p = read_exponent(p + 1, exponent);
        if (!p)
            return nothing();
    }
    if (end)
        *end = p;

    const f64 m = mantissa.value();
    if (m == 0.0)
        return 0.0;
    if (hex) {
        const i64 e2 = 4 * mantissa.exponent + exponent;
        const int clamped = e2 > 100000 ? 100000 : (e2 < -100000 ? -100000 : int(e2));
        return result(std::ldexp(m, clamped));
    }
    return result(scale_decimal(m, mantissa.exponent + exponent));
}

f32 to_f32(f64 v) {
    // 2^128 - 2^103: the midpoint between FLT_MAX and the next power of two, which rounds to even,
    // that is to infinity.
    constexpr f64 Overflow = 340282356779733661637539395458142568448.0;
    static_assert(Overflow == f64(FLT_MAX) + 0x1p103);
    if (std::isnan(v))
        return f32(v);
    if (v >= Overflow)
        return HUGE_VALF;
    if (v <= -Overflow)
        return -HUGE_VALF;
    if (v > f64(FLT_MAX))
        return FLT_MAX;
    if (v < -f64(FLT_MAX))
        return -FLT_MAX;
    return f32(v);
}

bool parse_color(const char* text, f32* rgba) {
    if (!text || !rgba || text[0] != '#')
        return false;
    const size_t length = std::strlen(text);
    if (length != 7 && length != 9)
        return false;
    for (size_t i = 1; i < length; ++i)
        if (StringUtil::hex_digit(text[i]) < 0)
            return false;
    f32 out[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    for (size_t i = 0; i < (length - 1) / 2; ++i)
        out[i] = f32((StringUtil::hex_digit(text[1 + 2 * i]) * 16 + StringUtil::hex_digit(text[2 + 2 * i])) / 255.0);
    std::memcpy(rgba, out, sizeof(out));
    return true;
}

namespace {

// Output of the escapers: a piece of k characters goes in only while the length stays below
// size - 1; the first piece that does not fit ends the output.
class BoundedOutput {
public:
    BoundedOutput(char* dst, u32 size) : _dst(dst), _size(dst ? size : 0) {}
    ~BoundedOutput() {
        if (_size > 0)
            _dst[_length] = 0;
    }
    bool put(const char* piece, u32 k) {
        if (_full || u64(_length) + k + 1 >= u64(_size)) {
            _full = true;
            return false;
        }
        std::memcpy(_dst + _length, piece, k);
        _length += k;
        return true;
    }
    bool put(char c) { return put(&c, 1); }

private:
    char* _dst;
    u32 _size;
    u32 _length = 0;
    bool _full = false;
};

} // namespace

void escape(const char* src, u32 size, char* dst) {
    BoundedOutput out(dst, size);
    for (const char* p = src ? src : ""; *p; ++p) {
        bool fits = true;
        if (*p == '"')
            fits = out.put("\\\"", 2);
        else if (*p == '\n')
            fits = out.put("\\n", 2);
        else if (*p != '\r')
            fits = out.put(*p);
        if (!fits)
            break;
    }
}

void unescape(const char* src, u32 size, char* dst) {
    BoundedOutput out(dst, size);
    for (const char* p = src ? src : ""; *p; ++p) {
        bool fits;
        if (p[0] == '\\' && p[1] == 'n') {
            fits = out.put('\n');
            ++p;
        } else if (p[0] == '\\' && p[1] == '"') {
            fits = out.put('"');
            ++p;
        } else {
            fits = out.put(*p);
        }
        if (!fits)
            break;
    }
}

void xml_escape(const char* src, u32 size, char* dst) {
    BoundedOutput out(dst, size);
    for (const char* p = src ? src : ""; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        bool fits;
        switch (c) {
        case '"':
            fits = out.put("&quot;", 6);
            break;
        case '&':
            fits = out.put("&amp;", 5);
            break;
        case '\'':
            fits = out.put("&#39;", 5);
            break;
        case '<':
            fits = out.put("&lt;", 4);
            break;
        case '>':
            fits = out.put("&gt;", 4);
            break;
        case '\t':
        case '\n':
        case '\r':
            fits = out.put(char(c));
            break;
        default:
            fits = out.put(c < 0x20 || c >= 0x80 ? '.' : char(c));
            break;
        }
        if (!fits)
            break;
    }
}

char* format_thousands(char* dst, i64 value, char separator) {
    if (!dst)
        return dst;
    if (value == 0) {
        format(dst, NumberTextSize, "0");
        return dst;
    }
    int groups[8];
    int count = 0;
    for (i64 v = value; v != 0 && count < 8; v /= 1000)
        groups[count++] = int(v % 1000);
    const char sep[2] = {separator, 0};
    u32 length = 0;
    dst[0] = 0;
    for (int i = count - 1; i >= 0; --i) {
        const char* tail = i > 0 ? sep : "";
        const int n =
            format(dst + length, NumberTextSize - length, i == count - 1 ? "%i%s" : "%03i%s", groups[i], tail);
        if (n <= 0)
            break;
        length += u32(n);
        if (length >= NumberTextSize - 1)
            break;
    }
    return dst;
}

char* format_float(char* dst, f32 value) {
    if (!dst)
        return dst;
    format(dst, NumberTextSize - 1, "%.6f", f64(value));
    if (char* comma = std::strchr(dst, ','))
        *comma = '.';
    if (std::strchr(dst, '.')) {
        size_t n = std::strlen(dst);
        while (n > 0 && dst[n - 1] == '0')
            dst[--n] = 0;
        if (n > 0 && dst[n - 1] == '.')
            dst[--n] = 0;
    }
    return dst;
}

char* to_lower_copy(char* dst, const char* src, u32 size) {
    if (!ASSERT(dst && size > 0))
        return dst;
    u32 n = 0;
    for (const char* p = src ? src : ""; *p && n + 1 < size; ++p)
        dst[n++] = (*p >= 'A' && *p <= 'Z') ? char(*p - 'A' + 'a') : *p;
    dst[n] = 0;
    return dst + n;
}

} // namespace StringUtil
