// The derived prototype records' tests without a world: derived_prototype_ref.py's sections (the records' own
// schemas, their texts, random descriptions with the records they give), a fixture that runs only the start-up
// rows the records need (the physics enumerations "CollisionShape.Type" and "RigidBody.Type", the part links, the
// decoration module's collision actions, the script's collision groups and actor tags), and the checks every record's
// tests share: a record against the reference's member lines through the record's interface, the random
// descriptions read from .tc and TCB3 and again after save, parse and load, and a description's keys against tables.
#pragma once

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_TagSet.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_MemStream.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/World/g_DecorationModule.h"
#include "Engine/Physics20/phys_RigidBody.h"
#include "Engine/Physics20/phys_Shape.h"
#include "tools/tcb_writer.h"

#include "ConfigTestSupport.h"
#include "TestSupport.h"
#include "WorldRefSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace prototype_test {

struct SchemaRow {
    std::string kind, record, member;
    u32 type_kind;
    std::string type, def, semantics, comment, options, nested, capacity;
};

struct Reference {
    std::vector<std::pair<std::string, std::string>> tags; // (tag-set type, tag) in bit order
    std::vector<SchemaRow> schema;
    std::map<std::string, std::string> texts, inputs, records;
};

// The sections of a script in derived_prototype_ref.py's forms; other sections are left to their readers.
inline Reference read_reference(const char* script) {
    Reference out;
    for (const auto& [section, text] : world_test::script_sections(script)) {
        const auto named = [&](const char* prefix, std::map<std::string, std::string>& into) {
            const std::string p = prefix;
            if (section.rfind(p, 0) != 0)
                return false;
            into[section.substr(p.size())] = text;
            return true;
        };
        if (named("text ", out.texts) || named("input ", out.inputs) || named("record ", out.records))
            continue;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> f = world_test::split_tabs(line);
            if (section == "tags" && f.size() == 2)
                out.tags.emplace_back(f[0], f[1]);
            else if (section == "schema" && f.size() == 11)
                out.schema.push_back(
                    {f[0], f[1], f[2], u32(std::stoul(f[3])), f[4], f[5], f[6], f[7], f[8], f[9], f[10]});
            else if (section == "schema" && f.size() != 3)
                ADD_FAILURE() << line;
        }
    }
    return out;
}

inline const Reference& reference() {
    static const Reference ref = read_reference(TARVOS_DERIVED_PROTOTYPE_REF_SCRIPT);
    return ref;
}

inline const std::string& ref_text(const std::string& name) {
    const auto it = reference().texts.find(name);
    EXPECT_NE(it, reference().texts.end()) << name;
    static const std::string none;
    return it != reference().texts.end() ? it->second : none;
}

// The schema rows of one kind's record, in order.
inline std::vector<SchemaRow> schema_of(const std::string& kind, const std::string& record) {
    std::vector<SchemaRow> out;
    for (const SchemaRow& r : reference().schema)
        if (r.kind == kind && r.record == record)
            out.push_back(r);
    return out;
}

// The bits of a tag-set type's registered tags, from the reference.
inline u32 declared_bits(const std::string& type) {
    u32 bits = 0, bit = 1;
    for (const auto& [t, tag] : reference().tags)
        if (t == type) {
            bits |= bit;
            bit <<= 1;
        }
    return bits;
}

// The description's keys are all members: attributes of the tables (of the first that has the key), child blocks
// their nested records or array elements, recursively. extra_keys are accepted at the top.
inline void expect_known_keys(const DataTree::Node* node, std::vector<const AttributeTable*> tables,
                              const std::vector<std::string>& extra_keys, const std::string& where) {
    const auto find = [&](const char* name, bool block) -> const AttributeRecord* {
        for (const AttributeTable* t : tables)
            for (u32 i = 0; i < t->record_count(); ++i) {
                const AttributeRecord& r = t->record(i);
                const bool nested = r.kind == attrStruct || r.kind == attrStructArray;
                if (nested == block && std::strcmp(r.name(), name) == 0)
                    return &r;
            }
        return nullptr;
    };
    for (const DataTree::Attribute* a : node->attributes()) {
        if (std::find(extra_keys.begin(), extra_keys.end(), a->name()) != extra_keys.end())
            continue;
        EXPECT_NE(find(a->name(), false), nullptr) << "unknown key " << where << "/" << a->name();
    }
    for (const DataTree::Node* child : node->children()) {
        const AttributeRecord* r = find(child->name(), true);
        EXPECT_NE(r, nullptr) << "unknown block " << where << "/" << child->name();
        if (r)
            expect_known_keys(child, {r->kind == attrStruct ? r->structure->table() : r->array->table()}, {},
                              where + "/" + child->name());
    }
}

class PrototypeRecordTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/prototype-records-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        Log::set_level(5);
        // The enumerations the physics world and the physical representation register at their start-up.
        CollisionShape::register_types();
        RigidBody::register_types();
        game3d::PhysicalRepresentation::register_enums();
        // The decoration module's collision actions.
        game3d::DecorationModule::initialize();
        // The tag lists of the physics configuration and the actor section: the reference's, the types' earlier
        // tags restored afterwards.
        for (const auto& [type, tag] : reference().tags) {
            if (saved.count(type))
                continue;
            if (!TagSet::is_registered(type.c_str()))
                TagSet::register_type(type.c_str());
            std::vector<std::pair<u32, const char*>>& before = saved[type];
            for (const auto& slot : TagSet(StringUtil::hash(type.c_str())).type()->tags)
                before.emplace_back(slot.value.mask, slot.value.name);
            std::sort(before.begin(), before.end());
            TagSet::unregister_tags(type.c_str());
        }
        for (const auto& [type, tag] : reference().tags)
            TagSet::register_tag(type.c_str(), tag.c_str());
        log.clear();
    }
    void TearDown() override {
        for (const auto& [type, tags] : saved) {
            TagSet::unregister_tags(type.c_str());
            for (const auto& [mask, name] : tags)
                TagSet::register_tag(type.c_str(), name);
        }
        std::system(("rm -rf '" + root + "'").c_str());
    }

    std::string file(const std::string& name, const std::string& text) {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // What save_text_file writes.
    std::string written(Serializable& s) {
        const std::string path = root + "/out.tc";
        EXPECT_TRUE(s.save_text_file(path.c_str()));
        return read(path);
    }
    // The TCB3 file of a text's tree; its path.
    std::string tcb_file(const std::string& name, const DataTree& tree) {
        std::vector<u8> bytes;
        std::string error;
        EXPECT_TRUE(tcb::write(tree, 4, bytes, error)) << error;
        return file(name, std::string(bytes.begin(), bytes.end()));
    }
    std::vector<std::string> complaints() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }
    // The interface loaded from the node "/actor" of the text (the description the kind hands it).
    void load_description(Serializable& s, const std::string& text) {
        std::unique_ptr<DataTree> tree = test::parse(text);
        const DataTree::Node* node = tree->get_node("/actor");
        ASSERT_NE(node, nullptr) << text;
        ASSERT_TRUE(s.load(node));
    }

    // The table holds the reference's own members of the kind's record, in order, with their kinds, types,
    // defaults, texts and nested records.
    static void expect_schema(const AttributeTable& table, const std::string& kind, const std::string& record) {
        const std::vector<SchemaRow> rows = schema_of(kind, record);
        ASSERT_EQ(table.record_count(), rows.size()) << kind << " " << record;
        EXPECT_STREQ(table.name(), record.c_str());
        Array<AttributeInfo> info;
        EXPECT_EQ(table.list_attributes(info, false), rows.size());
        for (u32 i = 0; i < rows.size(); ++i) {
            const SchemaRow& row = rows[i];
            const AttributeRecord& r = table.record(i);
            SCOPED_TRACE(kind + " " + record + "." + row.member);
            EXPECT_EQ(info[i].name, row.member);
            EXPECT_EQ(info[i].kind, row.type_kind);
            EXPECT_EQ(info[i].semantics, row.semantics);
            EXPECT_EQ(info[i].comment, row.comment);
            EXPECT_EQ(info[i].options, row.options);
            EXPECT_EQ(r.type_name ? r.type_name : "-", row.type);
            switch (row.type_kind) {
            case attrStruct:
                ASSERT_NE(r.structure, nullptr);
                EXPECT_STREQ(r.structure->type_name(), row.nested.c_str());
                break;
            case attrStructArray:
                ASSERT_NE(r.array, nullptr);
                EXPECT_STREQ(r.array->type_name(), row.nested.c_str());
                EXPECT_EQ(r.array->capacity(), u32(std::stoul(row.capacity)));
                break;
            case attrFloat: {
                f32 value;
                const u32 bits = u32(r.def.bits);
                std::memcpy(&value, &bits, 4);
                EXPECT_EQ(value, f32(std::stod(row.def)));
                break;
            }
            case attrInt:
                EXPECT_EQ(i32(u32(r.def.bits)), std::stoi(row.def));
                break;
            case attrBool:
                EXPECT_EQ(u8(r.def.bits), row.def == "1" ? 1 : 0);
                break;
            default:
                EXPECT_STREQ(r.def.text, row.def.c_str());
            }
        }
    }

    // The count of the array at the dotted path, through accessors: every part but the last names a nested record
    // or an element ("name[i]").
    static u32 count_at(Serializable& s, const std::string& path) {
        std::vector<std::unique_ptr<AttributeAccessor>> chain;
        std::string rest = path;
        for (size_t dot; (dot = rest.find('.')) != std::string::npos; rest = rest.substr(dot + 1)) {
            std::string part = rest.substr(0, dot);
            u32 index = 0;
            if (const size_t open = part.find('['); open != std::string::npos) {
                index = u32(std::stoul(part.substr(open + 1)));
                part = part.substr(0, open);
            }
            AttributeAccessor* next = chain.empty() ? s.create_accessor(part.c_str(), index)
                                                    : chain.back()->create_accessor(part.c_str(), index);
            if (!next)
                return ~0u;
            chain.emplace_back(next);
        }
        return chain.empty() ? s.element_count(rest.c_str()) : chain.back()->element_count(rest.c_str());
    }

    // Every member line of the reference record read through the interface. After a round trip through text a
    // name's hash is the one of its kept text.
    void expect_record(Serializable& s, const std::string& record, bool round_trip,
                       const Reference& ref = reference()) {
        const auto it = ref.records.find(record);
        ASSERT_NE(it, ref.records.end()) << record;
        std::istringstream in(it->second);
        u32 lines = 0;
        for (std::string line; std::getline(in, line); ++lines) {
            const std::vector<std::string> f = world_test::split_tabs(line);
            ASSERT_GE(f.size(), 3u) << line;
            const char* path = f[0].c_str();
            SCOPED_TRACE(line);
            switch (std::stoul(f[1])) {
            case attrFloat:
                EXPECT_EQ(s.get_float(path), std::strtof(f[2].c_str(), nullptr));
                break;
            case attrInt:
                EXPECT_EQ(s.get_int(path), std::stoi(f[2]));
                break;
            case attrBool:
                EXPECT_EQ(s.get_bool(path), f[2] == "1");
                break;
            case attrColor:
                EXPECT_EQ(s.get_color(path), u32(std::stoul(f[2])));
                break;
            case attrString:
                EXPECT_STREQ(s.get_string(path), f[2].c_str());
                break;
            case attrLongString:
                EXPECT_STREQ(s.get_long_string(path), f[2].c_str());
                break;
            case attrName:
                ASSERT_EQ(f.size(), 5u);
                EXPECT_STREQ(s.get_name(path).text(), f[2].c_str());
                EXPECT_EQ(s.get_name(path).hash(), u32(std::stoul(round_trip ? f[4] : f[3], nullptr, 16)));
                break;
            case attrEnum:
                EXPECT_STREQ(s.get_enum(path).name(), f[2].c_str());
                break;
            case attrTagSet: {
                ASSERT_EQ(f.size(), 4u);
                const u32 bits = u32(std::stoul(f[3], nullptr, 16));
                EXPECT_EQ(s.get_tag_set(path).mask() & bits, u32(std::stoul(f[2], nullptr, 16)));
                break;
            }
            case attrStructArray:
                EXPECT_EQ(count_at(s, f[0]), u32(std::stoul(f[2])));
                break;
            default:
                ADD_FAILURE() << "kind " << f[1];
            }
        }
        EXPECT_GT(lines, 0u);
    }

    // The kind's random descriptions, each loaded into a reset prototype from its .tc text and from the TCB3 file
    // of its tree, holds the reference record, loads without a word, and holds it again after the interface's text
    // file and its data-tree save are parsed and loaded into another reset prototype.
    template <class P> void expect_random_descriptions(const std::string& kind, const Reference& ref = reference()) {
        u32 descriptions = 0;
        for (const auto& [name, input] : ref.inputs) {
            if (name.rfind(kind + "-", 0) != 0)
                continue;
            ++descriptions;
            SCOPED_TRACE(name);
            for (const bool binary : {false, true}) {
                SCOPED_TRACE(binary ? "tcb" : "tc");
                std::unique_ptr<DataTree> source = test::parse(input);
                const std::string path = binary ? tcb_file("in.tcb", *source) : file("in.tc", input);
                DataTree tree;
                ASSERT_TRUE(DataUtility::parse_file(path.c_str(), &tree));
                P p;
                P::reset(p);
                Serializable* s = p.view();
                ASSERT_NE(s, nullptr);
                log.clear();
                ASSERT_TRUE(s->load(tree.get_node("/actor")));
                EXPECT_TRUE(complaints().empty()) << complaints().front();
                expect_record(*s, name, false, ref);
                if (binary) {
                    // The data-tree save under a "Prototype" node, written as TCB3, parsed and loaded.
                    DataTree saved;
                    saved.create_root();
                    const i32 node = saved.add_node(u32(saved.root()), "Prototype");
                    ASSERT_GE(node, 0);
                    ASSERT_TRUE(s->save(saved.node(u32(node)), &saved));
                    const std::string again = tcb_file("saved.tcb", saved);
                    P q;
                    P::reset(q);
                    ASSERT_TRUE(q.view()->load_file(again.c_str()));
                    expect_record(*q.view(), name, true, ref);
                } else {
                    const std::string text = written(*s);
                    P q;
                    P::reset(q);
                    ASSERT_TRUE(q.view()->load_file(file("saved.tc", text).c_str()));
                    expect_record(*q.view(), name, true, ref);
                    EXPECT_EQ(written(*q.view()), text);
                }
            }
        }
        EXPECT_EQ(descriptions, 100u);
    }

    test::LogSession log;
    std::string root;
    std::map<std::string, std::vector<std::pair<u32, const char*>>> saved;
};

} // namespace prototype_test
