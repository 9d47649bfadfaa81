#include "TestSupport.h"

#include "Core/str/StringUtil.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace test {

u32 RecordingLogOutput::type_id_of() {
    static const u32 id = StringUtil::hash("RecordingLogOutput");
    return id;
}

std::vector<std::string>& RecordingLogOutput::lines() {
    static std::vector<std::string> recorded;
    return recorded;
}

bool RecordingLogOutput::open() { return true; }

void RecordingLogOutput::add(const char* op, const char* channel, const char* text) {
    if (!enabled())
        return;
    std::string line = op;
    if (channel || std::string(op) != "raw")
        line += std::string("|") + (channel ? channel : "(null)");
    line += "|";
    line += text;
    lines().push_back(line);
}

LogSession::LogSession() {
    Log::close_session();
    Log::set_level(4);
    LogOutput::register_kind(RecordingLogOutput::type_id_of(), [] { return static_cast<LogOutput*>(new RecordingLogOutput); });
    LogOutput::create(RecordingLogOutput::type_id_of());
    Log::enable_output(RecordingLogOutput::type_id_of(), true);
    Log::open_session();
    clear();
}

LogSession::~LogSession() {
    Log::close_session();
    Log::set_level(4);
    Log::set_warning_callstack(false);
    Log::set_error_callstack(false);
    clear();
}

std::string LogSession::raw_text() const {
    std::string text;
    for (const std::string& line : RecordingLogOutput::lines())
        if (line.rfind("raw|", 0) == 0)
            text += line.substr(4);
    return text;
}

} // namespace test

namespace test {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string program_folder() {
    const char* folder = std::getenv(ProgramFolderVariable);
    return folder ? folder : "";
}

std::string made_folder(const char* prefix) {
    const std::string inside = program_folder();
    std::string pattern = (inside.empty() ? std::string("/tmp") : inside) + "/" + prefix + "-XXXXXX";
    return mkdtemp(pattern.data()) ? pattern : std::string();
}

std::string cwd() {
    char buffer[4096];
    return getcwd(buffer, sizeof(buffer)) ? buffer : "";
}

} // namespace test
