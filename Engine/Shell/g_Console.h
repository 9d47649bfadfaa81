// The debug console: on this platform the terminal the program runs in. Log lines reach it through a
// ConsoleLogOutput in the console format ("[i] %-16s> %s", "[W] ...", "[E] ...", "[F] ...") on standard
// output; when standard input is a terminal, each line typed there is a console command line
// (Console::execute), or, when it starts with '>', a script expression for the rest of the line
// (Console::run_script).
//
// The console exists only in windowed mode with "/config/console" enabled; its output stays disabled
// until the application has initialised. Main thread only, except console_write, which any thread may
// call (standard output locks its own stream, so lines never stall the main thread).
#pragma once

#include "Core/base/Log.h"
#include "Core/base/Types.h"

#include <cstdio>

// The console's second face: what a console sink is besides a log output.
class ConsoleSink {
public:
    virtual ~ConsoleSink();
};

class ConsoleLogOutput : public LogOutput, public ConsoleSink {
public:
    static u32 type_id_of(); // StringUtil::hash("ConsoleLogOutput")
    // A new output, or null when there is no memory; the factory of the console output kind.
    static LogOutput* create();

    bool open() override { return true; }
    bool close() override { return true; }
    void set_frame(u32) override {}
    void flush() override {}
    void write_raw(const char* text) override;
    void note(const char* channel, const char* text) override;
    void warning(const char* channel, const char* text) override;
    void error(const char* channel, const char* text) override;
    void fatal(const char* channel, const char* text) override;
};

namespace console {

constexpr u32 LineSize = 4096; // a formatted line is cut to 4,095 characters

struct ConsoleState {
    bool enabled = true;
    bool visible = false;
    bool created = false;
    u32 width = 0; // configured size, 0 = default
    u32 height = 0;
    bool reads_input = false; // standard input is a terminal
};

ConsoleState& state();

// Makes the console: standard output carries its lines, and standard input is read for command lines
// when it is a terminal.
void create_console_window();
// Formats (cut to 4,095 characters) and appends the text to the console.
void console_write(const char* format, ...) TV_PRINTF_FORMAT(1, 2);
// Where console_write goes (standard output by default; tests point it at a file).
void set_output(FILE* out);

// Shows the console (sets the visible flag); the typed lines go to it from now on.
void show();
// Handles one typed line, without its line break.
void run_line(const char* line);
// Reads what is waiting on standard input without blocking and runs every complete line.
void poll_input();

} // namespace console
