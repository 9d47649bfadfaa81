#include "Core/base/LogOutputs.h"

#include "Core/base/Debug.h"
#include "Core/base/Platform.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <initializer_list>

namespace {

const char* or_empty(const char* channel) { return channel ? channel : ""; }

// The executable's file name without its directory and extension.
void executable_name(char* buffer, u32 size) {
    char path[1024];
    Platform::executable_path(path, sizeof(path));
    const char* slash = std::strrchr(path, '/');
    StringUtil::format(buffer, size, "%s", slash ? slash + 1 : path);
    if (char* dot = std::strrchr(buffer, '.'))
        *dot = 0;
}

} // namespace

// --- DebugLogOutput ---

u32 DebugLogOutput::type_id_of() {
    static const u32 id = StringUtil::hash("DebugLogOutput");
    return id;
}

LogOutput* DebugLogOutput::make() { return new DebugLogOutput; }

bool DebugLogOutput::open() {
    if (!_cleared) {
        _cleared = true;
        Debug::output_debug_string("DBGVIEWCLEAR");
    }
    return true;
}

void DebugLogOutput::write_raw(const char* text) {
    if (enabled())
        Debug::output_debug_string(text);
}

void DebugLogOutput::send(const char* format, const char* channel, const char* text) {
    if (!enabled())
        return;
    char line[Log::MessageSize];
    StringUtil::format(line, sizeof(line), format, or_empty(channel), text);
    Debug::output_debug_string(line);
}

void DebugLogOutput::note(const char* channel, const char* text) { send("Note(%s) > %s", channel, text); }
void DebugLogOutput::warning(const char* channel, const char* text) { send("Warning(%s) > %s", channel, text); }
void DebugLogOutput::error(const char* channel, const char* text) { send("ERROR(%s) > %s", channel, text); }
void DebugLogOutput::fatal(const char* channel, const char* text) { send("FATAL!!!(%s) > %s", channel, text); }

// --- FileLogOutput ---

u32 FileLogOutput::type_id_of() {
    static const u32 id = StringUtil::hash("FileLogOutput");
    return id;
}

LogOutput* FileLogOutput::make() { return new FileLogOutput; }

FileLogOutput::~FileLogOutput() { close_files(); }

bool FileLogOutput::open() {
    if (_session) {
        _frame = 0;
        return true;
    }
    char computer[16];
    Platform::computer_name(computer, sizeof(computer));
    const char* name = computer;
    while (*name == '/' || *name == '\\')
        ++name;
    StringUtil::format(_session_name, sizeof(_session_name), "Tarvos[%s].log", name);
    _session = std::fopen(_session_name, "w+");
    if (!_session)
        _session_name[0] = 0;

    char base[1024];
    if (!_dated && Platform::user_data_dir(base, sizeof(base))) {
        char folder[1024];
        StringUtil::format(folder, sizeof(folder), "%s/tarvos", base);
        if (Platform::create_directories(folder)) {
            char exe[1024];
            executable_name(exe, sizeof(exe));
            const Platform::LocalTime t = Platform::local_time();
            StringUtil::format(_dated_name, sizeof(_dated_name), "%s/%s--%04u-%02u-%02u--%02i-%02i-%02i'%03i.log", folder,
                               exe, t.year, t.month, t.day, t.hours, t.minutes, t.seconds, t.milliseconds);
            _dated = std::fopen(_dated_name, "w+");
            if (!_dated)
                _dated_name[0] = 0;
        }
    }
    _frame = 0;
    return _session != nullptr;
}

void FileLogOutput::close_files() {
    for (FILE** file : {&_session, &_dated}) {
        if (*file) {
            std::fflush(*file);
            std::fclose(*file);
            *file = nullptr;
        }
    }
}

bool FileLogOutput::close() {
    close_files();
    return true;
}

void FileLogOutput::write_raw(const char* text) {
    if (!enabled())
        return;
    for (FILE* file : {_session, _dated}) {
        if (file) {
            std::fputs(text, file);
            std::fflush(file);
        }
    }
}

void FileLogOutput::write_line(char kind, const char* channel, const char* text) {
    if (!enabled())
        return;
    for (FILE* file : {_session, _dated}) {
        if (file) {
            std::fprintf(file, "%04u[%c] %-16s> %s", _frame, kind, or_empty(channel), text);
            std::fflush(file);
        }
    }
}

void FileLogOutput::note(const char* channel, const char* text) { write_line('i', channel, text); }
void FileLogOutput::warning(const char* channel, const char* text) { write_line('W', channel, text); }
void FileLogOutput::error(const char* channel, const char* text) { write_line('E', channel, text); }
void FileLogOutput::fatal(const char* channel, const char* text) { write_line('F', channel, text); }

// --- StdLogOutput ---

u32 StdLogOutput::type_id_of() {
    static const u32 id = StringUtil::hash("StdLogOutput");
    return id;
}

LogOutput* StdLogOutput::make() { return new StdLogOutput; }

void StdLogOutput::send(const char* format, const char* channel, const char* text) {
    if (!enabled())
        return;
    char line[1024];
    StringUtil::format(line, sizeof(line), format, or_empty(channel), text);
    std::fputs(line, stdout);
    std::fflush(stdout);
}

void StdLogOutput::error(const char* channel, const char* text) { send("ERROR(%s) > %s", channel, text); }
void StdLogOutput::fatal(const char* channel, const char* text) { send("FATAL!!!(%s) > %s", channel, text); }
