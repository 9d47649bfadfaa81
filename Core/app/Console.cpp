#include "Core/app/Console.h"

#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

char* copy_text(const char* text) {
    if (!text)
        text = "";
    const u32 length = u32(std::strlen(text));
    char* copy = static_cast<char*>(MemoryManager::tmp_allocator()->alloc(length + 1));
    if (copy)
        std::memcpy(copy, text, length + 1);
    return copy;
}

// Appends to a fixed buffer, cutting at its end.
void append(char* buffer, u32 size, const char* text) {
    const size_t used = std::strlen(buffer);
    if (used + 1 >= size)
        return;
    std::strncat(buffer, text, size - 1 - used);
}

} // namespace

ScriptRunner::~ScriptRunner() = default;

Console* Console::Instance() {
    static Console* s_console = new Console;
    return s_console;
}

Console::Console() = default;

void Console::run(const char* text) {
    if (!_runner) {
        Log::error("ScriptEnv", "not initialized, ignoring %s\n", "ScriptEnv::exec_expression");
        return;
    }
    _runner->exec_expression(text, ChunkName, ScriptFlags);
}

bool Console::run_script(const char* text) {
    run(text ? text : "");
    return true;
}

bool Console::add_alias(const char* command, const char* alias_name, const char* group) {
    if (!command || !alias_name || !*alias_name)
        return false;
    Alias alias{copy_text(command), copy_text(alias_name), copy_text(group)};
    if (!alias.command || !alias.name || !alias.group || _aliases.push_back(alias) == Array<Alias>::npos) {
        Allocator* a = MemoryManager::tmp_allocator();
        a->free(alias.command);
        a->free(alias.name);
        a->free(alias.group);
        return false;
    }
    return true;
}

bool Console::execute(const char* line) {
    if (!line || !*line)
        return false;
    char* copy = copy_text(line);
    if (!copy)
        return false;
    Array<char*> words(MemoryManager::tmp_allocator());
    const bool split = StringUtil::split_command_line(copy, &words, true);
    if (!split || words.empty()) {
        MemoryManager::tmp_allocator()->free(copy);
        return false;
    }
    const Alias* found = nullptr;
    for (const Alias& alias : _aliases) {
        char key[KeySize];
        if (alias.group[0])
            StringUtil::format(key, sizeof(key), "%s.%s", alias.group, alias.name);
        else
            StringUtil::format(key, sizeof(key), "%s", alias.name);
        if (std::strcmp(key, words[0]) == 0) {
            found = &alias;
            break;
        }
    }
    if (!found) {
        Log::warning("Console", "no command for alias \"%s\" found\n", words[0]);
        MemoryManager::tmp_allocator()->free(copy);
        return false;
    }
    char call[CallTextSize];
    call[0] = 0;
    append(call, sizeof(call), found->command);
    append(call, sizeof(call), "( ");
    for (u32 i = 1; i < words.count(); ++i) {
        append(call, sizeof(call), words[i]);
        append(call, sizeof(call), i + 1 < words.count() ? ", " : " ");
    }
    append(call, sizeof(call), ")");
    MemoryManager::tmp_allocator()->free(copy);
    run(call);
    return true;
}

bool Console::do_uninitialize() {
    Allocator* a = MemoryManager::tmp_allocator();
    for (Alias& alias : _aliases) {
        a->free(alias.command);
        a->free(alias.name);
        a->free(alias.group);
    }
    _aliases = Array<Alias>(MemoryManager::tmp_allocator());
    return true;
}
