// The JSON value model and parser behind DataParser's JSON reader.
//
// A JsonValue is 8 bytes: an IEEE double, or a tagged value in the double's NaN space (a 4-bit tag and a
// 47-bit pointer payload). json_parse reads a NUL-terminated text in place: strings are decoded into the
// text itself and values point into it, and every node comes from the allocator given, so both the text
// and the allocator must outlive the values.
//
// The grammar is lenient: separators between values are not demanded ("[1 2]" is two elements,
// '{"a" 1}' one member), a ',' before a closing bracket is accepted, numbers are read by
// StringUtil::parse_float, and the text after a complete top-level value is not examined. A string's
// \uXXXX escape is written as UTF-8 of one to three bytes (surrogate halves one by one; \u0000 ends the
// decoded text there). Raw bytes 0x00 to 0x1F and 0x7F inside a string are refused. Containers nest at
// most JsonMaxDepth deep.
#pragma once

#include "Core/base/Types.h"

#include <cstdint>

class Allocator;

enum JsonTag : u32 {
    JSON_NUMBER = 0,
    JSON_STRING = 1,
    JSON_ARRAY = 2,
    JSON_OBJECT = 3,
    JSON_TRUE = 4,
    JSON_FALSE = 5,
    JSON_NULL = 15,
};

enum JsonError : i32 {
    JSON_OK = 0,
    JSON_BAD_NUMBER = 1,
    JSON_BAD_STRING = 2,
    JSON_BAD_IDENTIFIER = 3,
    JSON_STACK_OVERFLOW = 4,
    JSON_STACK_UNDERFLOW = 5,
    JSON_MISMATCH_BRACKET = 6,
    JSON_UNEXPECTED_CHARACTER = 7,
    JSON_UNQUOTED_KEY = 8,
    JSON_UNKNOWN_ERROR = 9, // the text ended before the document was complete
    JSON_ALLOCATION_FAILURE = 10,
};

constexpr u32 JsonMaxDepth = 32;

// The reader's text for an error code ("OK", "bad number", ...); "unknown error" for codes outside the list.
const char* json_error_text(i32 code);

struct JsonNode;

class JsonValue {
public:
    JsonValue() : JsonValue(JSON_NULL, nullptr) {}
    explicit JsonValue(f64 number);
    // A tagged value; the payload must fit 47 bits.
    JsonValue(JsonTag tag, void* payload);

    bool is_double() const;
    JsonTag tag() const { return is_double() ? JSON_NUMBER : JsonTag((_bits >> 47) & 0xF); }
    f64 to_number() const;
    // The text of a JSON_STRING (null after an assertion for another tag).
    const char* to_string() const;
    // The first element or member node of an array or object, null when empty.
    JsonNode* to_node() const;
    u64 bits() const { return _bits; }

private:
    void* payload() const { return reinterpret_cast<void*>(uintptr_t(_bits & 0x00007FFFFFFFFFFFULL)); }
    u64 _bits;
};

struct JsonNode {
    JsonValue value;
    JsonNode* next;
    const char* key; // object members only
};

// Parses the text (modified in place). *end receives the position after the top-level value, or where
// the error was found. The result is a JsonError code.
i32 json_parse(char* text, char** end, JsonValue* value, Allocator* allocator);

// ---- The document as a run of tokens (DataParser's reader) ----

// One value of a document, or a container's start or end, in document order. An object member is a
// key followed by its value. Texts point into the parsed text and hold length characters, up to the
// first NUL of the decoded text.
struct JsonToken {
    enum Kind : u32 {
        tokenKey,
        tokenString,
        tokenNumber,
        tokenTrue,
        tokenFalse,
        tokenNull,
        tokenArray,  // an array starts; its elements follow up to its tokenEnd
        tokenObject, // an object starts; its members follow up to its tokenEnd
        tokenEnd,
    };
    u32 kind;
    u32 length;
    union {
        const char* text;
        f64 number;
    };
};

// The tokens of one document, in blocks taken from an allocator and given back by the destructor.
class JsonTokens {
    struct Block;

public:
    explicit JsonTokens(Allocator* allocator) : _allocator(allocator) {}
    ~JsonTokens();
    JsonTokens(const JsonTokens&) = delete;
    JsonTokens& operator=(const JsonTokens&) = delete;

    // A new token at the end, or null when no memory could be had.
    JsonToken* add() {
        if (_next == _end && !grow())
            return nullptr;
        return _next++;
    }

    // Reads the tokens in order; next() is null after the last.
    class Reader {
    public:
        explicit Reader(const JsonTokens& tokens);
        const JsonToken* next() {
            if (_at == _end && !advance())
                return nullptr;
            return _at++;
        }
        // The token next() gives next, without taking it (null after the last).
        const JsonToken* peek() {
            if (_at == _end && !advance())
                return nullptr;
            return _at;
        }

    private:
        bool advance();
        const Block* _block;
        const Block* _last;
        const JsonToken* _last_next; // the end of the last block's tokens
        const JsonToken* _at;
        const JsonToken* _end;
    };

private:
    bool grow();
    Allocator* _allocator;
    Block* _first = nullptr;
    Block* _last = nullptr;
    JsonToken* _next = nullptr;
    JsonToken* _end = nullptr;
};

// Number of readable bytes behind the terminator that json_parse_tokens needs.
constexpr u32 JsonTextPadding = 32;

// The grammar, results and end position of json_parse, the values given as tokens. The text must be
// followed by JsonTextPadding readable bytes behind its terminator. On an error the tokens given so
// far are meaningless.
i32 json_parse_tokens(char* text, char** end, JsonTokens* tokens);
