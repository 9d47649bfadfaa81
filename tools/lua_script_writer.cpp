#include "tools/lua_script_writer.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tp25 {

namespace {

constexpr u8 BinarySignature = 0x1B; // the first byte of every compiled Lua chunk

// Runs `luac5.2 -p -- path`; false with what it printed (or why it did not run) in error.
bool luac_check(const std::string& path, std::string& error) {
    int pipe_ends[2];
    if (pipe(pipe_ends) != 0) {
        error = std::string("cannot run luac5.2: ") + std::strerror(errno);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[1]);
    const char* argv[] = {"luac5.2", "-p", "--", path.c_str(), nullptr};
    pid_t child = -1;
    const int spawned = posix_spawnp(&child, "luac5.2", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof(buffer))) != 0;) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            break;
        output.append(buffer, size_t(n));
    }
    close(pipe_ends[0]);
    if (spawned != 0) {
        error = std::string("cannot run luac5.2: ") + std::strerror(spawned);
        return false;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
        return true;
    while (!output.empty() && output.back() == '\n')
        output.pop_back();
    error = output.empty() ? "luac5.2 -p failed" : output;
    return false;
}

// The text as Lua's file loader reads it: without a UTF-8 byte-order mark, a first line starting with '#'
// emptied.
std::vector<u8> loadable_text(const std::vector<u8>& bytes) {
    size_t at = 0;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
        at = 3;
    if (at < bytes.size() && bytes[at] == '#')
        while (at < bytes.size() && bytes[at] != '\n')
            ++at;
    return std::vector<u8>(bytes.begin() + std::ptrdiff_t(at), bytes.end());
}

} // namespace

bool lua_script_payload(const SourceFile& source, std::vector<u8>& payload, std::string& error) {
    const std::vector<u8> text = loadable_text(source.bytes);
    if (!text.empty() && text[0] == BinarySignature) {
        error = "is a compiled Lua chunk; LuaScript records hold source text";
        return false;
    }
    if (!luac_check(source.path, error))
        return false;
    if (text.size() > 0xFFFFFFFFu) {
        error = "the text is larger than 4 GiB";
        return false;
    }
    const u32 size = u32(text.size());
    payload = {u8(size), u8(size >> 8), u8(size >> 16), u8(size >> 24)};
    payload.insert(payload.end(), text.begin(), text.end());
    return true;
}

void register_lua_script_writer() {
    register_file_writer("LuaScript", 9, lua_script_payload);
}

} // namespace tp25
