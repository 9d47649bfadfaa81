// Fixed-capacity string values that live inside records and reflected objects: one flat block with no
// pointer to own, so a record holding them can be copied as bytes.
//
//  - FixedString<N>  (N = 32, 64, 256): u32 length, then N - 4 bytes of text; at most N - 5 characters.
//  - ShortName:       u32 hash, then 28 bytes of text; at most 27 characters.
//  - FixedWString<S> (S = 256, 2048, 4096): u16 count, u16 byte size with the terminator, then
//                     (S - 4) / 2 UTF-16 units.
//
// The text is always terminated and the stored length, count or hash always describes it. Longer texts
// are cut to the capacity without a message.
#pragma once

#include "Core/base/Types.h"
#include "Core/str/StringUtil.h"

#include <cstring>

template <u32 N> class FixedString {
    static_assert(N >= 8 && N % 4 == 0, "a fixed string holds a u32 length and whole words of text");

public:
    static constexpr u32 Capacity = N - 5; // characters, without the terminator

    FixedString() { _text[0] = 0; }
    // Null or "" gives the empty string.
    FixedString(const char* text) {
        _text[0] = 0;
        assign(text);
    }

    // A null text leaves the string unchanged; otherwise at most Capacity characters are kept.
    void assign(const char* text) {
        if (!text)
            return;
        const size_t length = std::strlen(text);
        _length = u32(length < Capacity ? length : Capacity);
        std::memmove(_text, text, _length);
        _text[_length] = 0;
    }
    FixedString& operator=(const char* text) {
        assign(text);
        return *this;
    }

    const char* text() const { return _text; }
    u32 length() const { return _length; }
    bool empty() const { return _length == 0; }
    static constexpr u32 max_length() { return Capacity; }

protected:
    // For derived values that edit the text in place: recomputes the length field.
    void update_length() { _length = u32(std::strlen(_text)); }
    char* buffer() { return _text; }

private:
    u32 _length = 0;
    char _text[N - 4];
};

class ShortName {
public:
    static constexpr u32 Capacity = 27;

    // The no-name value: empty text, hash 0.
    ShortName() { _text[0] = 0; }
    // As assign, except that null gives the no-name value (hash 0).
    ShortName(const char* text) {
        _text[0] = 0;
        if (text)
            assign(text);
    }

    // Keeps at most 27 characters but hashes the whole source text, so names that differ after the 27th
    // character keep different hashes. Null stores the empty text with its hash (0xBD49D10D).
    void assign(const char* text) {
        if (!text)
            text = "";
        _hash = StringUtil::hash(text);
        const size_t length = std::strlen(text);
        const size_t kept = length < Capacity ? length : Capacity;
        std::memmove(_text, text, kept);
        _text[kept] = 0;
    }
    ShortName& operator=(const char* text) {
        assign(text);
        return *this;
    }

    u32 hash() const { return _hash; }
    const char* text() const { return _text; }

private:
    u32 _hash = 0;
    char _text[Capacity + 1];
};

template <u32 S> class FixedWString {
    static_assert(S >= 16 && S % 4 == 0, "a wide fixed string holds two u16 fields and whole words of text");

public:
    static constexpr u32 Units = (S - 4) / 2;  // the buffer, terminator included
    static constexpr u32 Capacity = Units - 2; // 124, 1020, 2044 units kept

    FixedWString() { _text[0] = 0; }
    FixedWString(const char16_t* text) {
        _text[0] = 0;
        assign(text);
    }

    // Copies at most Capacity units through StringUtil::copy_wstring (whose limit counts the terminator) and
    // stores the count and byte size it reports. Null gives the empty string.
    void assign(const char16_t* text) {
        u32 bytes = 0;
        _count = u16(StringUtil::copy_wstring(text, Capacity + 1, _text, &bytes));
        _bytes = u16(bytes);
    }
    FixedWString& operator=(const char16_t* text) {
        assign(text);
        return *this;
    }

    // Takes min(count, Capacity) units of text (which must hold that many) and terminates them.
    void assign_units(const char16_t* text, u32 count) {
        _count = u16(count < Capacity ? count : Capacity);
        std::memmove(_text, text, _count * sizeof(char16_t));
        _text[_count] = 0;
        _bytes = u16(2 * _count + 2);
    }

    const char16_t* text() const { return _text; }
    u32 length() const { return _count; }
    u32 byte_size() const { return _bytes; }

private:
    u16 _count = 0;
    u16 _bytes = 2;
    char16_t _text[Units];
};

static_assert(sizeof(FixedString<32>) == 32 && sizeof(FixedString<64>) == 64 && sizeof(FixedString<256>) == 256);
static_assert(sizeof(ShortName) == 32);
static_assert(sizeof(FixedWString<256>) == 256 && sizeof(FixedWString<2048>) == 2048 &&
              sizeof(FixedWString<4096>) == 4096);
