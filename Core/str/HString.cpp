#include "Core/str/HString.h"

#include "Core/base/Debug.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstring>

HString& HString::operator=(const HString& other) {
    if (this != &other)
        assign(other._text);
    return *this;
}

HString::~HString() {
    release();
}

void HString::release() {
    if (_owns && _text)
        MemoryManager::hstr_allocator()->free(_text);
    _text = nullptr;
    _owns = false;
}

void HString::assign(const char* text, u32 length) {
    if (!text) {
        _hash = 0;
        return;
    }
    const size_t wanted = length ? size_t(length) + 1 : std::strlen(text) + 1;
    if (!ASSERT_TEXT(wanted <= 0xFFFFFFFFu, "_text"))
        return;
    const u32 size = u32(wanted);
    Allocator* heap = MemoryManager::hstr_allocator();

    // A text inside the owned block (assigning a part of itself) must not move away under the copy.
    const bool inside = _owns && _text && text >= _text && text < _text + std::strlen(_text) + 1;
    char* block;
    if (_owns && _text && !inside)
        block = static_cast<char*>(heap->realloc(_text, size));
    else
        block = static_cast<char*>(heap->alloc(size));
    if (!ASSERT_TEXT(block != nullptr, "_text"))
        return;

    std::strncpy(block, text, size - 1);
    block[size - 1] = 0;
    if (inside)
        heap->free(_text);
    _text = block;
    _owns = true;
    _hash = StringUtil::hash(_text);
}

void HString::borrow(const char* text) {
    release();
    _text = const_cast<char*>(text);
    _hash = text ? StringUtil::hash(text) : 0;
}
