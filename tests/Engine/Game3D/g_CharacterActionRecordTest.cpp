// The character action record without a world, on the character module's registrations: its seventeen tables against
// action_config_ref.py's in registration order and the factories they register, the reset over dirty slots and its
// text, the documented action file, motion block and collision phase with their texts, the array bounds and element
// edits, unknown event items and tags, paths through the view, the stored action's view and its re-load on a fake file
// clock, the random action files from .tc and TCB3, and the program's own action files.
#include "Core/mem/MemoryManager.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_RecordClasses.h"

#include "DerivedPrototypeSupport.h"

#include <filesystem>
#include <functional>

namespace action_record_test {

using game3d::cfg_CharacterAction;
using game3d::CharacterActions;
using A = cfg_CharacterAction;

const prototype_test::Reference& reference() {
    static const prototype_test::Reference ref = prototype_test::read_reference(TARVOS_ACTION_CONFIG_REF_SCRIPT);
    return ref;
}

const std::string& section(const std::string& name) {
    static const std::map<std::string, std::string> sections =
        world_test::script_sections(TARVOS_ACTION_CONFIG_REF_SCRIPT);
    const auto it = sections.find(name);
    EXPECT_NE(it, sections.end()) << name;
    static const std::string none;
    return it != sections.end() ? it->second : none;
}

std::string ref_hash(const std::string& name) {
    std::istringstream in(section("hashes"));
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = world_test::split_tabs(line);
        if (f.size() == 2 && f[0] == name)
            return f[1];
    }
    ADD_FAILURE() << name;
    return "";
}

// The seventeen tables in registration order.
std::vector<const AttributeTable*> own_tables() {
    return {&A::attribute_table(),
            &A::Motion::attribute_table(),
            &A::BlendIn::attribute_table(),
            &A::DampingRise::attribute_table(),
            &A::BlendOut::attribute_table(),
            &A::Node::attribute_table(),
            &A::Physics::attribute_table(),
            &A::ImpulsiveTorque::attribute_table(),
            &A::Xyz::attribute_table(),
            &A::Interrupt::attribute_table(),
            &A::Window::attribute_table(),
            &A::TimeRange::attribute_table(),
            &A::TimePoint::attribute_table(),
            &A::CollisionPhase::attribute_table(),
            &A::TargetEvent::attribute_table(),
            &A::SourceEvent::attribute_table(),
            &A::Prop::attribute_table()};
}

std::string default_text(const AttributeRecord& r) {
    switch (r.kind) {
    case attrStruct:
    case attrStructArray:
        return "-";
    case attrFloat: {
        f32 value;
        const u32 bits = u32(r.def.bits);
        std::memcpy(&value, &bits, 4);
        char text[32];
        std::snprintf(text, sizeof(text), "%g", f64(value));
        return text;
    }
    case attrInt:
        return std::to_string(i32(u32(r.def.bits)));
    case attrBool:
        return std::to_string(u32(u8(r.def.bits)));
    default:
        return r.def.text ? r.def.text : "(null)";
    }
}

// ---- the documented texts ----

// A reset action as its text file.
const char* const ResetText = R"(cfg_CharacterAction
{
    type:s = Primary
    name:s = ""
    is_continuous:b = false
    hold_last_pose:b = false
    is_attack:b = false
    is_locomotion:b = false

    motion
    {
        type:s = None
        ani_root_motion_x:b = true
        ani_root_motion_y:b = false
        ani_root_motion_z:b = true

        blend_in
        {
            is_enabled:b = false
            time:n = 0.25

            damping_rise
            {
                is_enabled:b = false
                duration:n = 0.25
                initial_k:n = 0
            }
        }

        blend_out
        {
            lin_damping:n = -1
            lin_damping_k:n = 1
            velocity_threshold:n = 0.05
        }

    }

    physics
    {
        forward_force:n = 0
        backward_force:n = 0
        left_force:n = 0
        right_force:n = 0
        up_force:n = 0
        down_force:n = 0
        impulse:n = 0
        impulsive_torques_enabled:b = true

        impulsive_torque
        {
            time:n = 0

            torque
            {
                x:n = 0
                y:n = 0
                z:n = 0
            }
        }
    }

    interrupt
    {
        is_enabled:b = true
        any_time:b = true

        time_range
        {
            begin:n = 0
            end:n = 1
        }
    }



}
)";

const char* const KickFile = R"(cfg_CharacterAction
{
    type:s = Primary
    name:s = "kick"
    is_attack:b = true

    interrupt
    {
        any_time:b = false

        time_range
        {
            begin:n = 0.6
        }
    }

    time_point
    {
        event_type:s = SpawnEffect
        time:n = 0.3
    }
    time_point
    {
        event_type:s = GameEvent
        time:n = 0.5
    }
}
)";

const char* const MotionBlock = R"(motion
{
    type:s = Physics

    blend_in
    {
        is_enabled:b = true
        time:n = 0.4

        damping_rise
        {
            is_enabled:b = true
            initial_k:n = 0.2
        }
    }

    blend_out
    {
        lin_damping:n = 0.8
    }
}
)";

// The motion block above as a reset action loaded from it writes it.
const char* const MotionWritten = R"(
    motion
    {
        type:s = Physics
        ani_root_motion_x:b = true
        ani_root_motion_y:b = false
        ani_root_motion_z:b = true

        blend_in
        {
            is_enabled:b = true
            time:n = 0.4

            damping_rise
            {
                is_enabled:b = true
                duration:n = 0.25
                initial_k:n = 0.2
            }
        }

        blend_out
        {
            lin_damping:n = 0.8
            lin_damping_k:n = 1
            velocity_threshold:n = 0.05
        }

    }
)";

const char* const StrikePhase = R"(collision_phase { usage = "strike" source_part_tags = "hand"
    target_event { type = GameEvent name = "hit" } prop { name = "damage" value = 10 } })";

const char* const StrikeWritten = R"(
    collision_phase
    {
        usage:s = "strike"
        is_single_contact:b = true
        source_part_tags:s = "hand"
        target_part_tags:s = ""

        target_event
        {
            type:s = GameEvent
            name:s = "hit"
        }

        source_event
        {
            type:s = None
            name:s = ""
        }

        prop
        {
            name:s = "damage"
            value:n = 10
        }
    }
}
)";

// One time range and one time point at their defaults, each array after one empty line.
const char* const DefaultRangeAndPoint = R"(

    time_range
    {
        usage:s = ""
        begin:n = 0
        end:n = 1
    }

    time_point
    {
        event_type:s = None
        event_name:s = ""
        event_param:n = 0
        time:n = 0
    }

}
)";

bool empty(const ShortName& name) {
    return name.text()[0] == '\0';
}

std::string repeated(const std::string& block, u32 n) {
    std::string out;
    for (u32 i = 0; i < n; ++i) {
        std::string b = block;
        for (size_t at; (at = b.find('#')) != std::string::npos;)
            b.replace(at, 1, std::to_string(i));
        out += b + " ";
    }
    return out;
}

// A record of its own with the view of its address; the view goes with it.
struct Action {
    std::unique_ptr<A> record = std::make_unique<A>();
    Action() { A::reset(*record); }
    ~Action() { Serializable::release(record.get()); }
    Serializable& view() { return *Serializable::get_or_create(record.get(), &A::attribute_table()); }
    A* operator->() { return record.get(); }
};

class ActionRecordTest : public prototype_test::PrototypeRecordTest {
protected:
    void SetUp() override {
        PrototypeRecordTest::SetUp();
        // The action records' enumerations and the collision tags.
        game3d::Character::initialize_module();
        // The factories, as the world registers them at its start.
        game3d::register_record_classes();
        log.clear();
    }
    void TearDown() override {
        game3d::Character::uninitialize_module();
        PrototypeRecordTest::TearDown();
    }
    // The action's view loaded, without a reset, from "cfg_CharacterAction { <body> }".
    void load(Action& a, const std::string& body) {
        std::unique_ptr<DataTree> tree = test::parse("cfg_CharacterAction { " + body + " }");
        const DataTree::Node* node = tree->get_node("/cfg_CharacterAction");
        ASSERT_NE(node, nullptr) << body;
        ASSERT_TRUE(a.view().load(node));
    }
};

// ---- tables and factories ----

TEST_F(ActionRecordTest, TheSeventeenTablesAreTheReferenceTablesAndRegisterAfterTheVisualDescriptor) {
    const std::vector<const AttributeTable*> tables = own_tables();
    std::vector<std::string> ids;
    std::map<std::string, std::vector<std::vector<std::string>>> rows;
    std::istringstream in(section("tables"));
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = world_test::split_tabs(line);
        ASSERT_EQ(f.size(), 12u) << line;
        if (ids.empty() || ids.back() != f[0])
            ids.push_back(f[0]);
        rows[f[0]].push_back(f);
    }
    ASSERT_EQ(ids.size(), tables.size());
    for (u32 t = 0; t < tables.size(); ++t) {
        const AttributeTable& table = *tables[t];
        const std::vector<std::vector<std::string>>& members = rows[ids[t]];
        SCOPED_TRACE(ids[t]);
        EXPECT_STREQ(table.name(), members[0][1].c_str());
        EXPECT_STREQ(table.registry_name(), members[0][2].c_str());
        ASSERT_EQ(table.record_count(), members.size());
        Array<AttributeInfo> info;
        ASSERT_EQ(table.list_attributes(info, false), members.size());
        for (u32 i = 0; i < members.size(); ++i) {
            const std::vector<std::string>& f = members[i];
            const AttributeRecord& r = table.record(i);
            SCOPED_TRACE(f[3]);
            EXPECT_STREQ(info[i].name, f[3].c_str());
            EXPECT_EQ(info[i].kind, u32(std::stoul(f[4])));
            EXPECT_EQ(r.type_name ? r.type_name : "-", f[5]);
            EXPECT_EQ(default_text(r), f[6]);
            EXPECT_STREQ(info[i].semantics, f[7].c_str());
            EXPECT_STREQ(info[i].comment, f[8].c_str());
            EXPECT_STREQ(info[i].options, f[9].c_str());
            const AttributeTable* nested = r.kind == attrStruct        ? r.structure->table()
                                           : r.kind == attrStructArray ? r.array->table()
                                                                       : nullptr;
            EXPECT_EQ(nested ? nested->name() : "-", f[10]);
            EXPECT_EQ(r.kind == attrStructArray ? std::to_string(r.array->capacity()) : "-", f[11]);
        }
    }

    // The world lists them right after the visual descriptor; its registration keeps the first factory of a name,
    // so "time_range" makes the interrupt's window.
    u32 count = 0;
    const AttributeTable* const* list = game3d::record_class_tables(count);
    const std::vector<const AttributeTable*> listed(list, list + count);
    const auto at = std::find(listed.begin(), listed.end(), tables[0]);
    ASSERT_NE(at, listed.end());
    ASSERT_NE(at, listed.begin());
    EXPECT_EQ(*(at - 1), &game3d::VisualRepresentation::DynamicShadow::attribute_table());
    EXPECT_EQ(std::vector<const AttributeTable*>(at, at + std::min<size_t>(tables.size(), listed.end() - at)), tables);
    game3d::register_record_classes();
    EXPECT_EQ(Serializable::find_class("game3d.Character.Action"), &create_reflected_object<A>);
    EXPECT_EQ(Serializable::find_class("time_range"), &create_reflected_object<A::Window>);
    // No earlier table of the list shares the other names.
    for (const AttributeTable* table : tables) {
        if (table != &A::TimeRange::attribute_table()) {
            EXPECT_EQ(Serializable::find_class(table->registry_name()), table->factory()) << table->registry_name();
        }
    }
}

TEST_F(ActionRecordTest, FactoriesMakeZeroFilledRecordsWithDefaultTypesThatTheTableDefaultsFill) {
    Serializable* s = Serializable::create_object("game3d.Character.Action");
    ASSERT_NE(s, nullptr);
    auto* a = static_cast<A*>(s->object());
    EXPECT_EQ(s->table(), &A::attribute_table());
    EXPECT_STREQ(a->type.type()->name, "Default");
    EXPECT_EQ(a->type.value(), 0u);
    EXPECT_STREQ(a->collision_phase.data()[7].source_part_tags.type()->name, "Default");
    EXPECT_STREQ(a->collision_phase.data()[7].target_event.type.type()->name, "Default");
    EXPECT_STREQ(a->motion.node.data()[15].rc_name.text(), "");
    EXPECT_EQ(a->name.hash(), 0u);
    EXPECT_FALSE(a->interrupt.is_enabled || a->collision_phase.data()[0].is_single_contact);
    EXPECT_EQ(a->motion.node.data()[3].parent_i, 0);
    s->set_defaults();
    EXPECT_STREQ(s->get_enum("type").name(), "Primary");
    EXPECT_TRUE(s->get_bool("interrupt.any_time"));
    Serializable::release(a);
    MemoryManager::free(a);

    // The name "time_range" makes the window; the phase's factory its own record.
    for (const auto& [name, table] : {std::pair{"time_range", &A::Window::attribute_table()},
                                      std::pair{"collision_phase", &A::CollisionPhase::attribute_table()},
                                      std::pair{"source_event", &A::SourceEvent::attribute_table()}}) {
        game3d::register_record_classes();
        Serializable* r = Serializable::create_object(name);
        ASSERT_NE(r, nullptr) << name;
        EXPECT_EQ(r->table(), table) << name;
        r->set_defaults();
        void* object = r->object();
        Serializable::release(object);
        MemoryManager::free(object);
    }
}

// ---- the reset ----

TEST_F(ActionRecordTest, AResetWritesEverySlotAndSavesAsTheDocumentedText) {
    Action a;
    A& r = *a.record;
    // Dirty slots behind the counts.
    r.motion.node.set_count(16);
    r.motion.node[15].parent_i = 7;
    r.motion.node[15].rc_name.assign("x");
    r.time_range.set_count(8);
    r.time_range[7].end = 5.0f;
    r.time_point.set_count(8);
    r.time_point[7].event_type.set_value(3);
    r.collision_phase.set_count(8);
    r.collision_phase[7].is_single_contact = false;
    r.collision_phase[7].prop.set_count(8);
    r.collision_phase[7].prop[7].value = 3.0f;
    A::reset(r);

    EXPECT_EQ(written(a.view()), ResetText);
    EXPECT_EQ(section("text reset"), ResetText);
    expect_record(a.view(), "reset", false, reference());
    for (u32 i = 0; i < A::MaxNodes; ++i) {
        const A::Node& n = r.motion.node.data()[i];
        EXPECT_TRUE(n.type.value() == A::nodeAnimation && n.index == 0 && n.parent_i == -1 && n.sync_i == -1 &&
                    n.rc_name.length() == 0)
            << "node " << i;
    }
    for (u32 i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        const A::TimeRange& range = r.time_range.data()[i];
        EXPECT_TRUE(empty(range.usage) && range.usage.hash() == StringUtil::hash("") && range.begin == 0.0f &&
                    range.end == 1.0f);
        const A::TimePoint& point = r.time_point.data()[i];
        EXPECT_STREQ(point.event_type.type()->name, A::EventTypeEnum);
        EXPECT_STREQ(point.event_type.name(), "None");
        EXPECT_TRUE(point.event_param == 0.0f && point.time == 0.0f && empty(point.event_name));
        const A::CollisionPhase& phase = r.collision_phase.data()[i];
        EXPECT_TRUE(phase.is_single_contact);
        EXPECT_STREQ(phase.target_part_tags.type()->name, "Character.CollisionTag");
        EXPECT_EQ(phase.source_part_tags.mask(), 0u);
        EXPECT_STREQ(phase.source_event.type.name(), "None");
        EXPECT_STREQ(phase.target_event.type.type()->name, A::EventTypeEnum);
        EXPECT_EQ(phase.prop.count(), 0u);
        for (u32 p = 0; p < 8; ++p)
            EXPECT_TRUE(phase.prop.data()[p].value == 0.0f && empty(phase.prop.data()[p].name)) << p;
    }
    EXPECT_EQ(r.motion.node.count() + r.time_range.count() + r.time_point.count() + r.collision_phase.count(), 0u);
    // A node slot behind the count is reached by an element accessor.
    std::unique_ptr<AttributeAccessor> motion(a.view().create_accessor("motion", 0));
    ASSERT_NE(motion, nullptr);
    std::unique_ptr<AttributeAccessor> node(motion->create_accessor("node", 9));
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->get_int("sync_i"), -1);

    // The table's defaults empty the arrays and leave the slots.
    r.motion.node.set_count(3);
    r.motion.node[2].parent_i = 9;
    a.view().set_defaults();
    EXPECT_EQ(r.motion.node.count(), 0u);
    EXPECT_EQ(r.motion.node.data()[2].parent_i, 9);
    EXPECT_EQ(written(a.view()), ResetText);
}

// ---- the documented files and blocks ----

TEST_F(ActionRecordTest, TheDocumentedActionMotionAndPhaseLoadToTheirValuesAndWriteTheirTexts) {
    {
        Action a;
        ASSERT_TRUE(a.view().load_file(file("kick.tc", KickFile).c_str()));
        const A& r = *a.record;
        EXPECT_STREQ(r.name.text(), "kick");
        char hash[16];
        std::snprintf(hash, sizeof(hash), "%08X", r.name.hash());
        EXPECT_EQ(hash, ref_hash("kick"));
        EXPECT_TRUE(r.is_attack);
        EXPECT_FALSE(r.is_continuous || r.hold_last_pose || r.is_locomotion);
        EXPECT_TRUE(r.interrupt.is_enabled);
        EXPECT_FALSE(r.interrupt.any_time);
        EXPECT_EQ(r.interrupt.time_range.begin, 0.6f);
        EXPECT_EQ(r.interrupt.time_range.end, 1.0f);
        ASSERT_EQ(r.time_point.count(), 2u);
        EXPECT_STREQ(r.time_point[0].event_type.name(), "SpawnEffect");
        EXPECT_EQ(r.time_point[0].time, 0.3f);
        EXPECT_STREQ(r.time_point[1].event_type.name(), "GameEvent");
        EXPECT_EQ(r.time_point[1].time, 0.5f);
        EXPECT_EQ(r.time_range.count() + r.collision_phase.count() + r.motion.node.count(), 0u);
        EXPECT_EQ(a.view().get_float("interrupt.time_range.end"), 1.0f);
        EXPECT_TRUE(complaints().empty()) << complaints().front();
    }
    {
        Action a;
        load(a, MotionBlock);
        const A::Motion& m = a->motion;
        EXPECT_EQ(m.type.value(), u32(A::motionPhysics));
        EXPECT_TRUE(m.blend_in.is_enabled);
        EXPECT_EQ(m.blend_in.time, 0.4f);
        EXPECT_TRUE(m.blend_in.damping_rise.is_enabled);
        EXPECT_EQ(m.blend_in.damping_rise.duration, 0.25f);
        EXPECT_EQ(m.blend_in.damping_rise.initial_k, 0.2f);
        EXPECT_EQ(m.blend_out.lin_damping, 0.8f);
        EXPECT_EQ(m.blend_out.lin_damping_k, 1.0f);
        EXPECT_EQ(m.blend_out.velocity_threshold, 0.05f);
        EXPECT_NE(written(a.view()).find(MotionWritten), std::string::npos) << written(a.view());
    }
    {
        Action a;
        load(a, StrikePhase);
        ASSERT_EQ(a->collision_phase.count(), 1u);
        const A::CollisionPhase& phase = a->collision_phase[0];
        EXPECT_TRUE(phase.is_single_contact);
        EXPECT_EQ(phase.source_part_tags.mask(), 0x1u);
        EXPECT_EQ(phase.target_part_tags.mask(), 0u);
        EXPECT_STREQ(phase.source_event.type.name(), "None");
        EXPECT_TRUE(empty(phase.source_event.name));
        EXPECT_EQ(phase.target_event.name.hash(), StringUtil::hash("hit"));
        ASSERT_EQ(phase.prop.count(), 1u);
        EXPECT_EQ(phase.prop[0].value, 10.0f);
        EXPECT_EQ(a.view().get_float("collision_phase[0].prop[0].value"), 10.0f);
        const std::string text = written(a.view());
        ASSERT_GE(text.size(), std::strlen(StrikeWritten));
        EXPECT_EQ(text.substr(text.size() - std::strlen(StrikeWritten)), StrikeWritten) << text;
    }
    {
        Action a;
        load(a, "time_range { } time_point { }");
        const std::string text = written(a.view());
        ASSERT_GE(text.size(), std::strlen(DefaultRangeAndPoint));
        EXPECT_EQ(text.substr(text.size() - std::strlen(DefaultRangeAndPoint)), DefaultRangeAndPoint) << text;
    }
}

TEST_F(ActionRecordTest, TheDumpHeadsEveryArrayWithItsCountAndEachElementWithItsIndex) {
    Action a;
    load(a, std::string(StrikePhase) + " collision_phase { usage = \"block\" is_single_contact = no "
                                       "target_part_tags = \"left,head\" prop { name = \"push\" value = 0.5 } }");
    log.clear();
    a.view().print();
    std::vector<std::string> printed, expected;
    std::istringstream out(log.raw_text()), in(section("print two-phases"));
    for (std::string line; std::getline(out, line);)
        printed.push_back(line);
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    EXPECT_EQ(printed, expected);
}

// ---- arrays ----

TEST_F(ActionRecordTest, ArraysKeepTheirCapacityAndTakeExactlyTheBlocksOfALoad) {
    struct Case {
        const char* what;
        std::string first, second; // loaded in turn into one reset action
        std::function<void(const A&)> check;
    };
    const Case cases[] = {
        {"20 nodes", "motion { " + repeated("node { index = # }", 20) + "}", "",
         [](const A& r) {
             ASSERT_EQ(r.motion.node.count(), 16u);
             EXPECT_EQ(r.motion.node[15].index, 15);
             EXPECT_EQ(r.motion.node[15].parent_i, -1);
         }},
        {"9 time points", repeated("time_point { time = # }", 9), "",
         [](const A& r) {
             ASSERT_EQ(r.time_point.count(), 8u);
             EXPECT_EQ(r.time_point[7].time, 7.0f);
         }},
        {"10 phases", repeated("collision_phase { usage = \"p#\" }", 10), "",
         [](const A& r) {
             ASSERT_EQ(r.collision_phase.count(), 8u);
             EXPECT_STREQ(r.collision_phase[7].usage.text(), "p7");
         }},
        {"9 props", "collision_phase { " + repeated("prop { value = # }", 9) + "}", "",
         [](const A& r) {
             ASSERT_EQ(r.collision_phase.count(), 1u);
             ASSERT_EQ(r.collision_phase[0].prop.count(), 8u);
             EXPECT_EQ(r.collision_phase[0].prop[7].value, 7.0f);
         }},
        {"10 ranges", repeated("time_range { begin = # }", 10), "",
         [](const A& r) {
             ASSERT_EQ(r.time_range.count(), 8u);
             EXPECT_EQ(r.time_range[7].begin, 7.0f);
         }},
        {"two ranges after five", repeated("time_range { usage = \"r#\" end = # }", 5),
         repeated("time_range { begin = 0.5 }", 2),
         [](const A& r) {
             ASSERT_EQ(r.time_range.count(), 2u);
             EXPECT_EQ(r.time_range[1].end, 1.0f) << "each loaded element starts at the defaults";
             EXPECT_TRUE(empty(r.time_range[1].usage));
             for (u32 i = 2; i < 5; ++i)
                 EXPECT_STREQ(r.time_range.data()[i].usage.text(), ("r" + std::to_string(i)).c_str());
         }},
        {"two nodes after five", "motion { " + repeated("node { index = # }", 5) + "}",
         "motion { node { rc_name = \"a\" } node { rc_name = \"b\" } }",
         [](const A& r) {
             ASSERT_EQ(r.motion.node.count(), 2u);
             EXPECT_EQ(r.motion.node[1].index, 0);
             EXPECT_EQ(r.motion.node.data()[4].index, 4);
         }},
        {"a range with only its usage, a point with only its type",
         "time_range { usage = \"u\" } time_point { event_type = SetTag }", "",
         [](const A& r) {
             ASSERT_EQ(r.time_range.count(), 1u);
             EXPECT_EQ(r.time_range[0].begin, 0.0f);
             EXPECT_EQ(r.time_range[0].end, 1.0f);
             ASSERT_EQ(r.time_point.count(), 1u);
             EXPECT_EQ(r.time_point[0].event_type.value(), u32(A::eventSetTag));
             EXPECT_TRUE(empty(r.time_point[0].event_name) && r.time_point[0].time == 0.0f);
         }},
        {"a block without an array's blocks empties it, one without motion keeps the nodes",
         repeated("time_point { time = # }", 3) + "motion { node { } }", "is_attack = yes",
         [](const A& r) {
             EXPECT_EQ(r.time_point.count(), 0u);
             EXPECT_EQ(r.motion.node.count(), 1u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Action a;
        load(a, c.first);
        if (!c.second.empty())
            load(a, c.second);
        c.check(*a.record);
        EXPECT_TRUE(complaints().empty()) << complaints().front();
    }

    // Element edits keep what a slot holds.
    Action a;
    Serializable& s = a.view();
    EXPECT_TRUE(s.insert_element("time_range", 0));
    ASSERT_EQ(a->time_range.count(), 1u);
    EXPECT_EQ(a->time_range[0].end, 1.0f);
    for (u32 i = 1; i < 8; ++i)
        EXPECT_TRUE(s.insert_element("time_range", i));
    EXPECT_FALSE(s.insert_element("time_range", 8)) << "full";
    EXPECT_EQ(a->time_range.count(), 8u);
    load(a, "collision_phase { usage = \"a\" } collision_phase { usage = \"b\" } collision_phase { usage = \"c\" }");
    EXPECT_FALSE(s.insert_element("collision_phase", 4));
    EXPECT_TRUE(s.remove_element("collision_phase", 0));
    ASSERT_EQ(a->collision_phase.count(), 2u);
    EXPECT_STREQ(a->collision_phase[0].usage.text(), "b");
    EXPECT_STREQ(a->collision_phase[1].usage.text(), "c");
    std::unique_ptr<AttributeAccessor> motion(s.create_accessor("motion", 0));
    ASSERT_NE(motion, nullptr);
    load(a, "motion { node { index = 1 } node { index = 2 } }");
    EXPECT_FALSE(motion->insert_element("node", 3));
    EXPECT_TRUE(motion->insert_element("node", 2));
    ASSERT_EQ(a->motion.node.count(), 3u);
    EXPECT_EQ(a->motion.node[2].parent_i, -1) << "the slot's reset contents";
}

// ---- events and tags ----

TEST_F(ActionRecordTest, UnknownEventItemsKeepNoneUnknownTagsAreSkippedAndMasksWriteInSlotOrder) {
    Action a;
    load(a, "collision_phase { source_part_tags = \"hand,tail\" target_part_tags = \"right;attack|hand,left\" "
            "target_event { type = Kaboom name = \"x\" } } time_point { event_type = Whoosh }");
    ASSERT_EQ(a->collision_phase.count(), 1u);
    const A::CollisionPhase& phase = a->collision_phase[0];
    EXPECT_STREQ(phase.target_event.type.name(), "None");
    EXPECT_STREQ(a->time_point[0].event_type.name(), "None");
    // Table order: the time points before the phases.
    EXPECT_EQ(
        complaints(),
        (std::vector<std::string>{
            "error|Enum|unknown item \"Whoosh\" of \"game3d.Character.Action.EventType\", ignoring assignment\n",
            "error|Enum|unknown item \"Kaboom\" of \"game3d.Character.Action.EventType\", ignoring assignment\n"}));
    EXPECT_EQ(phase.source_part_tags.mask(), 0x1u);
    std::istringstream ref(section("tag-text"));
    std::string tag_text, mask;
    std::getline(ref, tag_text);
    std::getline(ref, mask);
    EXPECT_EQ(phase.target_part_tags.mask(), u32(std::stoul(mask, nullptr, 16)));
    const std::string line = "        target_part_tags:s = \"" + tag_text + "\"\n";
    EXPECT_NE(written(a.view()).find(line), std::string::npos) << line;
}

// ---- paths through the view ----

TEST_F(ActionRecordTest, PathsNameWholeKeysElementsAndNestedRecordsAndBoundPathsRefuseSetters) {
    Action a;
    load(a, "is_attack = yes time_range { begin = 0.1 } time_range { begin = 0.2 } time_range { begin = 0.3 } "
            "motion { type = Physics } physics { impulse = 3 } "
            "collision_phase { } collision_phase { } collision_phase { prop { value = 4 } }");
    Serializable& s = a.view();
    EXPECT_EQ(Serializable::get_or_create(a.record.get(), &A::attribute_table()), &s) << "one view per record";
    AttributePath nine;
    split_attribute_path(nine, "a.b.c.d.e.f.g.h.i");
    EXPECT_EQ(nine.count, 8u);
    EXPECT_STREQ(nine.parts[7], "h");

    struct Case {
        const char* what;
        std::function<bool()> holds;
    };
    const Case cases[] = {
        {"is[0] names nothing", [&] { return !s.get_bool("is[0]") && !s.has_bool("is[0]"); }},
        {"is_attack[0] reads is_attack", [&] { return s.get_bool("is_attack[0]"); }},
        {"time_range.begin is element 0", [&] { return s.get_float("time_range.begin") == 0.1f; }},
        {"time_range[2].begin", [&] { return s.get_float("time_range[2].begin") == 0.3f; }},
        {"interrupt.time_range.end is the window", [&] { return s.get_float("interrupt.time_range.end") == 1.0f; }},
        {"collision_phase[2].prop[0].value", [&] { return s.get_float("collision_phase[2].prop[0].value") == 4.0f; }},
        {"physics.impulse", [&] { return s.get_float("physics.impulse") == 3.0f; }},
        {"a name read through no member is <dummy>",
         [&] { return std::strcmp(s.get_name("motion.name").text(), "<dummy>") == 0; }},
        {"counts and capacities",
         [&] {
             return s.element_count("motion") == 1 && s.element_count("name") == 0 &&
                    s.element_capacity("time_point") == 8 && s.element_count("collision_phase") == 3;
         }},
        {"clear_array of time_range[5] empties time_range",
         [&] { return s.clear_array("time_range[5]") && a->time_range.count() == 0; }},
        // The core's one-part reset answers false (its documented result) also when it reset members.
        {"reset_to_default of motion",
         [&] {
             s.reset_to_default("motion");
             return a->motion.type.value() == A::motionNone && a->motion.blend_in.time == 0.25f;
         }},
        {"reset_to_default of collision_phase empties it",
         [&] {
             s.reset_to_default("collision_phase");
             return a->collision_phase.count() == 0;
         }},
        {"a bound bool is kept and bound",
         [&] { return s.bind("is_attack", "false") && a->is_attack && s.is_bound("is_attack"); }},
        {"a bound float refuses set_float until unbound",
         [&] {
             const bool bound = s.bind("physics.up_force", "2") && a->physics.up_force == 2.0f;
             const bool refused = !s.set_float("physics.up_force", 5.0f) && a->physics.up_force == 2.0f;
             return bound && refused && s.unbind("physics.up_force") && s.set_float("physics.up_force", 5.0f) &&
                    a->physics.up_force == 5.0f;
         }},
        {"unbinding a path never bound", [&] { return s.unbind("never.bound"); }},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(c.holds()) << c.what;
}

// ---- the stored action and its re-load ----

TEST_F(ActionRecordTest, AStoredActionKeepsItsViewAndReloadsInPlaceOnTheFileClock) {
    test::FakePackage package;
    const char* path = "config/action/t_cfg_reload.tc";
    package.put(path,
                "cfg_CharacterAction { name = \"t_cfg_reload\" is_attack = yes "
                "time_range { usage = \"a\" } time_range { usage = \"b\" } time_range { usage = \"c\" } "
                "time_point { time = 0.2 } time_point { time = 0.4 } }",
                100);
    log.clear();
    ASSERT_TRUE(CharacterActions::load_file(path));
    const std::string registered = "Primary-action \"t_cfg_reload\" [" + ref_hash("t_cfg_reload") + "] registered\n";
    EXPECT_NE(std::find(log.lines().begin(), log.lines().end(), "note|game3d.Character|" + registered),
              log.lines().end())
        << registered;
    const A* stored = CharacterActions::find("t_cfg_reload");
    ASSERT_NE(stored, nullptr);
    Serializable* view = Serializable::find(stored);
    ASSERT_NE(view, nullptr);
    const u32 views = Serializable::interface_count();
    ASSERT_TRUE(CharacterActions::load_file(path));
    EXPECT_EQ(Serializable::find(stored), view) << "kept";
    EXPECT_EQ(Serializable::interface_count(), views);
    EXPECT_EQ(stored->time_point.count(), 2u);

    // Renamed, without its time points and its is_attack line, with one range and a new flag.
    package.put(path,
                "cfg_CharacterAction { name = \"t_cfg_renamed\" hold_last_pose = yes time_range { usage = \"z\" } }",
                200);
    Serializable::set_auto_reload(true);
    Serializable::reload_bound_files(2.0f);
    Serializable::set_auto_reload(false);
    EXPECT_EQ(stored->time_point.count(), 0u);
    ASSERT_EQ(stored->time_range.count(), 1u);
    EXPECT_STREQ(stored->time_range[0].usage.text(), "z");
    EXPECT_FALSE(stored->is_attack) << "a removed line goes back to its default";
    EXPECT_TRUE(stored->hold_last_pose);
    EXPECT_STREQ(stored->name.text(), "t_cfg_renamed");
    EXPECT_EQ(CharacterActions::find("t_cfg_reload"), stored) << "the old key";
    EXPECT_EQ(CharacterActions::find("t_cfg_renamed"), nullptr);
    EXPECT_EQ(Serializable::find(stored), view);
    Serializable::unbind_file(view);
}

// ---- random action files ----

TEST_F(ActionRecordTest, RandomActionFilesLoadFromTcAndTcbWriteTheReferenceTextAndReadItBack) {
    const prototype_test::Reference& ref = reference();
    u32 actions = 0;
    for (const auto& [name, input] : ref.inputs) {
        ++actions;
        SCOPED_TRACE(name);
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(binary ? "tcb" : "tc");
            std::unique_ptr<DataTree> source = test::parse(input);
            const std::string path = binary ? tcb_file("in.tcb", *source) : file("in.tc", input);
            DataTree tree;
            ASSERT_TRUE(DataUtility::parse_file(path.c_str(), &tree));
            Action a;
            log.clear();
            ASSERT_TRUE(a.view().load(tree.get_node("/cfg_CharacterAction")));
            EXPECT_TRUE(complaints().empty()) << complaints().front();
            expect_record(a.view(), name, false, ref);
            Action b;
            if (binary) {
                DataTree saved;
                saved.create_root();
                const i32 node = saved.add_node(u32(saved.root()), A::ClassName);
                ASSERT_GE(node, 0);
                ASSERT_TRUE(a.view().save(saved.node(u32(node)), &saved));
                ASSERT_TRUE(b.view().load_file(tcb_file("saved.tcb", saved).c_str()));
            } else {
                const std::string text = written(a.view());
                EXPECT_EQ(text, ref.texts.at(name));
                ASSERT_TRUE(b.view().load_file(file("saved.tc", text).c_str()));
                EXPECT_EQ(written(b.view()), text);
            }
            expect_record(b.view(), name, true, ref);
        }
    }
    EXPECT_EQ(actions, 60u);
}

// ---- the program's action files ----

TEST_F(ActionRecordTest, EveryActionFileOfTheProgramsDataLoadsWithNoUnknownKey) {
    u32 files = 0;
    for (const auto& item :
         std::filesystem::directory_iterator(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/action")) {
        if (item.path().extension() != ".tc")
            continue;
        ++files;
        SCOPED_TRACE(item.path().string());
        DataTree tree;
        ASSERT_TRUE(DataUtility::parse_file(item.path().c_str(), &tree));
        const DataTree::Node* node = tree.get_node("/cfg_CharacterAction");
        ASSERT_NE(node, nullptr);
        prototype_test::expect_known_keys(node, {&A::attribute_table()}, {}, item.path().filename().string());
        Action a;
        log.clear();
        ASSERT_TRUE(a.view().load(node));
        EXPECT_TRUE(complaints().empty()) << complaints().front();
        EXPECT_EQ(a->name.text(), item.path().stem().string());
        EXPECT_LE(std::strlen(a->name.text()), 27u);
    }
    EXPECT_GE(files, 5u);
}

} // namespace action_record_test
