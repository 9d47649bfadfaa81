// RegExp: regular expressions with ECMAScript-style syntax and flags, compiled into a byte-code program
// and matched against 8-bit NUL-terminated texts by a backtracking interpreter.
//
// Flags: 'g' (recorded, no effect), 'i' (ignore case), 'm' (multi-line '^' and '$'); each at most once.
// Groups are capturing only (no look-around); captures are byte offsets from the start of the subject,
// -1 for a group that did not take part. Pattern, program and captures live on the C runtime heap.
//
// Matching rules that differ from a full backtracker: a greedy repeat keeps an iteration only while the
// rest of the pattern still matches after it (or did not match before it), and '.*' stops at the first
// position where the rest matches and stops matching one byte later ('.*a' on "aaXa" matches "aa").
// A matched group is not re-entered when what follows fails. Recursion of the interpreter and nesting of
// the pattern are bounded (MaxDepth, MaxNesting); a match that would go deeper fails.
//
// Not to be shared between threads during a match: the matching state lives in the object.
#pragma once

#include "Core/base/Types.h"

class RegExp {
public:
    enum : u32 { flagGlobal = 1, flagIgnoreCase = 2, flagMultiLine = 4 };
    static constexpr u32 MaxDepth = 1000;
    static constexpr u32 MaxNesting = 200;
    static constexpr u32 MaxPatternLength = 1u << 20;

    struct Capture {
        i32 start;
        i32 end;
    };

    RegExp();
    ~RegExp() { clear(); }
    RegExp(const RegExp&) = delete;
    RegExp& operator=(const RegExp&) = delete;

    // Replaces the pattern and program; true when the pattern and flags (null = "") compiled without
    // error. Nothing is logged on failure.
    bool compile(const char* pattern, const char* flags = nullptr);
    // True when a match was found at or after the start offset; the captures are filled. A negative
    // offset or one beyond the subject's length gives false with capture 0 = (0, 0).
    bool match(const char* subject, i32 offset = 0);
    // Pair n (0 = the whole match); n above re_nsub is reported with "n <= re_nsub" and gives (-1, -1).
    Capture capture(u32 n) const;
    // Back to the constructed state.
    void clear();

    u32 re_nsub = 0; // capturing groups of the compiled pattern
    u32 flags() const { return _flags; }
    // The compiled program (for tests and diagnostics).
    const u8* program() const { return _program; }
    u32 program_size() const { return _program_size; }

private:
    struct Continuation;
    bool exec(u32 pc, u32 end, const Continuation* cont, u32 depth);
    bool run_continuation(const Continuation* cont, u32 depth);
    bool rest_matches(u32 pc, u32 end, const Continuation* cont, u32 depth);
    bool save_captures(u32& mark);
    void restore_captures(u32 mark);
    void drop_captures(u32 mark) { _saved_used = mark; }

    Capture _inline_capture;
    Capture* _captures;
    u32 _capture_capacity = 1;
    char* _pattern = nullptr;
    char _flags_text[4] = {};
    u32 _flags = 0;
    u32 _errors = 0;
    u8* _program = nullptr;
    u32 _program_size = 0;
    // matching state
    const char* _subject = nullptr;
    const char* _position = nullptr;
    const char* _attempt = nullptr;
    i32* _saved = nullptr; // stack of saved capture arrays
    u32 _saved_used = 0;
    u32 _saved_capacity = 0;
};
