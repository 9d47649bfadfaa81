// The actor base prototype as a reflected record on the world harness: its fifteen tables and defaults against
// prototype_ref.py (the documented schema and text rules in Python), its views, loads, arrays, .tc texts byte for
// byte with round trips through text and the tools' TCB3 writer, paths and accessors, its place in the world's
// registration list, and every actor description of the program's data.
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_BasePrototype.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"
#include "Engine/Game3D/Actor/g_PawnPrototype.h"
#include "Engine/Game3D/World/g_RecordClasses.h"
#include "tools/tcb_writer.h"

#include "ConfigTestSupport.h"
#include "WorldHarness.h"
#include "WorldRefSupport.h"

#include <cstring>
#include <filesystem>
#include <sstream>

namespace {

using game3d::BasePrototype;
using BP = BasePrototype;

struct PrototypeSchemaRow {
    std::string record, member;
    u32 kind;
    std::string type, def, semantics, comment, options, nested, capacity;
};

struct PrototypeReference {
    std::vector<PrototypeSchemaRow> schema;
    std::map<std::string, std::string> texts, inputs;
};

const PrototypeReference& prototype_reference() {
    static const PrototypeReference ref = [] {
        PrototypeReference out;
        for (const auto& [section, text] : world_test::script_sections(TARVOS_PROTOTYPE_REF_SCRIPT)) {
            if (section.rfind("text ", 0) == 0) {
                out.texts[section.substr(5)] = text;
                continue;
            }
            if (section.rfind("input ", 0) == 0) {
                out.inputs[section.substr(6)] = text;
                continue;
            }
            if (section != "schema")
                continue;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) {
                const std::vector<std::string> f = world_test::split_tabs(line);
                EXPECT_EQ(f.size(), 10u) << line;
                if (f.size() == 10)
                    out.schema.push_back({f[0], f[1], u32(std::stoul(f[2])), f[3], f[4], f[5], f[6], f[7], f[8], f[9]});
            }
        }
        return out;
    }();
    return ref;
}

const std::string& prototype_text(const std::string& name) {
    const auto it = prototype_reference().texts.find(name);
    EXPECT_NE(it, prototype_reference().texts.end()) << name;
    static const std::string none;
    return it != prototype_reference().texts.end() ? it->second : none;
}

// The fifteen tables in their documented order.
std::vector<const AttributeTable*> base_tables() {
    return {&BP::attribute_table(),
            &BP::Pivot::attribute_table(),
            &BP::RepresentationAnimation::attribute_table(),
            &BP::RepTrack::attribute_table(),
            &BP::ActorAnimation::attribute_table(),
            &BP::ActorTrack::attribute_table(),
            &BP::Vars::attribute_table(),
            &BP::Numbers::attribute_table(),
            &BP::NumberVar::attribute_table(),
            &BP::Booleans::attribute_table(),
            &BP::BooleanVar::attribute_table(),
            &BP::Strings::attribute_table(),
            &BP::StringVar::attribute_table(),
            &BP::AnimationAlias::attribute_table(),
            &BP::AliasEntry::attribute_table()};
}

struct PrototypeTest : world_test::WorldHarness {
    void SetUp() override {
        WorldHarness::SetUp();
        log.clear();
    }
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string written(Serializable& s) {
        const std::string path = root + "/out.tc";
        EXPECT_TRUE(s.save_text_file(path.c_str()));
        return read(path);
    }
    // A reset prototype loaded from the block's text.
    void load(BP& p, const std::string& block) {
        std::unique_ptr<DataTree> tree = test::parse("BasePrototype {\n" + block + "\n}\n");
        ASSERT_TRUE(BP::load(tree->get_node("/BasePrototype"), p));
    }
    // The text loaded into a reset record of the same table, written again: from the .tc file and from the TCB3
    // file the tools' writer makes of its tree.
    void expect_round_trips(const std::string& text, const AttributeTable& table, void* record) {
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(binary ? "tcb" : "tc");
            std::string path = file("in.tc", text);
            if (binary) {
                std::unique_ptr<DataTree> tree = test::parse(text);
                std::vector<u8> bytes;
                std::string error;
                ASSERT_TRUE(tcb::write(*tree, 4, bytes, error)) << error;
                path = file("in.tcb", std::string(bytes.begin(), bytes.end()));
            }
            table.set_defaults(record);
            Serializable s(record, &table);
            ASSERT_TRUE(s.load_file(path.c_str()));
            EXPECT_EQ(written(s), text);
        }
    }
    std::vector<std::string> complaints() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }
};

// ---- schema, defaults, factories ----

TEST_F(PrototypeTest, TheFifteenTablesAreTheDocumentedSchemaAndResetWritesItsDefaults) {
    ASSERT_FALSE(prototype_reference().schema.empty());
    const std::vector<const AttributeTable*> tables = base_tables();
    std::vector<u32> seen(tables.size(), 0);
    u32 t = 0;
    Array<AttributeInfo> info;
    for (const PrototypeSchemaRow& row : prototype_reference().schema) {
        if (seen[t] == tables[t]->record_count() || row.record != tables[t]->name())
            ++t;
        ASSERT_LT(t, tables.size());
        const AttributeTable& table = *tables[t];
        SCOPED_TRACE(row.record + "." + row.member);
        EXPECT_STREQ(table.name(), row.record.c_str());
        EXPECT_STREQ(table.registry_name(), row.record.c_str());
        const u32 i = seen[t]++;
        ASSERT_LT(i, table.record_count());
        ASSERT_EQ(table.list_attributes(info, false), table.record_count());
        EXPECT_EQ(info[i].name, row.member);
        EXPECT_EQ(info[i].kind, row.kind);
        EXPECT_EQ(info[i].semantics, row.semantics);
        EXPECT_EQ(info[i].comment, row.comment);
        EXPECT_EQ(info[i].options, row.options);
        const AttributeRecord& r = table.record(i);
        EXPECT_EQ(r.type_name ? r.type_name : "-", row.type);
        if (row.kind == attrStruct) {
            ASSERT_NE(r.structure, nullptr);
            EXPECT_STREQ(r.structure->type_name(), row.nested.c_str());
            EXPECT_EQ(table.element_capacity(row.member.c_str()), 1u);
        } else if (row.kind == attrStructArray) {
            ASSERT_NE(r.array, nullptr);
            EXPECT_STREQ(r.array->type_name(), row.nested.c_str());
            EXPECT_EQ(table.element_capacity(row.member.c_str()), u32(std::stoul(row.capacity)));
        } else if (row.kind == attrFloat) {
            f32 value;
            const u32 bits = u32(r.def.bits);
            std::memcpy(&value, &bits, 4);
            EXPECT_EQ(value, f32(std::stod(row.def)));
        } else if (row.kind == attrBool) {
            EXPECT_EQ(u8(r.def.bits), row.def == "1" ? 1 : 0);
        } else {
            EXPECT_STREQ(r.def.text, row.def.c_str());
        }
    }
    for (u32 i = 0; i < tables.size(); ++i)
        EXPECT_EQ(seen[i], tables[i]->record_count()) << tables[i]->name();

    // The factory's record is constructed, not reset: tags of "Default", zero flags; reset writes the schema's
    // defaults (the reset text below shows them all) and leaves the slots.
    Serializable* s = Serializable::create_object("BasePrototype");
    ASSERT_NE(s, nullptr);
    BP& p = *static_cast<BP*>(s->object());
    EXPECT_EQ(p.tags.type()->hash, StringUtil::hash("Default"));
    EXPECT_EQ(p.representation_animation.track.data()[0].auto_start, 0);
    EXPECT_EQ(p.representation_animation.track.data()[0].random_start_time, 0);
    EXPECT_EQ(p.visual.dynamic_shadow.opacity, 0.0f);
    p.vars.string.var.set_count(1);
    p.vars.string.var[0].value.assign("kept");
    BP::reset(p);
    EXPECT_EQ(p.tags.type()->hash, StringUtil::hash("game3d.Actor.Tags"));
    EXPECT_EQ(p.vars.string.var.count(), 0u);
    EXPECT_STREQ(p.vars.string.var.data()[0].value.text(), "kept") << "reset leaves the slots";
    EXPECT_EQ(written(*s), prototype_text("reset"));
    Serializable::release(&p);
    MemoryManager::free(&p);
}

// ---- views ----

TEST_F(PrototypeTest, ResetFilesNoViewAndAnEndingPrototypeDropsTheViewMadeOnRequest) {
    void* memory = MemoryManager::alloc(u32(sizeof(BP)));
    ASSERT_NE(memory, nullptr);
    std::memset(memory, 0, sizeof(BP));
    const u32 before = Serializable::interface_count();
    BP* p = new (memory) BP();
    BP::reset(*p);
    EXPECT_EQ(Serializable::find(p), nullptr) << "reset writes the record directly";
    Serializable* view = p->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(p->view(), view);
    EXPECT_EQ(view->table(), &BP::attribute_table());
    p->~BP();
    EXPECT_EQ(Serializable::find(memory), nullptr) << "no view outlives its prototype";
    EXPECT_EQ(Serializable::interface_count(), before);

    // A later record of another type at the same address gets its own view, and its defaults stay its own.
    BP::Pivot* pivot = new (memory) BP::Pivot{5.0f, 6.0f, 7.0f};
    Serializable* other = Serializable::get_or_create(pivot, &BP::Pivot::attribute_table());
    EXPECT_EQ(other->table(), &BP::Pivot::attribute_table());
    EXPECT_EQ(pivot->x, 5.0f);
    Serializable::release(pivot);
    MemoryManager::free(memory);
}

// ---- loads ----

TEST_F(PrototypeTest, LoadsKeepCapacitiesResetEachElementAndKeepWhatTheyDoNotName) {
    BP p;
    BP::reset(p);
    std::string text = "representation_animation {";
    for (u32 i = 0; i < 9; ++i)
        text += " track { rc_name = \"t" + std::to_string(i) + "\" }";
    text += " } animation_alias {";
    for (u32 i = 0; i < 17; ++i)
        text += " entry { alias = \"a" + std::to_string(i) + "\" }";
    text += " } vars { number { var { name = \"n\" value = 1 } } boolean { var { name = \"b\" value = true } } }";
    log.clear();
    load(p, text);
    EXPECT_TRUE(complaints().empty()) << "surplus blocks drop silently";
    ASSERT_EQ(p.representation_animation.track.count(), 8u);
    EXPECT_STREQ(p.representation_animation.track[7].rc_name.text(), "t7");
    ASSERT_EQ(p.animation_alias.entry.count(), 16u);
    EXPECT_STREQ(p.animation_alias.entry[15].alias.text(), "a15");

    // A track with only rc_name starts from the element defaults over the slot's old values.
    BP::Track& t = p.actor_animation.track.data()[0];
    t.auto_start = 0;
    t.looped = 1;
    t.random_start_time = 0;
    p.pivot = {1.0f, 2.0f, 3.0f};
    load(p, "actor_animation { track { rc_name = \"only\" } } vars { number { } }");
    ASSERT_EQ(p.actor_animation.track.count(), 1u);
    EXPECT_EQ(t.auto_start, 1);
    EXPECT_EQ(t.looped, 0);
    EXPECT_EQ(t.random_start_time, 1);
    EXPECT_EQ(p.pivot.y, 2.0f) << "a missing block keeps its record";
    EXPECT_EQ(p.representation_animation.track.count(), 8u);
    EXPECT_EQ(p.vars.number.var.count(), 0u);
    ASSERT_EQ(p.vars.boolean.var.count(), 1u) << "vars without boolean keeps the booleans";
    load(p, "vars { boolean { } }");
    EXPECT_EQ(p.vars.boolean.var.count(), 0u) << "boolean without var empties them";

    // A lone entry record is read from the block "entry" only.
    BP::AliasEntry entry{};
    Serializable es(&entry, &BP::AliasEntry::attribute_table());
    log.clear();
    EXPECT_FALSE(es.load_file(file("entry.tc", "Entry { alias = \"x\" }\n").c_str()));
    EXPECT_EQ(lines("warning", "entry").size(), 1u) << (log.lines().empty() ? "" : log.lines().front());
    EXPECT_STREQ(entry.alias.text(), "");
}

// ---- arrays ----

TEST_F(PrototypeTest, ArrayOperationsHoldTheirCapacitiesAndMoveElements) {
    BP p;
    BP::reset(p);
    Serializable s(&p, &BP::attribute_table());
    std::unique_ptr<AttributeAccessor> rep(s.create_accessor("representation_animation", 0));
    ASSERT_NE(rep, nullptr);
    p.representation_animation.track.set_count(8);
    EXPECT_FALSE(rep->insert_element("track", 3)) << "a full list";
    p.representation_animation.track.set_count(7);
    p.representation_animation.track.data()[7].rc_name.assign("old bytes");
    EXPECT_FALSE(rep->insert_element("track", 8)) << "past the count";
    EXPECT_TRUE(rep->insert_element("track", 7));
    EXPECT_EQ(p.representation_animation.track.count(), 8u);
    EXPECT_STREQ(p.representation_animation.track[7].rc_name.text(), "old bytes");

    std::unique_ptr<AttributeAccessor> alias(s.create_accessor("animation_alias", 0));
    ASSERT_NE(alias, nullptr);
    p.animation_alias.entry.set_count(16);
    for (u32 i = 0; i < 16; ++i)
        p.animation_alias.entry[i].alias.assign(("a" + std::to_string(i)).c_str());
    EXPECT_TRUE(alias->remove_element("entry", 0));
    EXPECT_EQ(p.animation_alias.entry.count(), 15u);
    EXPECT_STREQ(p.animation_alias.entry[0].alias.text(), "a1");
    EXPECT_STREQ(s.get_string("animation_alias.entry[14].alias"), "a15");
    EXPECT_FALSE(alias->remove_element("entry", 15));

    p.actor_animation.track.set_count(1);
    p.actor_animation.track.data()[1].looped = 0;
    EXPECT_FALSE(s.set_bool("actor_animation.track[1].looped", true)) << "an index at the count is absent";
    EXPECT_EQ(p.actor_animation.track.data()[1].looped, 0);
    EXPECT_TRUE(s.set_bool("actor_animation.track[0].looped", true));
}

// ---- texts ----

TEST_F(PrototypeTest, TextsEqualTheReferenceAndRoundTripThroughTcAndTcb) {
    BP p;
    BP::reset(p);
    Serializable s(&p, &BP::attribute_table());
    EXPECT_EQ(written(s), prototype_text("reset"));
    expect_round_trips(prototype_text("reset"), BP::attribute_table(), &p);

    BP::Vars vars{};
    BP::Vars::attribute_table().set_defaults(&vars);
    vars.number.var.set_count(1);
    vars.number.var[0].name.assign("speed");
    vars.number.var[0].value = 2.5f;
    vars.boolean.var.set_count(1);
    vars.boolean.var[0].name.assign("locked");
    vars.boolean.var[0].value = 1;
    Serializable vs(&vars, &BP::Vars::attribute_table());
    EXPECT_EQ(written(vs), prototype_text("vars-example"));
    expect_round_trips(prototype_text("vars-example"), BP::Vars::attribute_table(), &vars);

    BP::reset(p);
    load(p, "representation_animation { track { rc_name = \"clips/idle\" auto_start = false looped = true } }");
    ASSERT_EQ(p.representation_animation.track.count(), 1u);
    p.representation_animation.track.set_count(2);
    p.representation_animation.track[1] = p.representation_animation.track[0];
    BP::Track& first = p.representation_animation.track[0];
    first.rc_name.assign("clips/say \"hi\"\r\nnow");
    first.auto_start = 1;
    first.looped = 0;
    first.random_start_time = 1;
    EXPECT_EQ(written(s), prototype_text("tracks"))
        << "the carriage return is dropped, the quote and line feed escaped";
    expect_round_trips(prototype_text("tracks"), BP::attribute_table(), &p);

    BP::reset(p);
    p.pivot = {1e-7f, -1e-7f, 0.25f};
    EXPECT_EQ(written(s), prototype_text("pivot-signs"));

    // The dump names each array by its element type with its count.
    BP::reset(p);
    load(p, "vars { number { var { name = \"a\" } var { name = \"b\" } } }");
    log.clear();
    s.print();
    bool shown = false;
    for (const std::string& line : log.lines())
        shown = shown || line.find("var (2) :") != std::string::npos;
    EXPECT_TRUE(shown);
}

TEST_F(PrototypeTest, RandomDescriptionsLoadIntoResetPrototypesAndWriteTheReferenceTexts) {
    ASSERT_GE(prototype_reference().inputs.size(), 20u);
    for (const auto& [name, input] : prototype_reference().inputs) {
        SCOPED_TRACE(name);
        BP p;
        BP::reset(p);
        DataTree tree_;
        DataParser parser;
        InMemStream stream(input.data(), u32(input.size()));
        ASSERT_TRUE(parser.parse(&stream, &tree_)) << parser.error_text();
        DataTree* tree = &tree_;
        log.clear();
        ASSERT_TRUE(BP::load(tree->get_node("/BasePrototype"), p));
        EXPECT_TRUE(complaints().empty()) << complaints().front();
        Serializable s(&p, &BP::attribute_table());
        const std::string text = written(s);
        EXPECT_EQ(text, prototype_text(name));
        expect_round_trips(text, BP::attribute_table(), &p);
    }
}

// ---- paths and accessors ----

TEST_F(PrototypeTest, PathsReachTheNestedRecordsAndTheDescriptor) {
    BP p;
    BP::reset(p);
    load(p, "vars { number { var { name = \"a\" value = 1 } var { name = \"b\" value = 2 } var { name = \"c\" value "
            "= 3.5 } } } visual { part { } part { } part { } part { scale { x = 4 } } }");
    Serializable s(&p, &BP::attribute_table());
    EXPECT_EQ(s.get_float("vars.number.var[2].value"), 3.5f);
    EXPECT_TRUE(s.set_float("vars.number.var[2].value", 4.5f));
    EXPECT_EQ(p.vars.number.var[2].value, 4.5f);
    EXPECT_FALSE(s.has_float("vars.number.var[3].value"));
    EXPECT_EQ(s.get_float("visual.part[3].scale.x"), 4.0f);
    EXPECT_EQ(s.get_float("visual.dynamic_shadow.opacity"), 0.5f);
    EXPECT_TRUE(s.set_float("visual.dynamic_shadow.opacity", 0.25f));
    EXPECT_EQ(p.visual.dynamic_shadow.opacity, 0.25f);
    EXPECT_TRUE(s.set_float("pivot.z", 2.0f));
    EXPECT_EQ(p.pivot.z, 2.0f);
}

TEST_F(PrototypeTest, AccessorsAnswerTheDocumentedCases) {
    BP p;
    BP::reset(p);
    load(p, "vars { number { var { name = \"n0\" } var { name = \"n1\" } var { name = \"n2\" } var { name = \"n3\" "
            "} } }");
    Serializable s(&p, &BP::attribute_table());
    using A = std::unique_ptr<AttributeAccessor>;
    A pivot(s.create_accessor("pivot", 0)), rep(s.create_accessor("representation_animation", 0));
    A vars(s.create_accessor("vars", 0)), alias(s.create_accessor("animation_alias", 0));
    ASSERT_TRUE(pivot && rep && vars && alias);
    A number(vars->create_accessor("number", 5));
    ASSERT_NE(number, nullptr) << "the index of a nested record is ignored";
    A var(number->create_accessor("var", 2));
    ASSERT_NE(var, nullptr);

    Array<AttributeInfo> info;
    info.push_back(AttributeInfo{});
    struct Listing {
        AttributeAccessor* a;
        std::vector<std::string> names;
    };
    p.representation_animation.track.set_count(1);
    p.animation_alias.entry.set_count(1);
    A track(rep->create_accessor("track", 0)), entry(alias->create_accessor("entry", 0));
    ASSERT_TRUE(track && entry);
    for (const Listing& l :
         {Listing{pivot.get(), {"x", "y", "z"}},
          Listing{track.get(), {"rc_name", "auto_start", "looped", "random_start_time"}},
          Listing{vars.get(), {"number", "boolean", "string"}}, Listing{entry.get(), {"alias", "name"}}}) {
        std::vector<std::string> names;
        EXPECT_EQ(l.a->list_attributes(info), l.names.size());
        for (u32 i = 0; i < info.count(); ++i)
            names.push_back(info[i].name);
        EXPECT_EQ(names, l.names) << "replaced, not appended";
    }
    struct Capacity {
        AttributeAccessor* a;
        const char* name;
        u32 capacity;
    };
    for (const Capacity& c : {Capacity{alias.get(), "entry", 16}, Capacity{rep.get(), "track", 8},
                              Capacity{vars.get(), "number", 1}, Capacity{pivot.get(), "x", 0}})
        EXPECT_EQ(c.a->element_capacity(c.name), c.capacity) << c.name;

    EXPECT_EQ(pivot->create_accessor("x", 0), nullptr);
    EXPECT_TRUE(pivot->set_float("x", 1.5f));
    EXPECT_EQ(p.pivot.x, 1.5f);
    EXPECT_FALSE(pivot->set_float("X", 2.5f));
    EXPECT_EQ(p.pivot.x, 1.5f);
    EXPECT_STREQ(var->get_name("name").text(), "<dummy>");
    EXPECT_STREQ(track->get_name("rc_name").text(), "<dummy>");
    EXPECT_EQ(track->get_string("rc_name"), nullptr) << "rc_name is a long string";
    EXPECT_FALSE(var->set_bool("value", true));
    EXPECT_STREQ(var->get_string("name"), "n2");
    EXPECT_TRUE(number->remove_element("var", 0));
    EXPECT_STREQ(var->get_string("name"), "n3") << "the index now reaches what stood at 3";
}

// ---- registration ----

TEST_F(PrototypeTest, TheWorldRegistersTheBaseTablesBetweenThePhysicalAndTheVisualDescriptor) {
    u32 count = 0;
    const AttributeTable* const* list = game3d::record_class_tables(count);
    const std::vector<const AttributeTable*> tables = base_tables();
    std::vector<const AttributeTable*> listed(list, list + count);
    const auto at = std::find(listed.begin(), listed.end(), tables[0]);
    ASSERT_NE(at, listed.end());
    EXPECT_EQ(std::vector<const AttributeTable*>(at, at + std::min<size_t>(15, listed.end() - at)), tables);
    EXPECT_STREQ((*(at - 1))->name(), "link");
    EXPECT_EQ(*(at + 15), &game3d::VisualRepresentation::Descriptor::attribute_table());

    const std::pair<const char*, AttributeTable::Factory> classes[] = {
        {"BasePrototype", &create_reflected_object<BP>},     {"pivot", &create_reflected_object<BP::Pivot>},
        {"track", &create_reflected_object<BP::RepTrack>},   {"var", &create_reflected_object<BP::NumberVar>},
        {"entry", &create_reflected_object<BP::AliasEntry>},
    };
    for (const auto& [name, factory] : classes)
        EXPECT_EQ(Serializable::find_class(name), factory) << name;
    // The world's actor row registers the records extending the base prototype after it.
    EXPECT_EQ(Serializable::find_class("game3d.Pawn.Prototype"),
              &game3d::create_derived_prototype<game3d::PawnPrototype>);
}

// ---- the program's data ----

TEST_F(PrototypeTest, EveryActorDescriptionOfTheProgramsDataLoadsWithoutAWordAndRoundTrips) {
    u32 descriptions = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(TARVOS_PROGRAM_DATA_DIR)) {
        if (!item.is_regular_file() || item.path().extension() != ".tc")
            continue;
        SCOPED_TRACE(item.path().string());
        const std::unique_ptr<DataTree> tree = test::parse(read(item.path().string()));
        std::vector<const DataTree::Node*> todo;
        if (tree->root() >= 0)
            todo.push_back(tree->node(u32(tree->root())));
        while (!todo.empty()) {
            const DataTree::Node* node = todo.back();
            todo.pop_back();
            bool actor = false;
            for (const DataTree::Node* child : node->children()) {
                todo.push_back(child);
                const std::string name = child->name() ? child->name() : "";
                actor = actor || name == "representation_animation" || name == "actor_animation" ||
                        name == "animation_alias" || name == "default_behaviour";
            }
            if (!actor)
                continue;
            ++descriptions;
            log.clear();
            BP p;
            BP::reset(p);
            ASSERT_TRUE(BP::load(node, p));
            EXPECT_TRUE(complaints().empty()) << complaints().front();
            EXPECT_LE(std::strlen(p.subclass.text()), 27u);
            Serializable s(&p, &BP::attribute_table());
            expect_round_trips(written(s), BP::attribute_table(), &p);
        }
    }
    RecordProperty("actor_descriptions", int(descriptions));
}

} // namespace
