// What the game's configuration tests share: the sections config_ref.py prints (the documented schemas and texts
// in Python), read once per process; a fixture with a log, an assertion recorder and a folder of its own; the
// schema check of a family's tables; and the compiled (TCB3) form of a text configuration.
#pragma once

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include "tools/tcb_writer.h"

#include "ConfigTestSupport.h"
#include "ReferenceScript.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace config_test {

// One member row of the reference schema.
struct SchemaRow {
    std::string family, record, member;
    u32 kind;
    std::string def, nested, capacity, comment, semantics, type_name;
};

struct Reference {
    std::vector<SchemaRow> schema;
    std::map<std::string, std::string> sections;
};

inline const Reference& reference() {
    static const Reference ref = [] {
        Reference out;
        out.sections = test::script_sections(TARVOS_CONFIG_REF_SCRIPT);
        std::istringstream in(out.sections["schema"]);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> f = test::split_tabs(line);
            EXPECT_EQ(f.size(), 10u) << line;
            if (f.size() == 10)
                out.schema.push_back({f[0], f[1], f[2], u32(std::stoul(f[3])), f[4], f[5], f[6], f[7], f[8], f[9]});
        }
        return out;
    }();
    return ref;
}

// A section's text ("text game-changed", "log fixture-set", ...); a missing section fails the test.
inline const std::string& ref_section(const std::string& section) {
    const auto it = reference().sections.find(section);
    EXPECT_NE(it, reference().sections.end()) << section;
    static const std::string none;
    return it != reference().sections.end() ? it->second : none;
}

inline const std::string& ref_text(const std::string& name) {
    return ref_section("text " + name);
}

// The family's tables, in the reference's order, equal its schema rows: names, kinds, defaults, nested types,
// capacities, texts and enum types, each member as list_attributes describes it.
inline void expect_schema(const std::string& family, const std::vector<const AttributeTable*>& tables) {
    u32 t = 0, i = 0, rows = 0;
    Array<AttributeInfo> info;
    for (const SchemaRow& row : reference().schema) {
        if (row.family != family)
            continue;
        ++rows;
        if (t < tables.size() && i == tables[t]->record_count()) {
            ++t;
            i = 0;
        }
        ASSERT_LT(t, tables.size()) << row.record << "." << row.member;
        const AttributeTable& table = *tables[t];
        SCOPED_TRACE(row.record + "." + row.member);
        ASSERT_STREQ(table.name(), row.record.c_str());
        EXPECT_STREQ(table.registry_name(), row.record.c_str());
        ASSERT_LT(i, table.record_count());
        ASSERT_EQ(table.list_attributes(info, false), table.record_count());
        EXPECT_EQ(info[i].name, row.member);
        EXPECT_EQ(info[i].kind, row.kind);
        EXPECT_EQ(info[i].semantics, row.semantics);
        EXPECT_EQ(info[i].comment, row.comment);
        EXPECT_STREQ(info[i].options, "");
        const AttributeRecord& r = table.record(i);
        EXPECT_EQ(r.type_name ? r.type_name : "", row.type_name);
        if (row.kind == attrStruct) {
            ASSERT_NE(r.structure, nullptr);
            EXPECT_STREQ(r.structure->type_name(), row.nested.c_str());
            EXPECT_EQ(table.element_capacity(row.member.c_str()), 1u);
        } else if (row.kind == attrStructArray) {
            ASSERT_NE(r.array, nullptr);
            EXPECT_STREQ(r.array->type_name(), row.nested.c_str());
            EXPECT_EQ(table.element_capacity(row.member.c_str()), u32(std::stoul(row.capacity)));
        } else {
            EXPECT_EQ(table.element_capacity(row.member.c_str()), 0u);
            if (row.kind == attrFloat) {
                f32 value;
                const u32 bits = u32(r.def.bits);
                std::memcpy(&value, &bits, 4);
                EXPECT_EQ(value, f32(std::stod(row.def)));
            } else if (row.kind == attrBool) {
                EXPECT_EQ(u8(r.def.bits), row.def == "1" ? 1 : 0);
            } else if (row.kind == attrInt) {
                EXPECT_EQ(i32(u32(r.def.bits)), std::stoi(row.def));
            } else if (row.kind == attrColor) {
                EXPECT_EQ(u32(r.def.bits), u32(std::stoul(row.def, nullptr, 16)));
            } else if (row.kind == attrWString) {
                ASSERT_NE(r.def.wtext, nullptr);
                EXPECT_EQ(r.def.wtext[0], 0);
            } else {
                EXPECT_STREQ(r.def.text, row.def.c_str());
            }
        }
        ++i;
    }
    EXPECT_GT(rows, 0u) << family;
    EXPECT_EQ(t + 1, tables.size()) << "every table has its rows";
    if (t < tables.size()) {
        EXPECT_EQ(i, tables[t]->record_count());
    }
}

// The TCB3 file that the tools' writer makes of the tree of a text configuration (LZ4-packed, as the build packs).
inline std::string compiled(const std::string& text) {
    std::vector<u8> bytes;
    std::string error;
    EXPECT_TRUE(tcb::write(*test::parse(text), 4, bytes, error)) << error;
    return std::string(bytes.begin(), bytes.end());
}

// A test with the log recorded, assertion failures recorded and a folder of its own under the working directory
// (the test program's temporary folder); every interface filed during the test is deleted after it.
class ConfigTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "config-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        log.clear();
    }
    void TearDown() override { Serializable::uninitialize(); }

    // Writes the text into the folder; the file's path.
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string read(const std::string& path) { return test::read_file(path); }
    // What save_text_file writes for the interface.
    std::string written(Serializable& s) {
        const std::string path = root + "/written.tc";
        EXPECT_TRUE(s.save_text_file(path.c_str()));
        return read(path);
    }
    // The texts of the recorded lines of a kind ("warning", "error", "raw") and channel (ignored for "raw").
    std::vector<std::string> lines(const std::string& kind, const std::string& channel = "") {
        std::vector<std::string> out;
        const std::string prefix = kind == "raw" ? "raw|" : kind + "|" + channel + "|";
        for (const std::string& line : log.lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    // Every warning and error recorded.
    std::vector<std::string> complaints() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    std::string root;
};

} // namespace config_test
