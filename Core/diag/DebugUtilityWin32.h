// The debug utilities that feed bug reports: the modules loaded in the process with the identity of
// their debug information, and a read-only view of the current log file.
#pragma once

#include "Core/io/io_MemStream.h"

class LogOutput;

// One loaded module. The identity of its debug information is the module's build id: the first 16
// bytes fill the GUID (Data1 to Data3 read little-endian), the next 4 bytes the age (0 for a shorter
// id); every field is 0 for a module without a build id.
struct ModuleInfo {
    u32 platform = 1; // always 1 ("Win32" in the reports)
    char name[32] = {};
    char pdb_path[256] = {}; // the image file that carries the module's symbols
    u64 base_address = 0;
    u32 size = 0;       // bytes from the lowest to the highest loaded segment
    u32 time_stamp = 0; // the image file's modification time, seconds since 1970
    u32 guid_data1 = 0;
    u16 guid_data2 = 0;
    u16 guid_data3 = 0;
    u8 guid_data4[8] = {};
    u32 age = 0;
};

// The current log file as an input stream; while it exists, nothing is written to the log file.
// Deleting it switches the log file back on.
class LogFileView : public InMemStream {
public:
    static void* operator new(size_t) noexcept;
    static void operator delete(void* block);

    LogFileView(LogOutput* output, int fd);
    ~LogFileView() override;
    LogFileView(const LogFileView&) = delete;
    LogFileView& operator=(const LogFileView&) = delete;

private:
    void* _view = nullptr;
    size_t _view_size = 0;
    LogOutput* _output;
};

namespace DebugUtilityWin32 {

// Fills at most capacity records (more modules are an assertion and are left out); returns the
// number recorded. refresh is accepted for the callers' sake: the list is always current here.
u32 enumerate_modules(ModuleInfo* records, u32 capacity, bool refresh);

// A view of the enabled file log output's file, or null when there is none or the view pool (10
// views) is exhausted. An empty or unmappable file gives an empty stream.
LogFileView* open_log_file_view();

// Calls line with the image path of every running process whose path can be read.
void list_processes(void (*line)(const char* path, void* user), void* user);

} // namespace DebugUtilityWin32
