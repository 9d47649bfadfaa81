// A text cut into at most N tokens inside a record of its own, for use on the stack: splitting a
// path or a list allocates nothing.
#pragma once

#include "Core/base/PlatformConstants.h"
#include "Core/str/StringUtil.h"

// N tokens over a copy of the text held in TextBytes bytes (the text is cut to TextBytes - 1
// characters). The tokens follow the rules of StringUtil::tokenize.
template <u32 N, u32 S> class TokenList {
public:
    static constexpr u32 MaxTokens = N;
    static constexpr u32 TextBytes = PlatformConstants::token_list_text_bytes(N, S);

    TokenList(const char* text, const char* delims) : _count(0) {
        StringUtil::tokenize(text, delims, TextBytes, _buf, N, _tokens, &_count);
    }
    TokenList(const TokenList&) = delete;
    TokenList& operator=(const TokenList&) = delete;

    u32 count() const { return _count; }
    // Token i, or "" (never null) when i is not below the count.
    const char* at(u32 i) const { return i < _count ? _tokens[i] : ""; }
    const char* operator[](u32 i) const { return at(i); }

private:
    u32 _count;
    char* _tokens[N];
    char _buf[TextBytes];
};
