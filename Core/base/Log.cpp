#include "Core/base/Log.h"

#include "Core/base/Debug.h"
#include "Core/base/Error.h"
#include "Core/base/LogOutputs.h"
#include "Core/base/Platform.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Sort.h"
#include "Core/str/StringUtil.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {

struct Kind {
    u32 type_id;
    LogOutput::Factory factory;
};

// Output kinds, sorted by type id. There are a handful in the whole program.
constexpr u32 MaxKinds = 32;
Kind s_kinds[MaxKinds];
u32 s_kind_count = 0;
bool s_builtin_kinds_registered = false;

std::atomic<u32> s_level{4};
std::atomic<bool> s_session_open{false};
std::atomic<bool> s_warning_callstack{false};
std::atomic<bool> s_error_callstack{false};

LogOutput* s_outputs[Log::MaxOutputs];
u32 s_output_count = 0;

// Exists from session open to close; before and after, the log runs without locking.
Mutex* s_lock = nullptr;

// The message buffer. One per thread, so formatting needs no allocation and no sharing.
thread_local char t_message[Log::MessageSize];

class LogLock {
public:
    LogLock() : _mutex(s_lock) {
        if (_mutex)
            _mutex->lock();
    }
    ~LogLock() {
        if (_mutex)
            _mutex->unlock();
    }
    LogLock(const LogLock&) = delete;
    LogLock& operator=(const LogLock&) = delete;

private:
    Mutex* _mutex;
};

enum MessageKind { kindNote, kindWarning, kindError, kindFatal };

void pass_to_outputs(MessageKind kind, const char* channel, const char* text) {
    for (u32 i = 0; i < s_output_count; ++i) {
        LogOutput* output = s_outputs[i];
        if (!output->enabled())
            continue;
        switch (kind) {
        case kindNote: output->note(channel, text); break;
        case kindWarning: output->warning(channel, text); break;
        case kindError: output->error(channel, text); break;
        case kindFatal: output->fatal(channel, text); break;
        }
    }
}

void write_raw_to_outputs(const char* text) {
    for (u32 i = 0; i < s_output_count; ++i)
        if (s_outputs[i]->enabled())
            s_outputs[i]->write_raw(text);
}

bool passes(u32 minimum_level) { return s_session_open.load() && s_level.load() >= minimum_level; }

void log_message(MessageKind kind, const char* channel, const char* format, va_list args) {
    LogLock lock;
    StringUtil::vformat(t_message, Log::MessageSize, format, args);
    pass_to_outputs(kind, channel, t_message);
    if ((kind == kindWarning && s_warning_callstack.load()) || (kind == kindError && s_error_callstack.load()))
        Debug::log_call_stack(16, 0);
}

void register_builtin_kinds() {
    if (s_builtin_kinds_registered)
        return;
    s_builtin_kinds_registered = true;
    LogOutput::register_kind(FileLogOutput::type_id_of(), &FileLogOutput::make);
    LogOutput::register_kind(DebugLogOutput::type_id_of(), &DebugLogOutput::make);
    LogOutput::register_kind(StdLogOutput::type_id_of(), &StdLogOutput::make);
}

// First index whose type id is not below the given one.
u32 lower_bound(u32 type_id) {
    return containers::lower_bound(s_kinds, s_kind_count, [type_id](const Kind& k) { return k.type_id < type_id; });
}

} // namespace

namespace Log {

void print(const char* format, ...) {
    LogLock lock;
    va_list args;
    va_start(args, format);
    StringUtil::vformat(t_message, MessageSize, format, args);
    va_end(args);
    write_raw_to_outputs(t_message);
}

void write(const char* format, ...) {
    char text[MessageSize];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(text, MessageSize, format, args);
    va_end(args);
    LogLock lock;
    write_raw_to_outputs(text);
}

#define TV_LOG_ENTRY(name, minimum_level, kind)                                                                     \
    void name(const char* channel, const char* format, ...) {                                                      \
        if (!passes(minimum_level))                                                                                 \
            return;                                                                                                 \
        va_list args;                                                                                               \
        va_start(args, format);                                                                                     \
        log_message(kind, channel, format, args);                                                                   \
        va_end(args);                                                                                               \
    }

TV_LOG_ENTRY(debug, 5, kindNote)
TV_LOG_ENTRY(note, 4, kindNote)
TV_LOG_ENTRY(warning, 3, kindWarning)
TV_LOG_ENTRY(error, 2, kindError)

#undef TV_LOG_ENTRY

namespace {
std::atomic<bool> s_fatal_box{true};
}

void set_fatal_box(bool show) { s_fatal_box.store(show); }

void fatal(const char* channel, const char* format, ...) {
    if (!passes(1))
        return;
    char message[MessageSize];
    char box[MessageSize];
    {
        LogLock lock;
        va_list args;
        va_start(args, format);
        StringUtil::vformat(message, MessageSize, format, args);
        va_end(args);
        pass_to_outputs(kindFatal, channel, message);
        Debug::log_call_stack(64, 0);
        char call_stack[2048] = {};
        Debug::format_call_stack(call_stack, sizeof(call_stack), 0);
        StringUtil::format(box, sizeof(box),
                           "FATAL error occured :\n%s\nProgram will be terminated, see log for more details.\n"
                           "call stack:\n%s",
                           message, call_stack);
    }
    // The message box: there is no modal box here, the text goes to standard error.
    if (s_fatal_box.load())
        std::fprintf(stderr, "FATAL ERROR\n%s\n", box);
    Error::terminate();
}

void hex_dump(const void* data, u32 length) {
    const u8* bytes = static_cast<const u8*>(data);
    static const char digits[] = "0123456789ABCDEF";
    for (u32 at = 0; bytes && at < length; at += 8) {
        char line[64];
        for (char& c : line)
            c = ' ';
        const u32 run = length - at < 8 ? length - at : 8;
        for (u32 i = 0; i < run; ++i) {
            const u8 b = bytes[at + i];
            const u32 column = 3 * i + (i >= 4 ? 2 : 0);
            line[column] = digits[b >> 4];
            line[column + 1] = digits[b & 15];
            line[29 + i] = (b >= 33 && b <= 174) ? char(b) : '.';
        }
        line[27] = '|';
        line[29 + run] = 0;
        LogLock lock;
        StringUtil::format(t_message, MessageSize, "%s\n", line);
        write_raw_to_outputs(t_message);
    }
    LogLock lock;
    write_raw_to_outputs("\n");
}

void set_level(u32 level) { s_level.store(level < 5 ? level : 5); }

u32 level() { return s_level.load(); }

void set_warning_callstack(bool enable) { s_warning_callstack.store(enable); }

void set_error_callstack(bool enable) { s_error_callstack.store(enable); }

void set_frame(u32 frame) {
    LogLock lock;
    for (u32 i = 0; i < s_output_count; ++i)
        s_outputs[i]->set_frame(frame);
}

void flush() {
    LogLock lock;
    for (u32 i = 0; i < s_output_count; ++i)
        s_outputs[i]->flush();
}

void enable_output(u32 type_id, bool enable) {
    LogLock lock;
    for (u32 i = 0; i < s_output_count; ++i) {
        LogOutput* output = s_outputs[i];
        if (output->type_id() != type_id)
            continue;
        if (enable)
            output->open();
        output->set_enabled(enable);
    }
}

bool get_outputs(LogOutput** outputs, u32& count) {
    LogLock lock;
    count = s_output_count;
    for (u32 i = 0; outputs && i < s_output_count; ++i)
        outputs[i] = s_outputs[i];
    return true;
}

void open_session() {
    for (u32 i = 0; i < s_output_count; ++i)
        s_outputs[i]->open();
    s_session_open.store(true);
    const Platform::LocalTime t = Platform::local_time();
    note("Log", "[%s] session open at %02i:%02i:%02i'%03i on %04u-%02u-%02u\n", "dev", t.hours, t.minutes, t.seconds,
         t.milliseconds, t.year, t.month, t.day);
    if (!s_lock)
        s_lock = new Mutex;
    LogLock lock;
    write_raw_to_outputs("Tarvos alive and kicking!\n");
}

void close_session() {
    if (s_session_open.load()) {
        const Platform::LocalTime t = Platform::local_time();
        note("Log", "closed at %02i:%02i:%02i'%03i\n", t.hours, t.minutes, t.seconds, t.milliseconds);
    }
    const bool was_open = s_session_open.exchange(false);
    Mutex* lock = s_lock;
    if (lock)
        lock->lock();
    // Outputs of a session that never opened are deleted all the same, so that none is lost.
    for (u32 i = 0; i < s_output_count; ++i) {
        if (was_open)
            s_outputs[i]->close();
        delete s_outputs[i];
        s_outputs[i] = nullptr;
    }
    s_output_count = 0;
    s_lock = nullptr;
    if (lock) {
        lock->unlock();
        delete lock;
    }
}

bool is_session_open() { return s_session_open.load(); }

} // namespace Log

void LogOutput::register_kind(u32 type_id, Factory factory) {
    const u32 at = lower_bound(type_id);
    if (at < s_kind_count && s_kinds[at].type_id == type_id) {
        s_kinds[at].factory = factory;
        return;
    }
    if (!ASSERT_MSG(s_kind_count < MaxKinds, "too many log output kinds"))
        return;
    for (u32 i = s_kind_count; i > at; --i)
        s_kinds[i] = s_kinds[i - 1];
    s_kinds[at] = {type_id, factory};
    ++s_kind_count;
}

LogOutput* LogOutput::create(u32 type_id) {
    register_builtin_kinds();
    const u32 at = lower_bound(type_id);
    if (at >= s_kind_count || s_kinds[at].type_id != type_id || !s_kinds[at].factory)
        return nullptr;
    LogOutput* output = s_kinds[at].factory();
    if (!output)
        return nullptr;
    output->_type_id = type_id;
    LogLock lock;
    if (s_output_count < Log::MaxOutputs)
        s_outputs[s_output_count++] = output;
    return output;
}
