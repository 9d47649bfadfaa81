// LuaScript resources: source texts run from packages, the writer checked against luac5.2 -p, and the
// refusals of a wrong version, a truncated size and every compiled chunk (luac5.2's own and damaged ones laid
// out from Lua 5.2's chunk layout by data/lua_chunks.py).
#include "Core/ct/Handle.h"
#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/script/script_LuaScript.h"
#include "ScriptTestSupport.h"
#include "tools/lua_script_writer.h"
#include "tools/package_builder.h"

#include <cstdlib>

namespace {

std::vector<u8> bytes_of(const std::string& text) {
    return std::vector<u8>(text.begin(), text.end());
}

// The version-9 payload: u32 S, little-endian, and the chunk.
std::vector<u8> payload_of(const std::vector<u8>& chunk, u32 stated) {
    std::vector<u8> payload = {u8(stated), u8(stated >> 8), u8(stated >> 16), u8(stated >> 24)};
    payload.insert(payload.end(), chunk.begin(), chunk.end());
    return payload;
}
std::vector<u8> payload_of(const std::vector<u8>& chunk) {
    return payload_of(chunk, u32(chunk.size()));
}

class LuaScriptTest : public test::ScriptEnvTest {
protected:
    void SetUp() override {
        test::ScriptEnvTest::SetUp();
        ResourceCache::Instance()->initialize();
        ASSERT_TRUE(start());
        ASSERT_TRUE(LuaScript::is_pool_registered());
        source = file("counter.lua", "-- counts its runs\nexecuted = (executed or 0) + 1\n");
    }
    void TearDown() override {
        ResourceCache::Instance()->unload_package("Scripts");
        test::ScriptEnvTest::TearDown();
    }
    // What luac5.2 -o writes for the file.
    std::vector<u8> luac(const std::string& path) {
        const std::string out = path + ".luac";
        const std::string command = "luac5.2 -o " + out + " " + path;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return bytes_of(test::read_file(out));
    }
    // What the command printed to standard output and standard error, and whether it succeeded.
    std::string command_output(const std::string& command, bool& ok) {
        const std::string out = root + "/command.out";
        ok = std::system((command + " > '" + out + "' 2>&1").c_str()) == 0;
        return test::read_file(out);
    }
    // The damaged chunks data/lua_chunks.py lays out, by file name.
    std::vector<u8> damaged(const char* name) {
        const std::string folder = root + "/chunks";
        const std::string command = "/usr/bin/python3 " TARVOS_SCRIPT_DATA_DIR "/lua_chunks.py '" + folder + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return bytes_of(test::read_file(folder + "/" + name));
    }
    // Loads a package of the one record in place of the last one; false when the package is refused (a
    // refused record leaves the package loaded).
    bool load(const std::vector<u8>& payload, u8 version = 9, const char* name = "counter") {
        ResourceCache::Instance()->unload_package("Scripts");
        tp25::Package package;
        package.add("LuaScript", name, version, payload);
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tp25::write(package, bytes, error)) << error;
        InMemStream stream(bytes.data(), u32(bytes.size()));
        return ResourceCache::Instance()->load_builtin_package(stream, "Scripts");
    }
    LuaScript* get(const char* name = "counter") {
        return static_cast<LuaScript*>(Handle::get(Handle(LuaScript::find_handle(name))));
    }
    std::vector<std::string> errors() { return lines_of("error|LuaScript"); }

    std::string source;
};

TEST_F(LuaScriptTest, TheWritersTextRunsFromAPackageAsOftenAsItIsExecuted) {
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(tp25::lua_script_payload({source, bytes_of(test::read_file(source))}, payload, error)) << error;
    ASSERT_TRUE(load(payload));
    LuaScript* script = get();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(std::vector<u8>(script->chunk(), script->chunk() + script->chunk_size()),
              bytes_of(test::read_file(source)));
    EXPECT_TRUE(script->execute());
    EXPECT_TRUE(script->execute());
    EXPECT_EQ(global_number("executed"), 2.0);
    EXPECT_TRUE(script->unload());
    EXPECT_FALSE(script->execute());
    EXPECT_EQ(global_number("executed"), 2.0);
    EXPECT_EQ(LuaScript::find_handle("absent"), 0u);
}

TEST_F(LuaScriptTest, SourceTextRunsAndAScriptErrorLeavesTheResultTrue) {
    ASSERT_TRUE(load(payload_of(bytes_of("executed = 41 + 1"))));
    EXPECT_TRUE(get()->execute());
    EXPECT_EQ(global_number("executed"), 42.0);
    ASSERT_TRUE(load(payload_of(bytes_of("error('stop')")), 9, "failing"));
    log.clear();
    ASSERT_NE(get("failing"), nullptr);
    EXPECT_TRUE(get("failing")->execute());
    EXPECT_FALSE(lines_of("error|ScriptEnv").empty());
}

TEST_F(LuaScriptTest, TheWriterStoresTheTextLuacAcceptsAndRefusesTheRest) {
    std::vector<u8> payload;
    std::string error;
    // The text as it is, for either setting of keep_text.
    for (const bool keep_text : {false, true}) {
        ASSERT_TRUE(tp25::lua_script_payload({source, bytes_of(test::read_file(source)), keep_text}, payload, error))
            << error;
        EXPECT_EQ(payload, payload_of(bytes_of(test::read_file(source))));
    }
    // A byte-order mark and a first line starting with '#' go as Lua's file loader drops them; the line
    // count stays.
    const std::string marked = "\xEF\xBB\xBF#!/usr/bin/lua5.2\nexecuted = 5\n";
    ASSERT_TRUE(tp25::lua_script_payload({file("marked.lua", marked), bytes_of(marked)}, payload, error)) << error;
    EXPECT_EQ(payload, payload_of(bytes_of("\nexecuted = 5\n")));

    // A syntax error fails with luac5.2's own message.
    const std::string broken = file("broken.lua", "x = 1\nfunction (");
    bool luac_ok = true;
    const std::string luac_message = command_output("luac5.2 -p " + broken, luac_ok);
    ASSERT_FALSE(luac_ok);
    EXPECT_FALSE(tp25::lua_script_payload({broken, bytes_of("x = 1\nfunction (")}, payload, error));
    EXPECT_EQ(error + "\n", luac_message);
    EXPECT_NE(error.find("broken.lua:2:"), std::string::npos) << error;
    // A compiled chunk, though luac5.2 -p takes it, is refused.
    const std::vector<u8> chunk = luac(source);
    const std::string compiled = file("compiled.lua", std::string(chunk.begin(), chunk.end()));
    EXPECT_FALSE(tp25::lua_script_payload({compiled, bytes_of(test::read_file(compiled))}, payload, error));
    EXPECT_EQ(error, "is a compiled Lua chunk; LuaScript records hold source text");

    // tp25pack writes the same through the registered writer, and a syntax error fails the step with the
    // message.
    const std::string package = root + "/scripts.tp25";
    bool ok = false;
    command_output(std::string(TARVOS_TP25PACK) + " -m stored " + package + " LuaScript:counter:" + source, ok);
    ASSERT_TRUE(ok);
    const std::string bytes = test::read_file(package);
    InMemStream stream(reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "Scripts"));
    ASSERT_NE(get(), nullptr);
    EXPECT_EQ(std::vector<u8>(get()->chunk(), get()->chunk() + get()->chunk_size()), bytes_of(test::read_file(source)));
    const std::string failed =
        command_output(std::string(TARVOS_TP25PACK) + " " + root + "/broken.tp25 LuaScript:broken:" + broken, ok);
    EXPECT_FALSE(ok);
    EXPECT_NE(failed.find("tp25pack: " + broken + ": " + luac_message), std::string::npos) << failed;
}

TEST_F(LuaScriptTest, AWrongVersionIsRefusedAndThePoolKeepsNothing) {
    // The package loads; the record is refused.
    load(payload_of(bytes_of(test::read_file(source))), 8);
    EXPECT_EQ(errors(), std::vector<std::string>{"error|LuaScript|version mismatch in \"counter\": need 9, got 8; "
                                                 "package must be rebuilt\n"});
    EXPECT_EQ(LuaScript::find_handle("counter"), 0u);
}

TEST_F(LuaScriptTest, CompiledChunksAndTruncatedSizesAreRefused) {
    const std::vector<u8> chunk = luac(source);
    struct Case {
        const char* what;
        std::vector<u8> payload;
        std::string error;
    };
    const std::string compiled =
        "error|LuaScript|\"counter\" holds a compiled chunk; scripts load as source text only, record refused\n";
    const Case cases[] = {
        {"a chunk compiled by luac5.2", payload_of(chunk), compiled},
        {"an empty string constant", payload_of(damaged("empty_string_constant.luac")), compiled},
        {"a constant count of 2^27", payload_of(damaged("huge_constant_count.luac")), compiled},
        {"a cut header", payload_of(std::vector<u8>(chunk.begin(), chunk.begin() + 10)), compiled},
        {"the signature's first byte alone", payload_of({0x1B}), compiled},
        {"a size beyond the record", payload_of(chunk, u32(chunk.size()) + 1),
         "error|LuaScript|\"counter\" states a chunk of " + std::to_string(chunk.size() + 1) + " bytes, but only " +
             std::to_string(chunk.size()) + " bytes are left\n"},
        {"a huge size", payload_of({'x'}, 0xFFFFFFFFu),
         "error|LuaScript|\"counter\" states a chunk of 4294967295 bytes, but only 1 bytes are left\n"},
        {"no size", {1, 2}, "error|LuaScript|\"counter\" is truncated before its chunk size\n"},
    };
    for (const Case& c : cases) {
        log.clear();
        load(c.payload);
        EXPECT_EQ(errors(), std::vector<std::string>{c.error}) << c.what;
        EXPECT_EQ(LuaScript::find_handle("counter"), 0u) << c.what;
    }
}

TEST_F(LuaScriptTest, ARefusedReloadKeepsTheChunkItHad) {
    ASSERT_TRUE(load(payload_of(bytes_of("executed = 7"))));
    LuaScript* script = get();
    ASSERT_NE(script, nullptr);
    // A size beyond the bytes, and a damaged compiled chunk.
    for (const std::vector<u8>& bytes : {payload_of({'x'}, 99), payload_of(damaged("empty_string_constant.luac"))}) {
        std::vector<u8> record(ResourceHeader::Size);
        ResourceHeader header;
        header.record_size = 16 + u32(bytes.size());
        header.class_key = StringUtil::hash("LuaScript");
        header.version = 9;
        header.payload_size = u32(bytes.size());
        header.encode(record.data());
        record.insert(record.end(), bytes.begin(), bytes.end());
        InMemStream stream(record.data(), u32(record.size()));
        EXPECT_FALSE(script->load(stream));
        EXPECT_TRUE(script->execute());
        EXPECT_EQ(global_number("executed"), 7.0);
    }
}

} // namespace
