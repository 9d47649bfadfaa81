// LuaScript resources: chunks compiled by luac5.2 and source texts run from packages, the writer against
// luac5.2's own output, and the refusals of a wrong version, a truncated size and foreign chunk headers.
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
    // What luac5.2 -o writes for the file, the independent reference.
    std::vector<u8> luac(const std::string& path) {
        const std::string out = path + ".luac";
        const std::string command = "luac5.2 -o " + out + " " + path;
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return bytes_of(test::read_file(out));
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

TEST_F(LuaScriptTest, AChunkCompiledByLuacRunsFromAPackageAsOftenAsItIsExecuted) {
    const std::vector<u8> chunk = luac(source);
    ASSERT_TRUE(load(payload_of(chunk)));
    LuaScript* script = get();
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(std::vector<u8>(script->chunk(), script->chunk() + script->chunk_size()), chunk);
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

TEST_F(LuaScriptTest, TheWriterCompilesAsLuacDoesOrKeepsTheText) {
    const std::vector<u8> reference = luac(source);
    std::vector<u8> payload;
    std::string error;
    ASSERT_TRUE(tp25::lua_script_payload({source, bytes_of(test::read_file(source)), false}, payload, error)) << error;
    EXPECT_EQ(payload, payload_of(reference));
    ASSERT_TRUE(tp25::lua_script_payload({source, bytes_of(test::read_file(source)), true}, payload, error));
    EXPECT_EQ(payload, payload_of(bytes_of(test::read_file(source))));
    const std::string broken = file("broken.lua", "function (");
    EXPECT_FALSE(tp25::lua_script_payload({broken, bytes_of("function ("), false}, payload, error));
    EXPECT_NE(error.find("broken.lua:1:"), std::string::npos) << error;

    // tp25pack writes the same through the registered writer.
    const std::string package = root + "/scripts.tp25";
    const std::string command = std::string(TARVOS_TP25PACK) + " -m stored " + package + " LuaScript:counter:" + source;
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string bytes = test::read_file(package);
    InMemStream stream(reinterpret_cast<const u8*>(bytes.data()), u32(bytes.size()));
    ASSERT_TRUE(ResourceCache::Instance()->load_builtin_package(stream, "Scripts"));
    ASSERT_NE(get(), nullptr);
    EXPECT_EQ(std::vector<u8>(get()->chunk(), get()->chunk() + get()->chunk_size()), reference);
}

TEST_F(LuaScriptTest, AWrongVersionIsRefusedAndThePoolKeepsNothing) {
    // The package loads; the record is refused.
    load(payload_of(luac(source)), 8);
    EXPECT_EQ(errors(), std::vector<std::string>{"error|LuaScript|version mismatch in \"counter\": need 9, got 8; "
                                                 "package must be rebuilt\n"});
    EXPECT_EQ(LuaScript::find_handle("counter"), 0u);
}

TEST_F(LuaScriptTest, ForeignChunkHeadersAndTruncatedSizesAreRefused) {
    const std::vector<u8> chunk = luac(source);
    // The header this build expects, as the issue states it for Debian's Lua 5.2.4 on x86-64.
    const std::vector<u8> header = {0x1B, 'L', 'u', 'a', 0x52, 0, 1, 4, 8, 4, 8, 0, 0x19, 0x93, '\r', '\n', 0x1A, '\n'};
    ASSERT_EQ(std::vector<u8>(chunk.begin(), chunk.begin() + 18), header);
    ASSERT_EQ(std::vector<u8>(LuaScript::binary_header(), LuaScript::binary_header() + 18), header);
    auto patched = [&](u32 at, u8 value) {
        std::vector<u8> c = chunk;
        c[at] = value;
        return payload_of(c);
    };
    struct Case {
        const char* what;
        std::vector<u8> payload;
        std::string error;
    };
    const std::string foreign = "error|LuaScript|binary chunk of \"counter\" was made for another platform: ";
    const Case cases[] = {
        {"size_t of 4 bytes", patched(8, 4), foreign + "size_t size 4, this build has 8\n"},
        {"big-endian", patched(6, 0), foreign + "byte order 0, this build has 1\n"},
        {"Lua 5.1", patched(4, 0x51), foreign + "version 81, this build has 82\n"},
        {"integral numbers", patched(11, 1), foreign + "number kind 1, this build has 0\n"},
        {"a damaged tail", patched(15, 'x'), foreign + "its tail differs\n"},
        {"a damaged signature", patched(2, 'X'), foreign + "its signature differs\n"},
        {"a cut header", payload_of(std::vector<u8>(chunk.begin(), chunk.begin() + 10)),
         "error|LuaScript|binary chunk of \"counter\" ends in its header (10 bytes, number size missing)\n"},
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
    std::vector<u8> bytes = payload_of({'x'}, 99);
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

} // namespace
