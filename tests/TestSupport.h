// Helpers shared by the tests: recording the assertion handler and the log, reading files, waiting for
// other threads.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace test {

// Blocks, allocations, reallocations and expansions over every allocator: what a steady frame must not add to.
inline i64 allocation_calls() {
    AllocatorStats stats[MemoryManager::MaxAllocators];
    const u32 n = MemoryManager::get_stats(MemoryManager::MaxAllocators, stats);
    i64 calls = 0;
    for (u32 i = 0; i < n; ++i)
        calls += i64(stats[i].alloc) + stats[i].realloc + stats[i].expand;
    return calls;
}

// The allocators whose blocks, allocations, reallocations or expansions changed between two readings, as
// "<name> +<calls>" one after another: what a failed count of allocation_calls names.
class AllocationReading {
public:
    AllocationReading() : _count(MemoryManager::get_stats(MemoryManager::MaxAllocators, _stats)) {}
    std::string changed_since(const AllocationReading& before) const {
        std::string out;
        for (u32 i = 0; i < _count; ++i) {
            const i64 now = i64(_stats[i].alloc) + _stats[i].realloc + _stats[i].expand;
            const i64 then = i < before._count
                                 ? i64(before._stats[i].alloc) + before._stats[i].realloc + before._stats[i].expand
                                 : 0;
            if (now != then)
                out += std::string(out.empty() ? "" : ", ") + _stats[i].name + " +" + std::to_string(now - then);
        }
        return out;
    }

private:
    AllocatorStats _stats[MemoryManager::MaxAllocators];
    u32 _count;
};

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string read_file(const std::string& path);

// The working directory, or empty when it cannot be had.
std::string cwd();

// The variable that names the test program's own folder (tests/TestMain.cpp), and the folder it names; empty when
// the program has none.
constexpr const char* ProgramFolderVariable = "TARVOS_TEST_FOLDER";
std::string program_folder();

// A new empty folder "<prefix>-XXXXXX" inside the test program's own folder, which goes with it when the tests
// pass (in /tmp when the program has no such folder); empty when it cannot be made.
std::string made_folder(const char* prefix);

// Checks the condition until it holds (true) or a minute has passed (false), sleeping a millisecond between
// checks, for results other threads deliver.
template <class Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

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
