// What the script tests share: a fixture that starts the script environment on a configuration of its own
// in a temporary folder, and the capture of what scripts print to standard output.
#pragma once

#include "Core/da/da_Tree.h"
#include "Core/script/script_ScriptEnv.h"
#include "TestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <lua.hpp>
#include <string>
#include <unistd.h>

namespace test {

// Everything written to standard output while it lives (Lua's print writes there).
class StdoutCapture {
public:
    StdoutCapture() {
        std::fflush(stdout);
        char pattern[] = "/tmp/script-stdout-XXXXXX";
        _fd = mkstemp(pattern);
        _path = pattern;
        _saved = dup(STDOUT_FILENO);
        dup2(_fd, STDOUT_FILENO);
    }
    ~StdoutCapture() { finish(); }
    std::string finish() {
        if (_saved >= 0) {
            std::fflush(stdout);
            dup2(_saved, STDOUT_FILENO);
            close(_saved);
            close(_fd);
            _saved = -1;
            _text = read_file(_path);
            unlink(_path.c_str());
        }
        return _text;
    }

private:
    int _fd = -1;
    int _saved = -1;
    std::string _path, _text;
};

// The message Lua itself gives for loading the text under the chunk name, from a plain state: the
// reference for what the environment reports.
inline std::string lua_load_message(const std::string& text, const char* chunk_name, const char* mode = "t") {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    std::string message;
    if (luaL_loadbufferx(L, text.data(), text.size(), chunk_name, mode) != LUA_OK)
        message = lua_tostring(L, -1);
    else if (lua_pcall(L, 0, 0, 0) != LUA_OK)
        message = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_close(L);
    return message;
}

class ScriptEnvTest : public testing::Test {
protected:
    void SetUp() override {
        root = test::made_folder("script-env");
        ASSERT_FALSE(root.empty());
        tree.create_root();
        node_id = tree.add_node(0, "ScriptEnv");
    }
    void TearDown() override {
        if (env->is_initialized())
            env->uninitialize();
        env->set_default_exec_flags(0);
        std::system(("rm -rf " + root).c_str());
    }

    void set_number(const char* key, f32 value) { tree.add_attribute(u32(node_id), key)->set_number(value); }
    void set_bool(const char* key, bool value) { tree.add_attribute(u32(node_id), key)->set_bool(value); }
    // Initialises on the node; the start-up lines stay in the log only when asked.
    bool start(bool keep_log = false) {
        const bool ok = env->initialize(tree.node(u32(node_id)));
        if (!keep_log)
            log.clear();
        return ok;
    }
    // The log lines that are messages (not raw text).
    std::vector<std::string> message_lines() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("raw|", 0) != 0)
                out.push_back(line);
        return out;
    }
    // The log lines of one channel ("error|ScriptEnv" and the like).
    std::vector<std::string> lines_of(const std::string& kind_and_channel) {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind(kind_and_channel + "|", 0) == 0)
                out.push_back(line);
        return out;
    }

    // Writes the file under the temporary folder and returns its path.
    std::string file(const std::string& name, const std::string& bytes) {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The log lines recorded since the last clear, joined.
    std::string log_text() {
        std::string all;
        for (const std::string& line : log.lines())
            all += line;
        return all;
    }
    bool logged(const std::string& line) {
        for (const std::string& l : log.lines())
            if (l == line)
                return true;
        return false;
    }
    lua_State* L() const { return env->context(); }
    // The global as a number (NaN when it is not one).
    double global_number(const char* name) {
        lua_getglobal(L(), name);
        const double v = lua_isnumber(L(), -1) ? lua_tonumber(L(), -1) : 0.0 / 0.0;
        lua_pop(L(), 1);
        return v;
    }

    LogSession log;
    AssertRecorder asserts;
    ScriptEnv* env = ScriptEnv::Instance();
    DataTree tree;
    i32 node_id = -1;
    std::string root;
};

} // namespace test
