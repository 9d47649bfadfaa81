// Counts the GL calls an OpenGL backend makes, through its entry-point table: while a counter lives, every
// entry point of the table is a wrapper that counts the call (by name) and calls the one it replaced; the
// bytes handed to glBufferData and glBufferSubData are summed. One counter at a time; it puts the table
// back when it goes.
#pragma once

#include "Platform/d3d9/d3d9_GL.h"

#include <cstring>

namespace d3d9_test {

class GLCallCounter {
public:
    enum Entry : u32 {
#define TV_GL_ENTRY(name) entry##name,
        TV_GL_FUNCTIONS(TV_GL_ENTRY)
#undef TV_GL_ENTRY
            entryCount
    };

    explicit GLCallCounter(d3d9::GL& table) : _table(table) {
        s_real = table;
        reset();
#define TV_GL_WRAP(name)                                                                                               \
    table.name = [](auto... args) {                                                                                    \
        ++s_counts[entry##name];                                                                                       \
        return s_real.name(args...);                                                                                   \
    };
        TV_GL_FUNCTIONS(TV_GL_WRAP)
#undef TV_GL_WRAP
        table.BufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
            ++s_counts[entryBufferData];
            s_buffer_bytes += u64(size);
            s_real.BufferData(target, size, data, usage);
        };
        table.BufferSubData = [](GLenum target, GLintptr offset, GLsizeiptr size, const void* data) {
            ++s_counts[entryBufferSubData];
            s_buffer_bytes += u64(size);
            s_real.BufferSubData(target, offset, size, data);
        };
    }
    ~GLCallCounter() {
        const u32 errors = _table.errors;
        _table = s_real;
        _table.errors = errors;
    }
    GLCallCounter(const GLCallCounter&) = delete;
    GLCallCounter& operator=(const GLCallCounter&) = delete;

    void reset() {
        std::memset(s_counts, 0, sizeof(s_counts));
        s_buffer_bytes = 0;
    }
    u64 calls(Entry entry) const {
        return s_counts[entry];
    }
    u64 total() const {
        u64 sum = 0;
        for (u64 count : s_counts)
            sum += count;
        return sum;
    }
    // Every call but glGetError, which the backend's error checks make.
    u64 total_without_errors() const {
        return total() - s_counts[entryGetError];
    }
    u64 buffer_bytes() const {
        return s_buffer_bytes;
    }
    static const char* name(u32 entry) {
        static const char* const names[] = {
#define TV_GL_NAME(name) #name,
            TV_GL_FUNCTIONS(TV_GL_NAME)
#undef TV_GL_NAME
        };
        return entry < entryCount ? names[entry] : "?";
    }

private:
    d3d9::GL& _table;
    static inline d3d9::GL s_real;
    static inline u64 s_counts[entryCount] = {};
    static inline u64 s_buffer_bytes = 0;
};

} // namespace d3d9_test
