// The built-in log outputs: the debugger channel, the log files and standard output.
#pragma once

#include "Core/base/Log.h"
#include "Core/base/mt_Mutex.h"

#include <cstdio>

// Sends every message to the debugger channel as "Note(%s) > %s", "Warning(%s) > %s",
// "ERROR(%s) > %s" or "FATAL!!!(%s) > %s".
class DebugLogOutput : public LogOutput {
public:
    static u32 type_id_of();
    static LogOutput* make();

    bool open() override;
    bool close() override { return true; }
    void set_frame(u32) override {}
    void flush() override {}
    void write_raw(const char* text) override;
    void note(const char* channel, const char* text) override;
    void warning(const char* channel, const char* text) override;
    void error(const char* channel, const char* text) override;
    void fatal(const char* channel, const char* text) override;

private:
    void send(const char* format, const char* channel, const char* text);

    bool _cleared = false;
};

// Writes "%04u[i] %-16s> %s" (and W, E, F) lines with the frame number to the session file
// "Tarvos[<computer>].log" in the working directory and to the dated file
// "<app data>/tarvos/<exe>--YYYY-MM-DD--hh-mm-ss'mmm.log". Every write is flushed.
class FileLogOutput : public LogOutput {
public:
    ~FileLogOutput() override;

    static u32 type_id_of();
    static LogOutput* make();

    bool open() override;
    bool close() override;
    void set_frame(u32 frame) override { _frame = frame; }
    void flush() override {}
    void write_raw(const char* text) override;
    void note(const char* channel, const char* text) override;
    void warning(const char* channel, const char* text) override;
    void error(const char* channel, const char* text) override;
    void fatal(const char* channel, const char* text) override;

    u32 frame() const { return _frame; }
    // The open session file (the dated file when only that one opened); null when not open.
    FILE* file() const { return _session ? _session : _dated; }
    // The names of the files opened by the latest open(); "" when not open.
    const char* session_file_name() const { return _session_name; }
    const char* dated_file_name() const { return _dated_name; }

private:
    void write_line(char kind, const char* channel, const char* text);
    void close_files();

    u32 _frame = 0;
    FILE* _session = nullptr;
    FILE* _dated = nullptr;
    Mutex _mutex;
    char _session_name[80] = {};
    char _dated_name[1024] = {};
};

// Writes only errors and fatal errors, as "ERROR(%s) > %s" and "FATAL!!!(%s) > %s", to standard
// output.
class StdLogOutput : public LogOutput {
public:
    static u32 type_id_of();
    static LogOutput* make();

    bool open() override { return true; }
    bool close() override { return true; }
    void set_frame(u32) override {}
    void flush() override {}
    void write_raw(const char*) override {}
    void note(const char*, const char*) override {}
    void warning(const char*, const char*) override {}
    void error(const char* channel, const char* text) override;
    void fatal(const char* channel, const char* text) override;

private:
    void send(const char* format, const char* channel, const char* text);
};
