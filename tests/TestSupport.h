// Helpers shared by the tests: recording the assertion handler and the log.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Log.h"

#include <string>
#include <vector>

namespace test {

// Records every failed check while it lives; nothing breaks into the debugger.
class AssertRecorder {
public:
    struct Failure {
        std::string expression, message, file;
        int line;
        bool silent;
    };

    AssertRecorder() : _previous(Debug::assert_callback()) { Debug::set_assert_callback(&record, this); }
    ~AssertRecorder() { Debug::set_assert_callback(_previous, nullptr); }

    const std::vector<Failure>& failures() const { return _failures; }
    size_t count() const { return _failures.size(); }
    bool fired(const std::string& expression) const {
        for (const Failure& f : _failures)
            if (f.expression == expression)
                return true;
        return false;
    }
    void clear() { _failures.clear(); }

private:
    static bool record(const char* expression, const char* message, const char* file, int line, bool silent,
                       void* self) {
        static_cast<AssertRecorder*>(self)->_failures.push_back({expression, message, file, line, silent});
        return false;
    }

    Debug::AssertCallback _previous;
    std::vector<Failure> _failures;
};

// A log output that keeps what it receives, one entry per call, as "<op>|<channel>|<text>".
class RecordingLogOutput : public LogOutput {
public:
    static u32 type_id_of();
    static std::vector<std::string>& lines(); // shared by every recording output

    bool open() override;
    bool close() override { return true; }
    void set_frame(u32 frame) override { _frame = frame; }
    void flush() override {}
    void write_raw(const char* text) override { add("raw", nullptr, text); }
    void note(const char* channel, const char* text) override { add("note", channel, text); }
    void warning(const char* channel, const char* text) override { add("warning", channel, text); }
    void error(const char* channel, const char* text) override { add("error", channel, text); }
    void fatal(const char* channel, const char* text) override { add("fatal", channel, text); }

    u32 frame() const { return _frame; }

private:
    void add(const char* op, const char* channel, const char* text);

    u32 _frame = 0;
};

// Runs a test inside a fresh log session whose only output is a RecordingLogOutput; restores the
// level and closes the session afterwards.
class LogSession {
public:
    LogSession();
    ~LogSession();
    // Everything recorded since the session opened (or the last clear), in order.
    std::vector<std::string>& lines() { return RecordingLogOutput::lines(); }
    // The raw texts only, joined.
    std::string raw_text() const;
    void clear() { RecordingLogOutput::lines().clear(); }
};

} // namespace test
