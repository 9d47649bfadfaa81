#include "Engine/Shell/g_Console.h"

#include "Core/app/Console.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace {

FILE* g_out = nullptr;

FILE* out() {
    return g_out ? g_out : stdout;
}

struct InputLine {
    char text[console::LineSize];
    u32 used;
    bool overflow; // the current line is longer than the buffer: dropped up to its end
};

InputLine& input() {
    static InputLine line = {};
    return line;
}

} // namespace

ConsoleSink::~ConsoleSink() = default;

u32 ConsoleLogOutput::type_id_of() {
    static const u32 id = StringUtil::hash("ConsoleLogOutput");
    return id;
}

LogOutput* ConsoleLogOutput::create() {
    return new ConsoleLogOutput();
}

void ConsoleLogOutput::write_raw(const char* text) {
    console::console_write("%s", text ? text : "");
}
void ConsoleLogOutput::note(const char* channel, const char* text) {
    console::console_write("[i] %-16s> %s", channel ? channel : "", text ? text : "");
}
void ConsoleLogOutput::warning(const char* channel, const char* text) {
    console::console_write("[W] %-16s> %s", channel ? channel : "", text ? text : "");
}
void ConsoleLogOutput::error(const char* channel, const char* text) {
    console::console_write("[E] %-16s> %s", channel ? channel : "", text ? text : "");
}
void ConsoleLogOutput::fatal(const char* channel, const char* text) {
    console::console_write("[F] %-16s> %s", channel ? channel : "", text ? text : "");
}

namespace console {

ConsoleState& state() {
    static ConsoleState instance;
    return instance;
}

void set_output(FILE* file) {
    g_out = file;
}

void create_console_window() {
    ConsoleState& s = state();
    s.created = true;
    s.reads_input = isatty(STDIN_FILENO) == 1;
    input() = {};
}

void console_write(const char* format, ...) {
    char line[LineSize];
    va_list args;
    va_start(args, format);
    StringUtil::vformat(line, sizeof(line), format, args);
    va_end(args);
    line[LineSize - 1] = '\0';
    FILE* f = out();
    std::fputs(line, f);
    std::fflush(f);
}

void show() {
    state().visible = true;
}

void run_line(const char* line) {
    if (!line)
        return;
    if (line[0] == '>')
        Console::Instance()->run_script(line + 1);
    else
        Console::Instance()->execute(line);
}

void poll_input() {
    ConsoleState& s = state();
    if (!s.created || !s.reads_input)
        return;
    // A program in the background of its terminal would be stopped by reading it.
    if (tcgetpgrp(STDIN_FILENO) != getpgrp())
        return;
    InputLine& in = input();
    for (;;) {
        pollfd fd = {STDIN_FILENO, POLLIN, 0};
        if (poll(&fd, 1, 0) <= 0 || !(fd.revents & POLLIN))
            return;
        char chunk[512];
        const ssize_t got = read(STDIN_FILENO, chunk, sizeof(chunk));
        if (got <= 0) {
            // End of input: the terminal is gone; stop reading it.
            s.reads_input = false;
            return;
        }
        for (ssize_t i = 0; i < got; ++i) {
            const char c = chunk[i];
            if (c == '\n') {
                if (!in.overflow) {
                    in.text[in.used] = '\0';
                    if (in.used && in.text[in.used - 1] == '\r')
                        in.text[in.used - 1] = '\0';
                    run_line(in.text);
                }
                in.used = 0;
                in.overflow = false;
            } else if (in.used + 1 < LineSize) {
                in.text[in.used++] = c;
            } else if (!in.overflow) {
                in.overflow = true;
                Log::error("WinMain", "console line longer than %u characters, ignored\n", LineSize - 1);
            }
        }
    }
}

} // namespace console
