// A name of unbounded length with its hash: resource names, tree node and attribute names.
//
// The text is either owned (a copy on the "HStrMem" allocator, freed with the HString) or borrowed (text
// that lives elsewhere and is never freed or resized by the HString). The hash is StringUtil::hash of
// the text, 0 while there is none.
#pragma once

#include "Core/base/Types.h"

class HString {
public:
    HString() = default;
    explicit HString(const char* text, u32 length = 0) { assign(text, length); }
    // Copies make their own text.
    HString(const HString& other) { assign(other._text); }
    HString& operator=(const HString& other);
    ~HString();

    // Sets an owned copy of the text and its hash. With a length, exactly that many characters are
    // taken (a shorter text is padded with NULs); 0 takes the text up to its terminator. A null text sets
    // the hash to 0 and changes nothing else. When no memory is left the previous text stays.
    void assign(const char* text, u32 length = 0);

    // Points at text that stays owned by the caller and outlives this HString; frees an owned text.
    void borrow(const char* text);
    // The same with the text's hash already known (StringUtil::hash of the text).
    void borrow(const char* text, u32 hash) {
        if (_owns)
            release();
        _text = const_cast<char*>(text);
        _hash = text ? hash : 0;
    }

    u32 hash() const { return _hash; }
    // The text, or "" when there is none.
    const char* text() const { return _text ? _text : ""; }
    bool owns() const { return _owns; }

private:
    void release();

    char* _text = nullptr;
    u32 _hash = 0;
    bool _owns = false;
};
