// Free functions over NUL-terminated 8-bit texts.
#pragma once

#include "Core/base/Types.h"

#include <cstdarg>

template <class T> class Array;

namespace StringUtil {

// The engine's 32-bit name hash (lookup2 over the bytes taken as signed values, initial value 0).
// Bit-exact: stored and precomputed constants depend on it. The empty text gives 0xBD49D10D.
u32 hash(const char* text);
// The hash of the first length characters of text (hash(text) when length is its length), for a caller that
// has the length at hand.
u32 hash(const char* text, u32 length);

// ---- Text helpers: tokenizing, wildcards, number and colour parsing, escaping, number formatting ----
//
// Destination sizes count bytes including the terminator; output is cut to fit and always
// terminated (except where a size of 0 leaves no room for anything).

// Copies text into buf (at most buf_size - 1 characters) and cuts the copy into tokens at the
// characters of delims: delimiter characters are overwritten with NUL, and so is a space where a
// token would start (a token keeps spaces inside it and before its closing delimiter). Runs of
// delimiters give no empty tokens. At most max_tokens tokens are stored in tokens; the scan stops
// at the first token beyond the limit. *token_cnt receives the count (0 for a null or empty text or
// a null token array). A missing buf, tokens or token_cnt is an assertion failure.
void tokenize(const char* text, const char* delims, u32 buf_size, char* buf, u32 max_tokens, char** tokens,
              u32* token_cnt);

// The rules of tokenize, applied to text itself without a limit: out is emptied and receives a
// pointer to each token. Returns the number of tokens; 0 for a null text or a null out.
u32 split(char* text, const char* delims, Array<char*>* out);

// Cuts a command line into arguments in place: whitespace separates them, and a double-quoted
// argument runs to the next double quote (with keep_quotes its quotes stay in the argument). Each
// argument's start is appended to out when it is given. False for an empty quoted argument ("")
// or a missing closing quote; the arguments appended before it stay.
bool split_command_line(char* text, Array<char*>* out, bool keep_quotes);

// True when text matches pattern, where '*' stands for any run of characters (case-sensitive).
// After a '*' the first occurrence of the next piece is taken, without backtracking: "*a" matches
// "Xa" but not "aXa". The empty pattern matches only the empty text. A pattern whose pieces do not
// fit the matcher's limits (WildcardAreaSize bytes of pieces with their terminators,
// WildcardMaxPieces pieces, two for each '*') is refused with a logged error and matches nothing.
constexpr u32 WildcardAreaSize = 4096;
constexpr u32 WildcardMaxPieces = 128;
bool wildcard_match(const char* pattern, const char* text);

// Reads a number: leading whitespace, a sign, then "inf"/"infinity" (HUGE_VAL), "nan"/"nans"
// (0.0), a hexadecimal "0x" mantissa with a required 'p' exponent, or decimal digits with at most
// one '.' and an optional exponent. *end (when given) receives the position after the number, or
// text itself when no number was recognised (then the result is 0.0); the infinity forms and "nan"
// without '(' leave it unwritten.
f64 parse_float(const char* text, const char** end = nullptr);

// A number read as f64 as the f32 that IEEE rounding to nearest gives: every magnitude below FLT_MAX
// plus half an ulp (2^128 - 2^103) is a finite float, FLT_MAX at most; larger magnitudes and the
// infinities give the infinity of their sign; NaN stays NaN. Every reader of numbers into f32 converts
// through this one function.
f32 to_f32(f64 v);

// The digits of a mantissa as parse_float gathers them, in base 10 or 16: the first accumulator takes
// digits while it is below the limit, then a second one with its multiplier; further digits are
// dropped and only move the exponent (in digit positions; each fraction digit counts one down).
struct Mantissa {
    static constexpr u32 DecimalLimit = 214748363u;
    static constexpr u32 HexLimit = 268435454u;
    u32 base, limit;
    u32 a = 0, b = 0, m = 1;
    i64 exponent = 0;
    bool any = false;

    Mantissa(u32 base_, u32 limit_) : base(base_), limit(limit_) {}

    void add(u32 digit, bool fraction) {
        any = true;
        if (a < limit) {
            a = a * base + digit;
        } else if (m < limit) {
            b = b * base + digit;
            m *= base;
        } else {
            ++exponent;
        }
        if (fraction)
            --exponent;
    }

    f64 value() const { return m == 1 ? f64(a) : f64(a) * f64(m) + f64(b); }
};

// v * 10^e as parse_float scales a decimal: by 1e256 (1e-256 for a negative e) as often as it fits,
// then by 1e128 ... 1e1 (or their reciprocals) for each set bit of what remains, the highest first.
inline f64 scale_decimal(f64 v, i64 e) {
    static constexpr f64 up[] = {1e1, 1e2, 1e4, 1e8, 1e16, 1e32, 1e64, 1e128, 1e256};
    static constexpr f64 down[] = {1e-1, 1e-2, 1e-4, 1e-8, 1e-16, 1e-32, 1e-64, 1e-128, 1e-256};
    const f64* const factor = e >= 0 ? up : down;
    u64 k = e >= 0 ? u64(e) : u64(0) - u64(e);
    for (; k >= 256; k -= 256)
        v *= factor[8];
    while (k) {
        const int bit = 63 - __builtin_clzll(k);
        v *= factor[bit];
        k &= ~(u64(1) << bit);
    }
    return v;
}

// Reads exactly "#RRGGBB" or "#RRGGBBAA" (hexadecimal, either case) into rgba[4] as r, g, b, a in
// 0..1 (alpha 1 when absent). False, with rgba untouched, for anything else.
bool parse_color(const char* text, f32* rgba);

// Bounded escaping: a piece of k characters is written only while the output stays below size - 1
// characters, so at most size - 2 characters are written; output stops at the first piece that
// does not fit.
//  - escape: '"' -> \", line feed -> \n, carriage return dropped;
//  - unescape: \n -> a line feed (what escape wrote for a line break), \" -> '"', any other backslash copied;
//  - xml_escape: the five XML entities, tab/LF/CR kept, other control bytes and bytes 0x80-0xFF -> '.'.
void escape(const char* src, u32 size, char* dst);
void unescape(const char* src, u32 size, char* dst);
void xml_escape(const char* src, u32 size, char* dst);

// Size of the destinations of the number formatters.
constexpr u32 NumberTextSize = 64;

// The value in decimal with separator between groups of three digits ("1'234'567"); 0 gives "0".
// dst holds NumberTextSize bytes. Returns dst.
char* format_thousands(char* dst, i64 value, char separator);

// The value with "%.6f", a decimal comma turned into '.', trailing zeros and then a trailing '.'
// removed ("2.5", "100", "0"). dst holds NumberTextSize bytes. Returns dst.
char* format_float(char* dst, f32 value);

// Copies at most size - 1 characters of src into dst with 'A'..'Z' lowered, terminates, and
// returns the terminator's position so that callers can append. size must be at least 1.
char* to_lower_copy(char* dst, const char* src, u32 size);

// True for a null pointer or "".
inline bool is_empty(const char* text) {
    return !text || !text[0];
}

// The value of a hexadecimal digit (either case), or -1 for any other character.
inline int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// ---- end of the text helpers ----

// Bounded formatting. Both return -1 and write nothing when buffer is null, size is 0 or format is
// null; otherwise the number of characters written, or size when the text was cut. A cut text is
// always terminated. Both keep at most size - 1 characters.
int format(char* buffer, u32 size, const char* format, ...) TV_PRINTF_FORMAT(3, 4);
int vformat(char* buffer, u32 size, const char* format, va_list args);

// The system's message for the calling thread's last error (errno), without trailing line breaks,
// or "" when it is 0. Valid until the next call on the same thread.
const char* system_error_text();

} // namespace StringUtil

// ---------------------------------------------------------------------------------------------------------------
// Text conversion and file paths (StringUtil_utf.cpp, StringUtil_path.cpp)
// ---------------------------------------------------------------------------------------------------------------

template <u32 Size>
class FixedWString;
template <class T>
class Array;

namespace StringUtil {

// UTF-8 and UTF-16 conversion over caller buffers. A character outside the 16-bit range is two UTF-16 units (a
// surrogate pair), as the system's wide strings hold it. Capacities count the terminator and must be at least 1; the
// output is always terminated and cut to fit before a character that does not fit whole, never written past the
// capacity. A null source converts as the empty text. Stateless; callable from any thread.

// Decodes UTF-8: each byte sequence that is not well-formed UTF-8 becomes one U+FFFD per longest start of a
// well-formed sequence it holds (a stray byte is one), as Unicode recommends; the three-byte form of a single
// surrogate, which utf16_to_utf8 writes for a surrogate without its partner, gives that unit back. Returns the
// units written before the terminator (at most capacity - 1); out_bytes receives 2 * result + 2.
u32 utf8_to_utf16(const char* text, u32 capacity, char16_t* destination, u32* out_bytes = nullptr);

// Encodes each character as 1 to 4 bytes, a surrogate pair as the four-byte form of its character and a surrogate
// without its partner as its own three-byte form; stops before a character whose bytes and the terminator no
// longer fit the capacity (in bytes). Returns the units converted; out_count receives the bytes before the
// terminator.
u32 utf16_to_utf8(const char16_t* text, u32 capacity, char* destination, u32* out_count = nullptr);

// Copies at most capacity - 1 units. Returns the units kept; out_bytes receives 2 * result + 2.
u32 copy_wstring(const char16_t* text, u32 capacity, char16_t* destination, u32* out_bytes = nullptr);

// The units before the first 0 unit; 0 for null.
u32 wstring_length(const char16_t* text);

// Paths are 8-bit texts with '/' as the separator; a backslash is accepted wherever a separator is.

// Normalises a path in place: surrounding whitespace and pairs of double quotes go, separators become
// delim and runs of them collapse, "." segments and resolvable ".." segments are removed, leading and
// trailing separators are dropped (a leading '/' stays before two or more characters) and "c:abc" gains
// its '/' after the drive. delim must be '/' or backslash; every caller passes '/'. size is the buffer's
// size in bytes (units) including the terminator: the only step that lengthens the text is cut to fit.
// A null text is left alone.
void set_path_delimiter(char* text, char delim, u32 size);
void set_path_delimiter_w(char16_t* text, char16_t delim, u32 size);
template <u32 N>
inline void set_path_delimiter(char (&text)[N], char delim) {
    set_path_delimiter(static_cast<char*>(text), delim, N);
}
template <u32 N>
inline void set_path_delimiter_w(char16_t (&text)[N], char16_t delim) {
    set_path_delimiter_w(static_cast<char16_t*>(text), delim, N);
}

// Splits at the last '/' or backslash after the first character: the directory is the text before it,
// the file the text after it (empty when the path ends with a separator). Without one the directory is
// empty and the file is the whole path ("/abc" included); a null or empty path gives two empty parts.
// Each output that is given receives its text with the terminator counted in its size; an output that
// cannot grow keeps its previous content.
void split_path(const char* path, Array<char>* dir, Array<char>* file);
// The file part split_path gives, in place: the text behind that separator, or the whole path without
// one; "" for null.
const char* file_part(const char* path);

// Splits at the last '.' anywhere in the text: the base before it, the extension after it without the
// dot. Without a '.' the base is the whole text and the extension empty; null gives two empty parts.
// Outputs as for split_path.
void split_extension(const char* name, Array<char>* base, Array<char>* ext);

// Splits at the last '/' or backslash after the first character: the directory before it (cut to 2044
// units), the file after it (at most 2043 units). Without one the directory is empty and the file is the
// whole path; a null or empty path gives two empty parts. Either output may be null.
void split_path_w(const char16_t* path, FixedWString<4096>* dir, FixedWString<4096>* file);

// Equal as paths: case-insensitive, '/' equal to backslash, one trailing separator ignored on either
// side. Null counts as "".
bool path_equal(const char* a, const char* b);

// True when a relative path stays below the directory it is resolved against: no ".." segment climbs
// above its start ("." and empty segments stay where they are).
bool path_stays_inside(const char* path);

// True for "X:" drive paths, "\\?\X:" paths, a leading '/', and the prefixes "/app_home", "/dev",
// "host0:", "ux0:", "app0:", "game:", "/host/" and "/app0/" (case-insensitive). False for null and "".
bool is_absolute_path(const char* path);
// The UTF-16 path converted to UTF-8 (at most 1023 bytes) and tested like the 8-bit form.
bool is_absolute_path_w(const char16_t* path);

} // namespace StringUtil
