// Free functions over NUL-terminated 8-bit texts.
#pragma once

#include "Core/Types.h"

#include <cstdarg>

namespace StringUtil {

// The engine's 32-bit name hash (lookup2 over the bytes taken as signed values, initial value 0).
// Bit-exact: stored and precomputed constants depend on it. The empty text gives 0xBD49D10D.
u32 hash(const char* text);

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

// Reads exactly "#RRGGBB" or "#RRGGBBAA" (hexadecimal, either case) into rgba[4] as r, g, b, a in
// 0..1 (alpha 1 when absent). False, with rgba untouched, for anything else.
bool parse_color(const char* text, f32* rgba);

// Bounded escaping: a piece of k characters is written only while the output stays below size - 1
// characters, so at most size - 2 characters are written; output stops at the first piece that
// does not fit.
//  - escape: '"' -> \", line feed -> \n, carriage return dropped;
//  - unescape: \n -> CR LF, \" -> '"', any other backslash copied;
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

// ---- end of the text helpers ----

// Bounded formatting. Both return -1 and write nothing when buffer is null, size is 0 or format is
// null; otherwise the number of characters written, or size when the text was cut. A cut text is
// always terminated.
//  - format keeps at most size - 2 characters (room for size - 1 including the terminator);
//  - vformat keeps at most size - 1 characters.
int format(char* buffer, u32 size, const char* format, ...) TV_PRINTF_FORMAT(3, 4);
int vformat(char* buffer, u32 size, const char* format, va_list args);

// The system's message for the calling thread's last error (errno), without trailing line breaks,
// or "" when it is 0. Valid until the next call on the same thread.
const char* system_error_text();

} // namespace StringUtil
