// The engine's log: a verbosity level, up to 8 outputs and the entry points every part of the
// program calls. A message has a kind (debug, note, warning, error, fatal) and a channel, a short
// name of who speaks ("main", "Core", a module's name); raw text (print, write, hex_dump) has
// neither and ignores the level. Messages carry their own "\n".
//
// Levels: 0 off, 1 fatal only, 2 errors, 3 warnings, 4 notes (the default), 5 debug. Kind messages
// are written only while the session is open. Every entry point may be called from any thread once
// the session is open; lines of different threads never interleave.
#pragma once

#include "Core/base/Types.h"

class LogOutput;

namespace Log {

constexpr u32 MaxOutputs = 8;
constexpr u32 MessageSize = 4096;

void print(const char* format, ...) TV_PRINTF_FORMAT(1, 2);
void write(const char* format, ...) TV_PRINTF_FORMAT(1, 2);
void debug(const char* channel, const char* format, ...) TV_PRINTF_FORMAT(2, 3);
void note(const char* channel, const char* format, ...) TV_PRINTF_FORMAT(2, 3);
void warning(const char* channel, const char* format, ...) TV_PRINTF_FORMAT(2, 3);
void error(const char* channel, const char* format, ...) TV_PRINTF_FORMAT(2, 3);
// Ends the process with exit code 13 when the session is open and the level is at least 1;
// otherwise it writes nothing and returns.
void fatal(const char* channel, const char* format, ...) TV_PRINTF_FORMAT(2, 3);
// Whether a fatal error shows its box (on by default); the core turns it off in smoke-test mode.
void set_fatal_box(bool show);

// Lines of up to 8 bytes: hex digits in two groups of four, '|' at column 27, the characters from
// column 29 ('.' outside 33..174); then an empty line.
void hex_dump(const void* data, u32 length);

void set_level(u32 level); // clamped to 5
u32 level();
void set_warning_callstack(bool enable);
void set_error_callstack(bool enable);

void set_frame(u32 frame);
void flush();

// Opens (when enabling) and switches every registered output of the type id.
void enable_output(u32 type_id, bool enable);
// Copies the registered outputs (at most MaxOutputs) and their count.
bool get_outputs(LogOutput** outputs, u32& count);

// Opens every registered output, writes the session banner and creates the log lock.
void open_session();
// Writes the closing banner, closes and deletes every output and destroys the lock.
void close_session();
bool is_session_open();

} // namespace Log

// One medium of the log. Outputs are created disabled by LogOutput::create and owned by the log
// until Log::close_session deletes them. A null channel is written as "". Outputs add no line break.
class LogOutput {
public:
    using Factory = LogOutput* (*)();

    virtual ~LogOutput() = default;

    virtual bool open() = 0;
    virtual bool close() = 0;
    virtual void set_frame(u32 frame) = 0;
    virtual void flush() = 0;
    virtual void write_raw(const char* text) = 0;
    virtual void note(const char* channel, const char* text) = 0; // debug and note messages
    virtual void warning(const char* channel, const char* text) = 0;
    virtual void error(const char* channel, const char* text) = 0;
    virtual void fatal(const char* channel, const char* text) = 0;

    u32 type_id() const { return _type_id; }
    bool enabled() const { return _enabled; }
    void set_enabled(bool enabled) { _enabled = enabled; }

    // Adds a kind of output, or replaces the factory of a known type id.
    static void register_kind(u32 type_id, Factory factory);
    // Makes an output of a registered kind and appends it to the log's table (a ninth output is
    // made but never written to). Unknown ids give null.
    static LogOutput* create(u32 type_id);

private:
    u32 _type_id = 0;
    bool _enabled = false;
};
