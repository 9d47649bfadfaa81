// Regular expressions compiled to a byte program and matched by backtracking.
//
// Sections: opcodes and byte helpers; the compiler; walking a program; set-up and compiling; the matcher;
// matching a subject.
#include "Core/str/RegExp.h"

#include "Core/base/Debug.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/str/StringUtil.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

// ---- opcodes and byte helpers ----

namespace {

enum Op : u8 {
    opEnd = 0,
    opChar = 1,
    opCharNoCase = 2,
    opWideChar = 3,
    opWideCharNoCase = 4,
    opAny = 5,
    opAnyStar = 6,
    opString = 7,
    opFirstSet = 8,
    opClass = 9,
    opNotClass = 10,
    opBranch = 13,
    opRepeat = 17,
    opRepeatLazy = 18,
    opLineStart = 19,
    opLineEnd = 20,
    opGroup = 21,
    opJump = 22,
    opWordBoundary = 23,
    opNotWordBoundary = 24,
    opDigit = 25,
    opNotDigit = 26,
    opSpace = 27,
    opNotSpace = 28,
    opWord = 29,
    opNotWord = 30,
    opBackRef = 31,
};

bool is_word(u8 c) {
    return std::isalnum(c) || c == '_';
}

void put_i32(u8* at, i32 v) {
    std::memcpy(at, &v, 4);
}
i32 get_i32(const u8* at) {
    i32 v;
    std::memcpy(&v, at, 4);
    return v;
}
u16 get_u16(const u8* at) {
    return u16(at[0] | (at[1] << 8));
}

// ---- the compiler ----

// A growing byte buffer on the C runtime heap.
struct Code {
    u8* data = nullptr;
    u32 length = 0;
    u32 capacity = 0;
    bool failed = false;

    ~Code() { std::free(data); }
    bool reserve(u64 need) {
        if (need <= capacity)
            return true;
        const u64 grown = 2 * need;
        if (grown > 0x7FFFFFFF) {
            failed = true;
            return false;
        }
        u8* p = static_cast<u8*>(std::realloc(data, size_t(grown)));
        if (!p) {
            failed = true;
            return false;
        }
        data = p;
        capacity = u32(grown);
        return true;
    }
    void append(const void* bytes, u32 k) {
        if (failed || !reserve(u64(length) + k))
            return;
        if (k)
            std::memcpy(data + length, bytes, k);
        length += k;
    }
    void byte(u8 b) { append(&b, 1); }
    void i32v(i32 v) {
        u8 b[4];
        put_i32(b, v);
        append(b, 4);
    }
    void u16v(u16 v) {
        const u8 b[2] = {u8(v & 0xFF), u8(v >> 8)};
        append(b, 2);
    }
    // Moves the code up by the k bytes given and puts them in front.
    void insert_front(const u8* bytes, u32 k) {
        if (failed || !reserve(u64(length) + k))
            return;
        std::memmove(data + k, data, length);
        std::memcpy(data, bytes, k);
        length += k;
    }
    void take(Code& other) {
        append(other.data, other.length);
        if (other.failed)
            failed = true;
    }
};

struct ClassSet {
    u8 bits[32] = {};
    void set(u32 c) { bits[c >> 3] |= u8(1u << (c & 7)); }
    bool has(u32 c) const { return (bits[c >> 3] >> (c & 7)) & 1; }
};

class Compiler {
public:
    Compiler(const char* pattern, u32 flags) : _p(pattern), _flags(flags) {}

    bool run(Code& out, u32& groups) {
        parse_alternation(out, 0);
        if (*_p == ')')
            ++_errors; // ')' without '('
        out.byte(opEnd);
        groups = _groups;
        return _errors == 0 && !out.failed;
    }

private:
    bool nocase() const { return (_flags & RegExp::flagIgnoreCase) != 0; }

    void parse_alternation(Code& out, u32 nesting) {
        if (nesting > RegExp::MaxNesting) {
            ++_errors;
            _p += std::strlen(_p);
            return;
        }
        Code first;
        parse_sequence(first, nesting);
        if (*_p != '|') {
            out.take(first);
            return;
        }
        ++_p;
        Code second;
        parse_alternation(second, nesting + 1);
        out.byte(opBranch);
        out.i32v(i32(first.length + 5));
        out.take(first);
        out.byte(opJump);
        out.i32v(i32(second.length));
        out.take(second);
    }

    void flush_run(Code& out, Code& run) {
        if (run.length == 1) {
            out.byte(opChar);
            out.byte(run.data[0]);
        } else if (run.length > 1) {
            out.byte(opString);
            out.i32v(i32(run.length));
            out.append(run.data, run.length);
        }
        run.length = 0;
    }

    // A literal byte as an atom of its own.
    void literal(Code& atom, u32 c) {
        if (c >= 256) {
            atom.byte(nocase() ? opWideCharNoCase : opWideChar);
            atom.u16v(u16(c));
        } else if (nocase() && std::isalpha(int(c))) {
            atom.byte(opCharNoCase);
            atom.byte(u8(std::toupper(int(c))));
        } else {
            atom.byte(opChar);
            atom.byte(u8(c));
        }
    }

    bool at_quantifier() const {
        if (*_p == '*' || *_p == '+' || *_p == '?')
            return true;
        return *_p == '{';
    }

    void parse_sequence(Code& out, u32 nesting) {
        Code run;
        while (*_p && *_p != '|' && *_p != ')' && !_errors) {
            Code atom;
            bool is_literal = false, is_dot = false;
            u32 c = 0;
            const char ch = *_p;
            if (ch == '*' || ch == '+' || ch == '?') {
                ++_errors; // nothing to repeat
                break;
            }
            if (ch == '(') {
                ++_p;
                const u32 index = _groups++;
                Code body;
                parse_alternation(body, nesting + 1);
                if (*_p != ')') {
                    ++_errors;
                    break;
                }
                ++_p;
                atom.byte(opGroup);
                atom.i32v(i32(body.length));
                atom.i32v(i32(index));
                atom.take(body);
            } else if (ch == '[') {
                ++_p;
                parse_class(atom);
            } else if (ch == '.') {
                ++_p;
                atom.byte(opAny);
                is_dot = true;
            } else if (ch == '^') {
                ++_p;
                atom.byte(opLineStart);
            } else if (ch == '$') {
                ++_p;
                atom.byte(opLineEnd);
            } else if (ch == '\\') {
                ++_p;
                if (!parse_escape(atom, c, is_literal))
                    break;
            } else {
                c = u8(ch);
                ++_p;
                is_literal = true;
            }
            if (_errors)
                break;
            const bool quantified = at_quantifier() && !(*_p == '{' && !valid_brace());
            if (*_p == '{' && !valid_brace()) {
                ++_errors; // '{' that forms no quantifier
                break;
            }
            if (is_literal && !quantified && !nocase() && c < 256) {
                run.byte(u8(c));
                continue;
            }
            flush_run(out, run);
            if (is_literal)
                literal(atom, c);
            if (!quantified) {
                out.take(atom);
                continue;
            }
            i32 min = 0, max = -1;
            bool lazy = false;
            parse_quantifier(min, max);
            if (*_p == '?') {
                lazy = true;
                ++_p;
            }
            if (at_quantifier()) {
                ++_errors; // a second quantifier
                break;
            }
            if (is_dot && min == 0 && max == -1 && !lazy && _last_star) {
                out.byte(opAnyStar);
                continue;
            }
            out.byte(lazy ? opRepeatLazy : opRepeat);
            out.i32v(i32(atom.length));
            out.i32v(min);
            out.i32v(max);
            out.take(atom);
        }
        flush_run(out, run);
    }

    bool valid_brace() const {
        const char* q = _p + 1;
        if (!std::isdigit(u8(*q)))
            return false;
        while (std::isdigit(u8(*q)))
            ++q;
        if (*q == ',') {
            ++q;
            while (std::isdigit(u8(*q)))
                ++q;
        }
        return *q == '}';
    }

    static i32 read_decimal(const char*& q) {
        i64 v = 0;
        while (std::isdigit(u8(*q))) {
            if (v < 0x7FFFFFFF)
                v = v * 10 + (*q - '0');
            ++q;
        }
        return v > 0x7FFFFFFF ? 0x7FFFFFFF : i32(v);
    }

    void parse_quantifier(i32& min, i32& max) {
        _last_star = *_p == '*';
        switch (*_p) {
        case '*':
            ++_p;
            min = 0, max = -1;
            return;
        case '+':
            ++_p;
            min = 1, max = -1;
            return;
        case '?':
            ++_p;
            min = 0, max = 1;
            return;
        default:
            break;
        }
        const char* q = _p + 1;
        min = read_decimal(q);
        max = min;
        if (*q == ',') {
            ++q;
            max = std::isdigit(u8(*q)) ? read_decimal(q) : -1;
        }
        _p = q + 1; // past '}'
    }

    // The escapes that stand for one character, shared by atoms and classes; _p is after the letter.
    u32 char_escape(char e) {
        switch (e) {
        case 'f':
            return '\f';
        case 'n':
            return '\n';
        case 'r':
            return '\r';
        case 't':
            return '\t';
        case 'v':
            return '\v';
        case 'c':
            if (!std::isalpha(u8(*_p))) {
                ++_errors;
                return 0;
            }
            return u32(*_p++) & 0x1F;
        case 'x': {
            int v = StringUtil::hex_digit(*_p);
            if (v < 0)
                return 'x';
            ++_p;
            const int w = StringUtil::hex_digit(*_p);
            if (w >= 0) {
                v = v * 16 + w;
                ++_p;
            }
            return u32(v);
        }
        case 'u': {
            u32 v = 0;
            for (int i = 0; i < 4; ++i) {
                const int h = StringUtil::hex_digit(_p[i]);
                if (h < 0)
                    return 'u';
                v = v * 16 + u32(h);
            }
            _p += 4;
            return v;
        }
        default:
            return u8(e);
        }
    }

    // Octal digits after the first one (value v so far): a second, and a third while below 255.
    u32 octal(u32 v) {
        if (*_p >= '0' && *_p <= '7')
            v = v * 8 + u32(*_p++ - '0');
        if (*_p >= '0' && *_p <= '7' && v * 8 + u32(*_p - '0') < 255)
            v = v * 8 + u32(*_p++ - '0');
        return v;
    }

    bool parse_escape(Code& atom, u32& c, bool& is_literal) {
        const char e = *_p;
        if (!e) {
            ++_errors; // '\' at the end
            return false;
        }
        ++_p;
        switch (e) {
        case 'b':
            atom.byte(opWordBoundary);
            return true;
        case 'B':
            atom.byte(opNotWordBoundary);
            return true;
        case 'd':
            atom.byte(opDigit);
            return true;
        case 'D':
            atom.byte(opNotDigit);
            return true;
        case 's':
            atom.byte(opSpace);
            return true;
        case 'S':
            atom.byte(opNotSpace);
            return true;
        case 'w':
            atom.byte(opWord);
            return true;
        case 'W':
            atom.byte(opNotWord);
            return true;
        case '0':
            c = octal(0);
            is_literal = true;
            return true;
        default:
            break;
        }
        if (e >= '1' && e <= '9') {
            const u32 group = u32(e - '1');
            if (group >= _groups) {
                ++_errors; // group not yet opened
                return false;
            }
            atom.byte(opBackRef);
            atom.byte(u8(group));
            return true;
        }
        c = char_escape(e);
        is_literal = true;
        return _errors == 0;
    }

    void add_class_escape(ClassSet& set, char e) {
        for (u32 v = 1; v < 128; ++v) {
            bool in = false;
            switch (e) {
            case 'd':
            case 'D':
                in = std::isdigit(int(v)) != 0;
                break;
            case 's':
            case 'S':
                in = std::isspace(int(v)) != 0;
                break;
            default:
                in = is_word(u8(v));
                break;
            }
            if (std::isupper(u8(e)))
                in = !in;
            if (in)
                set.set(v);
        }
    }

    // One member character of a class; false after an error. class_escape is set for \d and the like.
    bool class_member(ClassSet& set, u32& c, bool& class_escape) {
        class_escape = false;
        if (*_p != '\\') {
            c = u8(*_p++);
            return true;
        }
        ++_p;
        const char e = *_p;
        if (!e) {
            ++_errors;
            return false;
        }
        ++_p;
        if (std::strchr("dDsSwW", e)) {
            add_class_escape(set, e);
            class_escape = true;
            return true;
        }
        if (e == 'b') {
            c = 8;
            return true;
        }
        if (e >= '0' && e <= '7') {
            c = octal(u32(e - '0'));
            return true;
        }
        c = char_escape(e);
        return _errors == 0;
    }

    void parse_class(Code& atom) {
        ClassSet set;
        bool negated = false;
        if (*_p == '^') {
            negated = true;
            ++_p;
        }
        bool first = true;
        while (*_p && (*_p != ']' || first)) {
            u32 lo = 0;
            bool esc = false;
            if (first && (*_p == ']' || *_p == '-')) {
                lo = u8(*_p++);
            } else if (!class_member(set, lo, esc)) {
                return;
            }
            first = false;
            if (esc)
                continue; // a '-' after a class escape is a member
            u32 hi = lo;
            if (*_p == '-' && _p[1] && _p[1] != ']') {
                ++_p;
                bool hi_esc = false;
                if (!class_member(set, hi, hi_esc))
                    return;
                if (hi_esc) {
                    set.set('-');
                    hi = lo;
                } else if (hi < lo) {
                    ++_errors; // range end below its start
                    return;
                }
            }
            for (u32 v = lo; v <= hi && v < 256; ++v)
                set.set(v);
        }
        if (*_p != ']') {
            ++_errors; // '[' without ']'
            return;
        }
        ++_p;
        if (nocase()) {
            for (u32 v = 'a'; v <= 'z'; ++v) {
                const u32 up = v - 'a' + 'A';
                if (set.has(v) || set.has(up)) {
                    set.set(v);
                    set.set(up);
                }
            }
        }
        if (negated)
            set.set(0);
        u32 limit = 0;
        for (u32 v = 0; v < 256; ++v)
            if (set.has(v))
                limit = v;
        const u32 k = limit / 8 + 1;
        atom.byte(negated ? opNotClass : opClass);
        atom.u16v(u16(limit));
        atom.u16v(u16(k));
        atom.append(set.bits, k);
    }

    const char* _p;
    u32 _flags;
    u32 _errors = 0;
    u32 _groups = 0;
    bool _last_star = false;
};

// ---- walking a program ----

// Instruction sizes, for walking a program.
u32 instruction_size(const u8* prog, u32 pc) {
    switch (prog[pc]) {
    case opChar:
    case opCharNoCase:
    case opBackRef:
        return 2;
    case opWideChar:
    case opWideCharNoCase:
        return 3;
    case opString:
        return 5 + u32(get_i32(prog + pc + 1));
    case opFirstSet:
    case opClass:
    case opNotClass:
        return 5 + get_u16(prog + pc + 3);
    case opBranch:
    case opJump:
        return 5;
    case opRepeat:
    case opRepeatLazy:
        return 13; // the body follows
    case opGroup:
        return 9; // the body follows
    default:
        return 1;
    }
}

bool class_has(const u8* ins, u8 c) {
    const u16 limit = get_u16(ins + 1);
    if (c >= 0x80 || c > limit)
        return false;
    return (ins[5 + c / 8] >> (c & 7)) & 1;
}

} // namespace

// ---- set-up and compiling ----

struct RegExp::Continuation {
    u32 pc;
    u32 end;
    const Continuation* next;
};

RegExp::RegExp() : _inline_capture{0, 0}, _captures(&_inline_capture) {}

void RegExp::clear() {
    std::free(_pattern);
    _pattern = nullptr;
    std::free(_program);
    _program = nullptr;
    _program_size = 0;
    if (_captures != &_inline_capture)
        std::free(_captures);
    _captures = &_inline_capture;
    _capture_capacity = 1;
    _inline_capture = {0, 0};
    std::free(_saved);
    _saved = nullptr;
    _saved_used = _saved_capacity = 0;
    re_nsub = 0;
    _flags = 0;
    _flags_text[0] = 0;
    _errors = 0;
    _subject = _position = _attempt = nullptr;
}

bool RegExp::compile(const char* pattern, const char* flags) {
    if (!flags)
        flags = "";
    u32 bits = 0;
    for (const char* f = flags; *f; ++f) {
        const u32 bit = *f == 'g'   ? u32(flagGlobal)
                        : *f == 'i' ? u32(flagIgnoreCase)
                        : *f == 'm' ? u32(flagMultiLine)
                                    : 0u;
        if (!bit || (bits & bit))
            return false;
        bits |= bit;
    }
    if (!pattern)
        return false;
    const size_t length = std::strlen(pattern);
    if (length > MaxPatternLength)
        return false;

    std::free(_pattern);
    std::free(_program);
    _program = nullptr;
    _program_size = 0;
    _pattern = static_cast<char*>(std::malloc(length + 1));
    if (!_pattern)
        return false;
    std::memcpy(_pattern, pattern, length + 1);
    std::memcpy(_flags_text, flags, std::strlen(flags) + 1);
    _flags = bits;
    _errors = 0;

    Code code;
    code.reserve(16 * u64(length ? length : 1));
    u32 groups = 0;
    Compiler compiler(pattern, bits);
    if (!compiler.run(code, groups)) {
        _errors = 1;
        re_nsub = 0;
        return false;
    }
    _program = code.data;
    _program_size = code.length;
    code.data = nullptr;
    re_nsub = groups;
    if (re_nsub + 1 > _capture_capacity) {
        Capture* grown = static_cast<Capture*>(
            std::realloc(_captures == &_inline_capture ? nullptr : _captures, sizeof(Capture) * (re_nsub + 1)));
        if (!grown) {
            re_nsub = 0;
            std::free(_program);
            _program = nullptr;
            _program_size = 0;
            return false;
        }
        if (_captures == &_inline_capture)
            grown[0] = _inline_capture;
        _captures = grown;
        _capture_capacity = re_nsub + 1;
    }
    _captures[0] = {0, 0};
    return true;
}

// ---- the matcher ----

RegExp::Capture RegExp::capture(u32 n) const {
    if (!ASSERT(n <= re_nsub))
        return {-1, -1};
    return _captures[n];
}

bool RegExp::save_captures(u32& mark) {
    const u32 words = 2 * (re_nsub + 1);
    mark = _saved_used;
    if (u64(_saved_used) + words > _saved_capacity) {
        const u64 grown = 2 * (u64(_saved_used) + words);
        if (grown > 0x3FFFFFFF)
            return false;
        i32* p = static_cast<i32*>(std::realloc(_saved, size_t(grown) * sizeof(i32)));
        if (!p)
            return false;
        _saved = p;
        _saved_capacity = u32(grown);
    }
    std::memcpy(_saved + _saved_used, _captures, words * sizeof(i32));
    _saved_used += words;
    return true;
}

void RegExp::restore_captures(u32 mark) {
    std::memcpy(_captures, _saved + mark, 2 * (re_nsub + 1) * sizeof(i32));
}

bool RegExp::run_continuation(const Continuation* cont, u32 depth) {
    for (const Continuation* c = cont; c; c = c->next)
        if (!exec(c->pc, c->end, c->next, depth + 1))
            return false;
    return true;
}

bool RegExp::rest_matches(u32 pc, u32 end, const Continuation* cont, u32 depth) {
    u32 mark;
    if (!save_captures(mark))
        return false;
    const char* before = _position;
    const bool ok = exec(pc, end, cont, depth + 1) && run_continuation(cont, depth);
    _position = before;
    restore_captures(mark);
    drop_captures(mark);
    return ok;
}

bool RegExp::exec(u32 pc, u32 end, const Continuation* cont, u32 depth) {
    if (depth > MaxDepth)
        return false;
    const char* start = _position;
    const u8* prog = _program;
    const bool nocase = (_flags & flagIgnoreCase) != 0;
    const bool multi = (_flags & flagMultiLine) != 0;
    auto fail = [&]() {
        _position = start;
        return false;
    };
    while (pc < end) {
        const u8 op = prog[pc];
        const u8 c = u8(*_position);
        switch (op) {
        case opEnd:
            return true;
        case opChar:
            if (c != prog[pc + 1] || c == 0)
                return fail();
            ++_position;
            pc += 2;
            break;
        case opCharNoCase:
            if (c == 0 || (c != prog[pc + 1] && !(std::islower(c) && u8(std::toupper(c)) == prog[pc + 1])))
                return fail();
            ++_position;
            pc += 2;
            break;
        case opWideChar:
        case opWideCharNoCase:
            return fail();
        case opAny:
            if (c == 0 || c == '\n')
                return fail();
            ++_position;
            pc += 1;
            break;
        case opAnyStar: {
            const u32 next = pc + 1;
            if (c != 0) {
                bool before = rest_matches(next, end, cont, depth);
                while (*_position && *_position != '\n') {
                    ++_position;
                    const bool after = rest_matches(next, end, cont, depth);
                    if (!after && before) {
                        --_position;
                        break;
                    }
                    before = after;
                }
            }
            pc = next;
            break;
        }
        case opString: {
            const u32 n = u32(get_i32(prog + pc + 1));
            // Byte by byte: the string may hold a NUL (\0), which the end of the subject never matches.
            for (u32 i = 0; i < n; ++i)
                if (_position[i] == 0 || u8(_position[i]) != prog[pc + 5 + i])
                    return fail();
            _position += n;
            pc += 5 + n;
            break;
        }
        case opFirstSet: {
            const u16 limit = get_u16(prog + pc + 1);
            if (c <= limit && !((prog[pc + 5 + c / 8] >> (c & 7)) & 1))
                return fail();
            pc += instruction_size(prog, pc);
            break;
        }
        case opClass:
            if (!class_has(prog + pc, c))
                return fail();
            ++_position;
            pc += instruction_size(prog, pc);
            break;
        case opNotClass:
            if (c == 0 || class_has(prog + pc, c))
                return fail();
            ++_position;
            pc += instruction_size(prog, pc);
            break;
        case opBranch: {
            const u32 first = pc + 5;
            const u32 second = first + u32(get_i32(prog + pc + 1));
            u32 mark;
            if (!save_captures(mark))
                return fail();
            if (!exec(first, end, cont, depth + 1)) {
                restore_captures(mark);
                drop_captures(mark);
                pc = second;
                break;
            }
            if (!cont || rest_matches(end, end, cont, depth)) {
                drop_captures(mark);
                return true;
            }
            // The first alternative does not let the rest of the pattern match: try the second.
            const char* first_end = _position;
            u32 first_mark;
            if (!save_captures(first_mark)) {
                drop_captures(mark);
                return true;
            }
            _position = start;
            restore_captures(mark);
            if (exec(second, end, cont, depth + 1) && rest_matches(end, end, cont, depth)) {
                drop_captures(mark);
                return true;
            }
            _position = first_end;
            restore_captures(first_mark);
            drop_captures(mark);
            return true;
        }
        case opRepeat:
        case opRepeatLazy: {
            const u32 len = u32(get_i32(prog + pc + 1));
            const i32 min = get_i32(prog + pc + 5);
            const i32 max = get_i32(prog + pc + 9);
            const u32 body = pc + 13;
            const u32 after = body + len;
            const Continuation inner{after, end, cont};
            i32 count = 0;
            for (; count < min; ++count)
                if (!exec(body, after, &inner, depth + 1))
                    return fail();
            while (max < 0 || count < max) {
                if (op == opRepeatLazy && rest_matches(after, end, cont, depth))
                    break;
                u32 mark;
                if (!save_captures(mark))
                    break;
                const char* p0 = _position;
                if (!exec(body, after, &inner, depth + 1) || _position == p0) {
                    _position = p0;
                    restore_captures(mark);
                    drop_captures(mark);
                    break;
                }
                if (op == opRepeat && !rest_matches(after, end, cont, depth)) {
                    const char* p1 = _position;
                    _position = p0;
                    const bool before = rest_matches(after, end, cont, depth);
                    _position = p1;
                    if (before) {
                        _position = p0;
                        restore_captures(mark);
                        drop_captures(mark);
                        break;
                    }
                }
                drop_captures(mark);
                ++count;
            }
            pc = after;
            break;
        }
        case opLineStart:
            if (!(_position == _subject || (multi && _position[-1] == '\n')))
                return fail();
            pc += 1;
            break;
        case opLineEnd:
            if (c == 0) {
                pc += 1;
                break;
            }
            if (!(multi && c == '\n'))
                return fail();
            ++_position;
            pc += 1;
            break;
        case opGroup: {
            const u32 len = u32(get_i32(prog + pc + 1));
            const u32 index = u32(get_i32(prog + pc + 5));
            const u32 body = pc + 9;
            const u32 after = body + len;
            const Continuation inner{after, end, cont};
            const char* before = _position;
            if (!exec(body, after, &inner, depth + 1))
                return fail();
            if (index + 1 <= re_nsub)
                _captures[index + 1] = {i32(before - _subject), i32(_position - _subject)};
            pc = after;
            break;
        }
        case opJump:
            pc += 5 + u32(get_i32(prog + pc + 1));
            break;
        case opWordBoundary:
        case opNotWordBoundary: {
            bool boundary = true;
            if (_position != _subject)
                boundary = is_word(u8(_position[-1])) != (c != 0 && is_word(c));
            else if (op == opNotWordBoundary)
                return fail();
            if (op == opNotWordBoundary)
                boundary = !boundary;
            if (!boundary)
                return fail();
            pc += 1;
            break;
        }
        case opDigit:
        case opNotDigit:
        case opSpace:
        case opNotSpace:
        case opWord:
        case opNotWord: {
            bool in = op <= opNotDigit ? std::isdigit(c) != 0 : op <= opNotSpace ? std::isspace(c) != 0 : is_word(c);
            if ((op - opDigit) & 1)
                in = !in && c != 0;
            else
                in = in && c != 0;
            if (!in)
                return fail();
            ++_position;
            pc += 1;
            break;
        }
        case opBackRef: {
            const u32 group = prog[pc + 1] + 1u;
            pc += 2;
            if (group > re_nsub)
                break;
            const Capture cap = _captures[group];
            if (cap.start < 0 || cap.end < cap.start)
                break; // an unset capture matches the empty text
            const u32 n = u32(cap.end - cap.start);
            const char* text = _subject + cap.start;
            // The captured text holds no NUL, so a shorter rest of the subject compares unequal.
            const int diff = nocase ? strncasecmp(_position, text, n) : std::strncmp(_position, text, n);
            if (diff != 0)
                return fail();
            _position += n;
            break;
        }
        default:
            ASSERT_TEXT(false, "unknown instruction");
            pc += 1;
            break;
        }
    }
    return true;
}

// ---- matching a subject ----

bool RegExp::match(const char* subject, i32 offset) {
    if (!ASSERT_TEXT(_pattern && _pattern[0] && _program, "_pattern[0]"))
        return false;
    _captures[0] = {0, 0};
    if (!subject)
        return false;
    const size_t length = std::strlen(subject);
    if (offset < 0 || size_t(offset) > length)
        return false;
    _subject = subject;
    const u8 first = _program[0];
    const bool filter = first == opChar;
    const char* pos = subject + offset;
    for (;;) {
        if (filter && u8(*pos) != _program[1]) {
            pos = std::strchr(pos, char(_program[1]));
            if (!pos || !_program[1])
                break;
        }
        for (u32 i = 0; i <= re_nsub; ++i)
            _captures[i] = {-1, -1};
        _attempt = pos;
        _position = pos;
        _saved_used = 0;
        if (exec(0, _program_size, nullptr, 0)) {
            _captures[0] = {i32(_attempt - subject), i32(_position - subject)};
            return true;
        }
        if (first == opAnyStar || first == opLineStart) {
            if (!(_flags & flagMultiLine))
                break;
            pos = std::strchr(pos, '\n');
            if (!pos)
                break;
            ++pos;
            continue;
        }
        if (!*pos)
            break;
        ++pos;
    }
    for (u32 i = 0; i <= re_nsub; ++i)
        _captures[i] = {-1, -1};
    return false;
}
