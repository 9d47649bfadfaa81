// Stack walks with the unwinder, symbols, lines, parameters and locals with libdw, and the call-stack
// operations of the crash manager built on them.
#include "Core/diag/linux/DebugSymbols.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/str/StringUtil.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <initializer_list>
#include <dwarf.h>
#include <elfutils/libdwfl.h>
#include <pthread.h>
#include <sys/uio.h>
#include <unistd.h>
#include <unwind.h>

namespace debugsym {

namespace {

// ---- walking ----

struct WalkState {
    Frame* out;
    u32 max;
    u32 skip;        // frames still to pass over
    uintptr_t match; // with matching set: pass over frames until this address
    bool matching;
    u32 stored;
    u32 seen;
    bool want_cfa; // the last stored frame still waits for its frame address
};

constexpr u32 MaxFramesSeen = 4096;

_Unwind_Reason_Code on_frame(_Unwind_Context* context, void* arg) {
    WalkState& s = *static_cast<WalkState*>(arg);
    int before = 0;
    const uintptr_t pc = _Unwind_GetIPInfo(context, &before);
    // The frame address reported with a frame is its callee's, that is the frame before it.
    if (s.want_cfa) {
        s.out[s.stored - 1].cfa = _Unwind_GetCFA(context);
        s.want_cfa = false;
    }
    if (s.stored >= s.max || pc == 0 || ++s.seen > MaxFramesSeen)
        return _URC_END_OF_STACK;
    if (s.matching) {
        if (pc != s.match)
            return _URC_NO_REASON;
        s.matching = false;
    } else if (s.skip > 0) {
        --s.skip;
        return _URC_NO_REASON;
    }
    Frame& f = s.out[s.stored++];
    // A caller's frame is named by its call, the byte before the return address: a call that never
    // returns may be the last instruction of its function.
    f.pc = before ? pc : pc - 1;
    f.cfa = 0;
    f.exact = before != 0;
    s.want_cfa = true;
    return _URC_NO_REASON;
}

// ---- the symbol session ----

pthread_mutex_t s_lock = PTHREAD_MUTEX_INITIALIZER;
Dwfl* s_dwfl = nullptr;
timespec s_last_refresh = {};

char* s_debuginfo_path = nullptr;
const Dwfl_Callbacks s_callbacks = {
    dwfl_linux_proc_find_elf,
    dwfl_standard_find_debuginfo,
    nullptr,
    &s_debuginfo_path,
};

class SessionLock {
public:
    SessionLock() { pthread_mutex_lock(&s_lock); }
    ~SessionLock() { pthread_mutex_unlock(&s_lock); }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;
};

bool report_modules(Dwfl* dwfl, bool add) {
    if (add)
        dwfl_report_begin_add(dwfl);
    else
        dwfl_report_begin(dwfl);
    const int failed = dwfl_linux_proc_report(dwfl, getpid());
    dwfl_report_end(dwfl, nullptr, nullptr);
    clock_gettime(CLOCK_MONOTONIC, &s_last_refresh);
    return failed == 0;
}

// Under the lock: the session, opened on first use.
Dwfl* session() {
    if (s_dwfl)
        return s_dwfl;
    Dwfl* dwfl = dwfl_begin(&s_callbacks);
    if (!dwfl)
        return nullptr;
    if (!report_modules(dwfl, false)) {
        dwfl_end(dwfl);
        return nullptr;
    }
    s_dwfl = dwfl;
    return s_dwfl;
}

// Under the lock: the module of an address; modules loaded since the last look are reported again, at
// most once a second.
Dwfl_Module* module_of(Dwfl* dwfl, uintptr_t address) {
    if (Dwfl_Module* m = dwfl_addrmodule(dwfl, address))
        return m;
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    if (now.tv_sec - s_last_refresh.tv_sec < 1)
        return nullptr;
    report_modules(dwfl, true);
    return dwfl_addrmodule(dwfl, address);
}

void copy_text(char* out, u32 size, const char* text) {
    if (!size)
        return;
    u32 n = 0;
    for (; text && text[n] && n + 1 < size; ++n)
        out[n] = text[n];
    out[n] = 0;
}

// ---- memory ----

bool read_through_pipe(uintptr_t address, void* out, size_t size) {
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    // The kernel reports an unreadable source as EFAULT instead of faulting.
    bool ok = write(fds[1], reinterpret_cast<const void*>(address), size) == ssize_t(size);
    ok = ok && read(fds[0], out, size) == ssize_t(size);
    ::close(fds[0]);
    ::close(fds[1]);
    return ok;
}

// ---- parameters and locals ----

constexpr u32 LineSize = 4096;
constexpr u32 MaxMembers = 1024;
constexpr u32 MaxTypeDepth = 8;

struct Line {
    char text[LineSize];
    u32 used = 0;

    Line() { text[0] = 0; }
    void append(const char* format, ...) TV_PRINTF_FORMAT(2, 3) {
        if (used + 1 >= LineSize)
            return;
        va_list args;
        va_start(args, format);
        const int n = std::vsnprintf(text + used, LineSize - used, format, args);
        va_end(args);
        if (n > 0)
            used = used + u32(n) < LineSize ? used + u32(n) : LineSize - 1;
    }
    void indent(u32 blanks) {
        for (u32 i = 0; i < blanks; ++i)
            append(" ");
    }
};

bool type_of(Dwarf_Die* die, Dwarf_Die* type) {
    Dwarf_Attribute attr;
    return dwarf_attr_integrate(die, DW_AT_type, &attr) && dwarf_formref_die(&attr, type);
}

bool is_aggregate(int tag) {
    return tag == DW_TAG_structure_type || tag == DW_TAG_class_type || tag == DW_TAG_union_type;
}

bool has_members(Dwarf_Die* type) {
    Dwarf_Die child;
    if (dwarf_child(type, &child) != 0)
        return false;
    do {
        if (dwarf_tag(&child) == DW_TAG_member)
            return true;
    } while (dwarf_siblingof(&child, &child) == 0);
    return false;
}

// The base encoding of a value: its own, or for a pointer the encoding of what it points to.
int base_encoding(Dwarf_Die* type, Dwarf_Word* pointee_size) {
    Dwarf_Die peeled, target;
    Dwarf_Word value = 0;
    Dwarf_Attribute attr;
    *pointee_size = 0;
    if (dwarf_peel_type(type, &peeled) != 0)
        return 0;
    if (dwarf_tag(&peeled) == DW_TAG_base_type)
        return dwarf_formudata(dwarf_attr(&peeled, DW_AT_encoding, &attr), &value) == 0 ? int(value) : 0;
    if (dwarf_tag(&peeled) != DW_TAG_pointer_type || !type_of(&peeled, &target) ||
        dwarf_peel_type(&target, &target) != 0 || dwarf_tag(&target) != DW_TAG_base_type)
        return 0;
    dwarf_aggregate_size(&target, pointee_size);
    return dwarf_formudata(dwarf_attr(&target, DW_AT_encoding, &attr), &value) == 0 ? -int(value) : 0;
}

// Copies up to count bytes of text: readable when all count bytes are, or when the text ends within the
// readable part of its page.
bool readable_text(uintptr_t address, char* out, u32 count) {
    if (address == 0)
        return false;
    if (read_memory(address, out, count))
        return true;
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const u32 in_page = u32(page - (address & (page - 1)));
    if (in_page >= count || !read_memory(address, out, in_page))
        return false;
    return std::memchr(out, 0, in_page) != nullptr;
}

// Appends the value of size bytes at address by its base encoding; false when it cannot be read.
bool append_value(Line& line, Dwarf_Die* type, Dwarf_Word size, uintptr_t address) {
    u8 bytes[8] = {};
    if (size != 1 && size != 2 && size != 4 && size != 8)
        return true;
    if (!read_memory(address, bytes, size))
        return false;
    u64 raw = 0;
    std::memcpy(&raw, bytes, size);
    Dwarf_Word pointee_size = 0;
    const int encoding = base_encoding(type, &pointee_size);
    const bool is_float = encoding == DW_ATE_float;
    const bool is_int = encoding == DW_ATE_signed;
    const bool points_to_char =
        (encoding == -DW_ATE_signed_char || encoding == -DW_ATE_unsigned_char) && pointee_size == 1;
    switch (size) {
    case 1:
    case 2:
        line.append(" = %X", u32(raw));
        break;
    case 4: {
        if (is_float) {
            f32 f;
            std::memcpy(&f, bytes, 4);
            line.append(" = %f", f64(f));
        } else if (is_int) {
            line.append(" = %i (%X)", i32(u32(raw)), u32(raw));
        } else {
            line.append(" = %X", u32(raw));
        }
        break;
    }
    case 8: {
        char text[33] = {};
        if (is_float) {
            f64 d;
            std::memcpy(&d, bytes, 8);
            line.append(" = %lf", d);
        } else if (points_to_char && readable_text(uintptr_t(raw), text, 32)) {
            line.append(" = \"%.31s\"", text);
        } else {
            line.append(" = %llX", static_cast<unsigned long long>(raw));
        }
        break;
    }
    }
    return true;
}

// Appends the members of an aggregate, one per line; false when a member cannot be read.
bool append_members(Line& line, Dwarf_Die* aggregate, u32 depth, uintptr_t address) {
    line.append("\n");
    Dwarf_Die member;
    if (dwarf_child(aggregate, &member) != 0)
        return true;
    u32 listed = 0;
    do {
        if (dwarf_tag(&member) != DW_TAG_member)
            continue;
        if (++listed > MaxMembers)
            break;
        Dwarf_Attribute attr;
        Dwarf_Word offset = 0;
        // Bit fields and members without a constant place are left out.
        if (dwarf_attr(&member, DW_AT_bit_size, &attr) ||
            dwarf_formudata(dwarf_attr(&member, DW_AT_data_member_location, &attr), &offset) != 0)
            continue;
        line.indent((depth + 2) * 4);
        const char* name = dwarf_diename(&member);
        line.append(" %s", name ? name : "");
        Dwarf_Die type, peeled;
        if (!type_of(&member, &type) || dwarf_peel_type(&type, &peeled) != 0)
            continue;
        if (is_aggregate(dwarf_tag(&peeled)) && has_members(&peeled) && depth + 1 < MaxTypeDepth) {
            if (!append_members(line, &peeled, depth + 1, address + offset))
                return false;
            continue;
        }
        Dwarf_Word size = 0;
        if (dwarf_aggregate_size(&peeled, &size) == 0 && !append_value(line, &type, size, address + offset))
            return false;
        line.append("\n");
    } while (dwarf_siblingof(&member, &member) == 0);
    return true;
}

// The address of a variable at pc; false for one held in a register or computed.
bool variable_address(Dwarf_Die* variable, Dwarf_Addr pc, Dwarf_Addr bias, uintptr_t frame_base, uintptr_t* out) {
    Dwarf_Attribute attr;
    if (!dwarf_attr_integrate(variable, DW_AT_location, &attr))
        return false;
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    if (dwarf_getlocation_addr(&attr, pc - bias, &ops, &count, 1) <= 0 || count != 1)
        return false;
    if (ops[0].atom == DW_OP_fbreg && frame_base) {
        *out = uintptr_t(frame_base + Dwarf_Sword(ops[0].number));
        return true;
    }
    if (ops[0].atom == DW_OP_addr) {
        *out = uintptr_t(ops[0].number + bias);
        return true;
    }
    return false;
}

uintptr_t frame_base_of(Dwarf_Die* function, Dwarf_Addr pc, Dwarf_Addr bias, uintptr_t cfa) {
    Dwarf_Attribute attr;
    Dwarf_Op* ops = nullptr;
    size_t count = 0;
    if (!cfa || !dwarf_attr_integrate(function, DW_AT_frame_base, &attr) ||
        dwarf_getlocation_addr(&attr, pc - bias, &ops, &count, 1) <= 0 || count != 1)
        return 0;
    return ops[0].atom == DW_OP_call_frame_cfa ? cfa : 0;
}

void print_variable(Dwarf_Die* variable, Dwarf_Addr pc, Dwarf_Addr bias, uintptr_t frame_base, LineSink sink,
                    void* user) {
    const int tag = dwarf_tag(variable);
    const char* name = dwarf_diename(variable);
    uintptr_t address = 0;
    if (!name || !variable_address(variable, pc, bias, frame_base, &address))
        return;
    Line line;
    line.append("%s'%s'", tag == DW_TAG_formal_parameter ? "Param " : "Local ", name);
    Dwarf_Die type, peeled;
    bool readable = true;
    if (type_of(variable, &type) && dwarf_peel_type(&type, &peeled) == 0) {
        const int type_tag = dwarf_tag(&peeled);
        if ((is_aggregate(type_tag) || type_tag == DW_TAG_enumeration_type) && dwarf_diename(&peeled))
            line.append(" %s", dwarf_diename(&peeled));
        Dwarf_Word size = 0;
        if (is_aggregate(type_tag) && has_members(&peeled))
            readable = append_members(line, &peeled, 0, address);
        else if (dwarf_aggregate_size(&peeled, &size) == 0)
            readable = append_value(line, &type, size, address);
    }
    char text[LineSize + 32];
    if (readable)
        std::snprintf(text, sizeof(text), "\t%s\n", line.text);
    else
        std::snprintf(text, sizeof(text), "punting on symbol %s\n", name);
    sink(text, user);
}

// ---- name undecoration ----

// The position of the '(' that opens the parameter list ending at end (which is ')'), or -1.
int opening_paren(const char* text, int end) {
    int depth = 0;
    for (int i = end; i >= 0; --i) {
        if (text[i] == ')')
            ++depth;
        else if (text[i] == '(' && --depth == 0)
            return i;
    }
    return -1;
}

} // namespace

// ---- public ----

__attribute__((noinline)) u32 walk(Frame* out, u32 max, u32 skip) {
    if (!out || max == 0)
        return 0;
    WalkState state = {out, max, skip + 1, 0, false, 0, 0, false};
    _Unwind_Backtrace(&on_frame, &state);
    // Keeps the call from becoming a jump, which would hide this frame.
    asm volatile("" ::: "memory");
    return state.stored;
}

u32 walk_interrupted(uintptr_t pc, Frame* out, u32 max) {
    if (!out || max == 0)
        return 0;
    WalkState state = {out, max, 0, pc, true, 0, 0, false};
    _Unwind_Backtrace(&on_frame, &state);
    if (state.stored == 0) {
        out[0] = Frame{pc, 0, true};
        return 1;
    }
    out[0].exact = true;
    return state.stored;
}

bool open() {
    SessionLock lock;
    return session() != nullptr;
}

void close() {
    SessionLock lock;
    if (s_dwfl)
        dwfl_end(s_dwfl);
    s_dwfl = nullptr;
}

const char* library_version() {
    const char* version = dwfl_version(nullptr);
    return version ? version : "";
}

bool resolve(uintptr_t address, ResolvedAddress& out) {
    SessionLock lock;
    Dwfl* dwfl = session();
    Dwfl_Module* module = dwfl ? module_of(dwfl, address) : nullptr;
    if (!module)
        return false;
    Dwarf_Addr start = 0;
    dwfl_module_info(module, nullptr, &start, nullptr, nullptr, nullptr, nullptr, nullptr);
    GElf_Off offset = 0;
    GElf_Sym symbol;
    const char* name = dwfl_module_addrinfo(module, address, &offset, &symbol, nullptr, nullptr, nullptr);
    if (!name)
        return false;
    out.module_offset = u32(address - start);
    out.displacement = u32(offset);
    undecorate(name, out.name, ResolvedAddress::NameSize);
    if (Dwfl_Line* line = dwfl_module_getsrc(module, address)) {
        int number = 0;
        const char* file = dwfl_lineinfo(line, nullptr, &number, nullptr, nullptr, nullptr);
        if (file) {
            copy_text(out.file, ResolvedAddress::FileSize, file);
            out.line = u32(number > 0 ? number : 0);
        }
    }
    return true;
}

void enumerate_locals(const Frame& frame, LineSink sink, void* user) {
    if (!sink || frame.pc == 0)
        return;
    SessionLock lock;
    Dwfl* dwfl = session();
    if (!dwfl)
        return;
    const Dwarf_Addr pc = frame.pc;
    Dwarf_Addr bias = 0;
    Dwarf_Die* unit = dwfl_addrdie(dwfl, pc, &bias);
    if (!unit)
        return;
    Dwarf_Die* scopes = nullptr;
    const int count = dwarf_getscopes(unit, pc - bias, &scopes);
    int function = -1;
    for (int i = 0; i < count && function < 0; ++i)
        if (dwarf_tag(&scopes[i]) == DW_TAG_subprogram)
            function = i;
    if (function >= 0) {
        const uintptr_t frame_base = frame_base_of(&scopes[function], pc, bias, frame.cfa);
        // Outermost first: the parameters, then the locals of each enclosing block.
        for (int i = function; i >= 0; --i) {
            Dwarf_Die child;
            if (dwarf_child(&scopes[i], &child) != 0)
                continue;
            do {
                const int tag = dwarf_tag(&child);
                if (tag == DW_TAG_formal_parameter || tag == DW_TAG_variable)
                    print_variable(&child, pc, bias, frame_base, sink, user);
            } while (dwarf_siblingof(&child, &child) == 0);
        }
    }
    std::free(scopes);
}

void log_frames(const Frame* frames, u32 count) {
    static const char rule[] = "----------------------------------------------------------------------";
    static_assert(sizeof(rule) == 71, "70 hyphens");
    for (u32 i = 0; i < count; ++i) {
        char text[640];
        ResolvedAddress r;
        r.address = frames[i].pc;
        if (resolve(frames[i].pc, r)) {
            int n = std::snprintf(text, sizeof(text), "%s\n%s() +%llX  at", rule, r.name,
                                  static_cast<unsigned long long>(r.displacement));
            if (r.file[0] && n > 0 && u32(n) < sizeof(text))
                std::snprintf(text + n, sizeof(text) - n, "  %s:%u", r.file, r.line);
        } else {
            std::snprintf(text, sizeof(text), "%08llX", static_cast<unsigned long long>(frames[i].pc));
        }
        Log::print("%s\n", text);
        enumerate_locals(
            frames[i], [](const char* line, void*) { Log::print("%s", line); }, nullptr);
    }
}

bool read_memory(uintptr_t address, void* out, size_t size) {
    if (size == 0)
        return true;
    if (!out || address == 0)
        return false;
    iovec local = {out, size};
    iovec remote = {reinterpret_cast<void*>(address), size};
    const ssize_t n = process_vm_readv(getpid(), &local, 1, &remote, 1, 0);
    if (n == ssize_t(size))
        return true;
    if (n < 0 && (errno == ENOSYS || errno == EPERM))
        return read_through_pipe(address, out, size);
    return false;
}

void undecorate(const char* symbol, char* out, u32 size) {
    if (!out || size == 0)
        return;
    out[0] = 0;
    if (!symbol)
        return;
    int status = -1;
    char* demangled = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
    const char* text = status == 0 && demangled ? demangled : symbol;
    int end = int(std::strlen(text)) - 1;
    // Qualifiers of a member function, then the parameter list.
    for (bool trimmed = true; trimmed && end >= 0;) {
        trimmed = false;
        for (const char* q : {" const", " volatile", " &&", " &", "&&", "&"}) {
            const int n = int(std::strlen(q));
            if (end + 1 >= n && std::strncmp(text + end + 1 - n, q, size_t(n)) == 0) {
                end -= n;
                trimmed = true;
                break;
            }
        }
    }
    int stop = end + 1;
    if (end >= 0 && text[end] == ')') {
        const int open = opening_paren(text, end);
        if (open > 0)
            stop = open;
    }
    // A return type in front (templates): the name starts after the last blank outside brackets,
    // unless that blank belongs to an operator's name.
    int start = 0, depth = 0;
    for (int i = 0; i < stop; ++i) {
        const char c = text[i];
        if (c == '<' || c == '(' || c == '[')
            ++depth;
        else if ((c == '>' || c == ')' || c == ']') && depth > 0)
            --depth;
        else if (c == ' ' && depth == 0 && !(i >= 8 && std::strncmp(text + i - 8, "operator", 8) == 0))
            start = i + 1;
    }
    u32 n = 0;
    for (int i = start; i < stop && n + 1 < size; ++i)
        out[n++] = text[i];
    out[n] = 0;
    std::free(demangled);
}

} // namespace debugsym

// ---- the call-stack operations of the crash manager ----

namespace {

constexpr u32 MaxWalk = 256;

} // namespace

__attribute__((noinline)) u32 DebugManager::capture_call_stack(uintptr_t* out, u32 max, u32 skip) {
    if (!out || max == 0)
        return 0;
    debugsym::Frame frames[MaxWalk];
    const u32 count = debugsym::walk(frames, max < MaxWalk ? max : MaxWalk, skip + 1);
    for (u32 i = 0; i < count; ++i)
        out[i] = frames[i].pc;
    return count;
}

bool DebugManager::resolve_address(ResolvedAddress& record) {
    if (record.address == 0)
        return false;
    record.module_offset = 0;
    record.displacement = 0;
    record.name[0] = 0;
    record.file[0] = 0;
    record.line = 0;
    return debugsym::resolve(record.address, record);
}

__attribute__((noinline)) void DebugManager::format_call_stack(char* buffer, u32 size, u32 skip) {
    if (!buffer || size == 0)
        return;
    buffer[0] = 0;
    debugsym::Frame frames[MaxWalk];
    const u32 count = debugsym::walk(frames, MaxWalk, skip + 1);
    char rule[131];
    std::memset(rule, '-', 130);
    rule[130] = 0;
    u32 used = 0;
    const auto add = [&](const char* piece) {
        const u32 length = u32(std::strlen(piece));
        // A piece that does not fit adds nothing.
        if (used + length + 1 > size)
            return;
        std::memcpy(buffer + used, piece, length + 1);
        used += length;
    };
    for (u32 i = 0; i < count; ++i) {
        char piece[512];
        ResolvedAddress r;
        r.address = frames[i].pc;
        if (resolve_address(r)) {
            std::snprintf(piece, sizeof(piece), "%s\n%s() +%llX  at", rule, r.name,
                          static_cast<unsigned long long>(r.displacement));
            add(piece);
            if (r.file[0]) {
                std::snprintf(piece, sizeof(piece), "  %s:%u", r.file, r.line);
                add(piece);
            }
        } else {
            std::snprintf(piece, sizeof(piece), "%08llX", static_cast<unsigned long long>(frames[i].pc));
            add(piece);
        }
        add("\n");
    }
}

__attribute__((noinline)) void DebugManager::log_call_stack(u32 max, u32 skip) {
    if (max == 0)
        return;
    debugsym::Frame frames[MaxWalk];
    const u32 count = debugsym::walk(frames, max < MaxWalk ? max : MaxWalk, skip + 1);
    debugsym::log_frames(frames, count);
}

namespace {

// The log and the assertion handler write call stacks through these once this file is in the program.
[[maybe_unused]] const bool s_services_installed = [] {
    Debug::CallStackServices services;
    services.log = &DebugManager::log_call_stack;
    services.format = &DebugManager::format_call_stack;
    services.capture = &DebugManager::capture_call_stack;
    Debug::set_call_stack_services(services);
    return true;
}();

} // namespace
