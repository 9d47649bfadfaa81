// The effect and weapon prototypes without a world: their thirteen tables against weapon_ref.py's in registration
// order, the resets and a constructed weapon, the effect's cuts, the weapon's load cases, paths through its two views,
// the inaccuracy lists' element operations, save and dump, the reference texts, the random records from .tc and TCB3,
// the data folder's blaster and effect files, and the stores' release of the views they made.
#include "Engine/Game3D/Actor/g_WeaponPrototype.h"
#include "Core/app/ValueAnimation.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_RecordClasses.h"
#include "Engine/Visual/v_MaterialEnums.h"

#include "DerivedPrototypeSupport.h"

#include <filesystem>
#include <functional>

namespace {

using game3d::Effect;
using game3d::WeaponPrototype;
using WP = WeaponPrototype;

// weapon_ref.py's sections in derived_prototype_ref.py's forms.
const prototype_test::Reference& weapon_reference() {
    static const prototype_test::Reference ref = prototype_test::read_reference(TARVOS_WEAPON_REF_SCRIPT);
    return ref;
}

// weapon_ref.py's other sections: the tables and the dumps.
const std::map<std::string, std::string>& weapon_sections() {
    static const std::map<std::string, std::string> sections = world_test::script_sections(TARVOS_WEAPON_REF_SCRIPT);
    return sections;
}

const std::string& weapon_section(const std::string& name) {
    const auto it = weapon_sections().find(name);
    EXPECT_NE(it, weapon_sections().end()) << name;
    static const std::string none;
    return it != weapon_sections().end() ? it->second : none;
}

const std::string& weapon_text(const std::string& name) {
    const auto it = weapon_reference().texts.find(name);
    EXPECT_NE(it, weapon_reference().texts.end()) << name;
    static const std::string none;
    return it != weapon_reference().texts.end() ? it->second : none;
}

// The thirteen tables in registration order.
std::vector<const AttributeTable*> own_tables() {
    return {&Effect::Prototype::attribute_table(),
            &Effect::Prototype::Animation::attribute_table(),
            &WP::attribute_table(),
            &WP::Weapon::attribute_table(),
            &WP::Firing::attribute_table(),
            &WP::SingleMode::attribute_table(),
            &WP::BurstMode::attribute_table(),
            &WP::BurstInaccuracy::attribute_table(),
            &WP::BurstShot::attribute_table(),
            &WP::AutoMode::attribute_table(),
            &WP::AutoInaccuracy::attribute_table(),
            &WP::AutoShot::attribute_table(),
            &WP::ShotEffect::attribute_table()};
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
        std::snprintf(text, sizeof(text), "%.1f", f64(value));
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

class WeaponPrototypeTest : public prototype_test::PrototypeRecordTest {
protected:
    void SetUp() override {
        PrototypeRecordTest::SetUp();
        // The visual descriptor's enumerations, for the effect's representation, as the application registers them.
        game3d::VisualRepresentation::register_enums();
        MaterialEnums::register_enums();
        ValueAnimation::register_types();
    }

    // A reset weapon loaded from the actor description's text.
    void load_weapon(WP& p, const std::string& text) {
        WP::reset(p);
        load_description(*p.view(), "actor { class = \"Weapon\" subclass = \"w\" " + text + " }");
    }
    // A reset effect loaded from the "effect" entry's text.
    void load_effect(Effect::Prototype& p, const std::string& text) {
        Effect::Prototype::reset(p);
        std::unique_ptr<DataTree> tree = test::parse("effect { " + text + " }");
        ASSERT_TRUE(p.view()->load(tree->get_node("/effect"))) << text;
    }
    // The log's raw lines since the last clear.
    std::vector<std::string> printed() {
        std::vector<std::string> out;
        std::istringstream in(log.raw_text());
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }
};

// ---- tables, resets, construction ----

TEST_F(WeaponPrototypeTest, TheThirteenTablesAreTheReferenceTablesAndRegisterInOrderAtTheEndOfTheWorldsList) {
    const std::vector<const AttributeTable*> tables = own_tables();
    std::vector<std::string> ids;
    std::map<std::string, std::vector<std::vector<std::string>>> rows;
    std::istringstream in(weapon_section("tables"));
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

    // The world lists them last, in this order; its registration keeps the first factory of a name.
    u32 count = 0;
    const AttributeTable* const* list = game3d::record_class_tables(count);
    ASSERT_GE(count, tables.size());
    EXPECT_EQ(std::vector<const AttributeTable*>(list + count - tables.size(), list + count), tables);
    game3d::register_record_classes();
    const std::pair<const char*, AttributeTable::Factory> classes[] = {
        {"game3d.Effect.Prototype", &create_reflected_object<Effect::Prototype>},
        {"game3d.ItemWeapon.Prototype", &game3d::create_derived_prototype<WP>},
        {"weapon", &create_reflected_object<WP::Weapon>},
        {"burst_mode", &create_reflected_object<WP::BurstMode>},
        {"inaccuracy", &create_reflected_object<WP::BurstInaccuracy>},
        {"shot", &create_reflected_object<WP::BurstShot>},
        {"representation_animation", &create_reflected_object<game3d::BasePrototype::RepresentationAnimation>},
    };
    for (const auto& [name, factory] : classes)
        EXPECT_EQ(Serializable::find_class(name), factory) << name;
}

TEST_F(WeaponPrototypeTest, ResetsHoldTheReferenceValuesAndAConstructedWeaponIsEmpty) {
    const prototype_test::Reference& ref = weapon_reference();
    Effect::Prototype effect;
    Effect::Prototype::reset(effect);
    expect_record(*effect.view(), "effect-reset", false, ref);
    EXPECT_EQ(written(*effect.view()), weapon_text("effect-reset"));

    WP p;
    WP::reset(p);
    expect_record(*p.view(), "weapon-reset", false, ref);
    EXPECT_EQ(written(*p.view()), weapon_text("weapon-reset"));
    for (u32 i = 0; i < WP::MaxShots; ++i)
        for (const WP::Shot* shot :
             {static_cast<const WP::Shot*>(&p.weapon.firing.burst_mode.inaccuracy.shot.data()[i]),
              static_cast<const WP::Shot*>(&p.weapon.firing.auto_mode.inaccuracy.shot.data()[i])})
            EXPECT_TRUE(shot->value == 0.0f && shot->deviation == 0.0f) << i;
    Array<AttributeInfo> info;
    const u32 n = p.view()->list_attributes(info);
    EXPECT_EQ(n, game3d::BasePrototype::attribute_table().record_count() + 1);
    EXPECT_STREQ(info[n - 1].name, "weapon");
    EXPECT_STREQ(info[0].name, "subclass");

    // Slots a reset leaves behind the counts are zeroed by the next reset.
    p.weapon.firing.auto_mode.inaccuracy.shot.set_count(4);
    p.weapon.firing.auto_mode.inaccuracy.shot[3].deviation = 7.0f;
    WP::reset(p);
    EXPECT_EQ(p.weapon.firing.auto_mode.inaccuracy.shot.count(), 0u);
    EXPECT_EQ(p.weapon.firing.auto_mode.inaccuracy.shot.data()[3].deviation, 0.0f);

    WP constructed;
    const WP::Weapon& w = constructed.weapon;
    EXPECT_STREQ(w.missile_cls.text(), "");
    EXPECT_STREQ(w.missile_subcls.text(), "");
    EXPECT_STREQ(w.shot.effect.text(), "");
    EXPECT_FALSE(w.firing.fire_straight_forward || w.firing.single_mode.available || w.firing.burst_mode.available ||
                 w.firing.auto_mode.available);
    EXPECT_EQ(w.firing.burst_mode.count, 0);
    EXPECT_EQ(w.firing.single_mode.min_interval, 0.0f);
    EXPECT_EQ(w.firing.burst_mode.inaccuracy.shot.count(), 0u);
    EXPECT_EQ(w.firing.auto_mode.inaccuracy.shot.count(), 0u);
    for (u32 i = 0; i < WP::MaxShots; ++i)
        EXPECT_EQ(w.firing.burst_mode.inaccuracy.shot.data()[i].value, 0.0f);
}

// ---- the effect ----

TEST_F(WeaponPrototypeTest, AnEffectWithOnlyItsNameKeepsTheResetAndLongTextsAreCut) {
    Effect::Prototype p;
    load_effect(p, "class_name = \"flash\"");
    Effect::Prototype reset;
    Effect::Prototype::reset(reset);
    reset.class_name.assign("flash");
    EXPECT_EQ(written(*p.view()), written(*reset.view()));
    EXPECT_EQ(p.life_time, 0.0f) << "the registry, not the record, stands in 8 hours";

    const std::string name(70, 'n'), animation(300, 'r');
    load_effect(p, "class_name = \"" + name + "\" representation_animation { enabled = true rc_name = \"" + animation +
                       "\" }");
    EXPECT_EQ(std::string(p.class_name.text()), name.substr(0, 59));
    EXPECT_EQ(std::string(p.representation_animation.rc_name.text()), animation.substr(0, 251));
    EXPECT_TRUE(p.representation_animation.enabled);
    EXPECT_EQ(p.representation.part.count(), 0u);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

TEST_F(WeaponPrototypeTest, RandomEffectsLoadFromTcAndTcbWriteTheReferenceTextAndReadItBack) {
    const prototype_test::Reference& ref = weapon_reference();
    u32 effects = 0;
    for (const auto& [name, input] : ref.inputs) {
        if (name.rfind("effect-", 0) != 0)
            continue;
        ++effects;
        SCOPED_TRACE(name);
        for (const bool binary : {false, true}) {
            SCOPED_TRACE(binary ? "tcb" : "tc");
            std::unique_ptr<DataTree> source = test::parse(input);
            const std::string path = binary ? tcb_file("in.tcb", *source) : file("in.tc", input);
            DataTree tree;
            ASSERT_TRUE(DataUtility::parse_file(path.c_str(), &tree));
            Effect::Prototype p;
            Effect::Prototype::reset(p);
            log.clear();
            ASSERT_TRUE(p.view()->load(tree.get_node("/effect")));
            EXPECT_TRUE(complaints().empty()) << complaints().front();
            expect_record(*p.view(), name, false, ref);
            const std::string text = written(*p.view());
            EXPECT_EQ(text, weapon_text(name));
            Effect::Prototype q;
            Effect::Prototype::reset(q);
            ASSERT_TRUE(q.view()->load_file(file("saved.tc", text).c_str()));
            expect_record(*q.view(), name, true, ref);
        }
    }
    EXPECT_EQ(effects, 100u);
}

// ---- the weapon: loading ----

TEST_F(WeaponPrototypeTest, WeaponDescriptionsLoadOverTheReset) {
    struct Case {
        const char* what;
        std::string text;
        std::function<void(const WP&)> check;
    };
    const std::string six = "shot { value = 1 } shot { value = 2 } shot { value = 3 } shot { value = 4 } "
                            "shot { value = 5 } shot { value = 6 }";
    const std::string effect30(30, 'e');
    const Case cases[] = {
        {"base keys only", "pivot { x = 1 } default_behaviour = \"b\"",
         [](const WP& p) {
             EXPECT_EQ(p.pivot.x, 1.0f);
             const WP::Firing& f = p.weapon.firing;
             EXPECT_TRUE(f.single_mode.available);
             EXPECT_FALSE(f.burst_mode.available || f.auto_mode.available || f.fire_straight_forward);
             EXPECT_EQ(f.single_mode.min_interval, 0.1f);
             EXPECT_EQ(f.auto_mode.min_interval, 0.1f);
             EXPECT_EQ(f.burst_mode.count, 3);
             EXPECT_EQ(f.burst_mode.inaccuracy.shot.count() + f.auto_mode.inaccuracy.shot.count(), 0u);
             EXPECT_STREQ(p.weapon.missile_cls.text(), "");
             EXPECT_STREQ(p.weapon.shot.effect.text(), "");
         }},
        {"a burst with only available", "weapon { firing { burst_mode { available = true } } }",
         [](const WP& p) {
             EXPECT_TRUE(p.weapon.firing.burst_mode.available);
             EXPECT_EQ(p.weapon.firing.burst_mode.count, 3);
             EXPECT_EQ(p.weapon.firing.burst_mode.min_interval, 0.1f);
         }},
        {"six shots", "weapon { firing { auto_mode { inaccuracy { " + six + " } } } }",
         [](const WP& p) {
             const auto& shots = p.weapon.firing.auto_mode.inaccuracy.shot;
             ASSERT_EQ(shots.count(), 4u);
             for (u32 i = 0; i < 4; ++i)
                 EXPECT_EQ(shots[i].value, f32(i + 1));
             EXPECT_EQ(p.weapon.firing.burst_mode.inaccuracy.shot.count(), 0u);
         }},
        {"only value 0.5", "weapon { firing { burst_mode { inaccuracy { shot { value = 0.5 } } } } }",
         [](const WP& p) {
             const auto& shots = p.weapon.firing.burst_mode.inaccuracy.shot;
             ASSERT_EQ(shots.count(), 1u);
             EXPECT_EQ(shots[0].value, 0.5f);
             EXPECT_EQ(shots[0].deviation, 0.0f);
         }},
        {"a 30-character effect", "weapon { shot { effect = \"" + effect30 + "\" } missile_cls = \"Projectile\" }",
         [effect30](const WP& p) {
             EXPECT_EQ(std::string(p.weapon.shot.effect.text()), effect30.substr(0, 27));
             EXPECT_EQ(p.weapon.shot.effect.hash(), StringUtil::hash(effect30.c_str()));
             EXPECT_STREQ(p.weapon.missile_cls.text(), "Projectile");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WP p;
        log.clear();
        load_weapon(p, c.text);
        c.check(p);
        EXPECT_TRUE(complaints().empty()) << complaints().front();
    }

    // Without a reset in between: no "inaccuracy" block keeps the list, one without shots empties it.
    WP p;
    load_weapon(p, "weapon { firing { burst_mode { inaccuracy { shot { value = 1 } shot { value = 2 } } } } }");
    ASSERT_EQ(p.weapon.firing.burst_mode.inaccuracy.shot.count(), 2u);
    load_description(*p.view(), "actor { weapon { firing { burst_mode { count = 5 } } } }");
    EXPECT_EQ(p.weapon.firing.burst_mode.inaccuracy.shot.count(), 2u);
    EXPECT_EQ(p.weapon.firing.burst_mode.count, 5);
    load_description(*p.view(), "actor { weapon { firing { burst_mode { inaccuracy { } } } } }");
    EXPECT_EQ(p.weapon.firing.burst_mode.inaccuracy.shot.count(), 0u);
}

// ---- the weapon: its views ----

TEST_F(WeaponPrototypeTest, PathsThroughTheWeaponViewReachTheTreeAndTheBaseAndNothingElse) {
    WP p;
    load_weapon(p, "weapon { shot { effect = \"sparks\" } firing { burst_mode { inaccuracy { shot { value = 0.25 } } } "
                   "auto_mode { inaccuracy { shot { value = 0.75 } shot { value = 0.5 } } } } }");
    Serializable* s = p.view();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(Serializable::find(&p.weapon), s);
    EXPECT_NE(p.BasePrototype::view(), s) << "the base view is another interface, filed under the object";
    EXPECT_EQ(Serializable::find(&p), p.BasePrototype::view());

    EXPECT_STREQ(s->get_name("weapon.shot.effect").text(), "sparks");
    EXPECT_EQ(s->get_int("weapon.firing.burst_mode.count"), 3);
    EXPECT_TRUE(s->set_int("weapon.firing.burst_mode.count", 4));
    EXPECT_EQ(p.weapon.firing.burst_mode.count, 4);
    EXPECT_TRUE(s->has_float("pivot.x"));
    EXPECT_TRUE(s->set_float("pivot.x", 2.5f));
    EXPECT_EQ(p.pivot.x, 2.5f);
    EXPECT_EQ(s->get_float("weapon.firing.single_mode.min_interval"), 0.1f);

    // The automatic mode's paths reach its own list only.
    EXPECT_EQ(s->get_float("weapon.firing.auto_mode.inaccuracy.shot[1].value"), 0.5f);
    EXPECT_TRUE(s->set_float("weapon.firing.auto_mode.inaccuracy.shot[0].deviation", 0.125f));
    EXPECT_EQ(p.weapon.firing.auto_mode.inaccuracy.shot[0].deviation, 0.125f);
    EXPECT_EQ(p.weapon.firing.burst_mode.inaccuracy.shot[0].deviation, 0.0f);
    EXPECT_EQ(s->get_float("weapon.firing.burst_mode.inaccuracy.shot[0].value"), 0.25f);
    EXPECT_FALSE(s->has_float("weapon.firing.auto_mode.inaccuracy.shot[2].value")) << "past the count";
    EXPECT_EQ(count_at(*s, "weapon.firing.auto_mode.inaccuracy.shot"), 2u);

    // A path in neither table: no member, nothing changed.
    const std::vector<u8> before(reinterpret_cast<const u8*>(&p.weapon),
                                 reinterpret_cast<const u8*>(&p.weapon) + sizeof(p.weapon));
    for (const char* path :
         {"weapon.firing.nothing", "weapon.nothing", "nothing", "weapon.firing.burst_mode.count.x"}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(s->has_attribute(path));
        EXPECT_FALSE(s->has_float(path));
        EXPECT_FALSE(s->set_float(path, 9.0f));
        EXPECT_FALSE(s->set_int(path, 9));
        EXPECT_FALSE(s->set_bool(path, true));
    }
    EXPECT_EQ(std::memcmp(before.data(), &p.weapon, sizeof(p.weapon)), 0);
    EXPECT_EQ(p.pivot.x, 2.5f);

    // A file without the block "Prototype" loads nothing and says nothing.
    log.clear();
    EXPECT_FALSE(s->load_file(file("other.tc", "weapon { missile_cls = \"x\" }\n").c_str()));
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_STREQ(p.weapon.missile_cls.text(), "");
}

TEST_F(WeaponPrototypeTest, TheFactoryAnswersTheWeaponViewAndAnEndingPrototypeReleasesBothViews) {
    game3d::register_record_classes();
    const u32 before = Serializable::interface_count();
    Serializable* s = Serializable::create_object("game3d.ItemWeapon.Prototype");
    ASSERT_NE(s, nullptr);
    auto* p = static_cast<WP*>(static_cast<game3d::BasePrototype*>(s->object()));
    EXPECT_EQ(Serializable::find(&p->weapon), s);
    EXPECT_EQ(s->table(), &WP::attribute_table());
    EXPECT_EQ(s->base_table(), &game3d::BasePrototype::attribute_table());
    ASSERT_NE(p->BasePrototype::view(), nullptr);
    EXPECT_EQ(Serializable::interface_count(), before + 2);
    p->~WP();
    EXPECT_EQ(Serializable::interface_count(), before);
    MemoryManager::free(p);

    // The kind's store: each prototype in its own allocation, read again in place, its views released at the end.
    {
        game3d::WeaponPrototypes store("Weapon");
        std::unique_ptr<DataTree> tree = test::parse("actor { class = \"Weapon\" subclass = \"blaster\" weapon { "
                                                     "firing { burst_mode { count = 5 } } } }");
        ASSERT_TRUE(store.add("blaster", tree->get_node("/actor")));
        WP* stored = store.find("blaster");
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->weapon.firing.burst_mode.count, 5);
        ASSERT_NE(stored->view(), nullptr);
        std::unique_ptr<DataTree> again = test::parse("actor { class = \"Weapon\" subclass = \"blaster\" }");
        ASSERT_TRUE(store.add("blaster", again->get_node("/actor")));
        EXPECT_EQ(store.find("blaster"), stored);
        EXPECT_EQ(stored->weapon.firing.burst_mode.count, 3) << "read again from the reset";
        EXPECT_EQ(Serializable::interface_count(), before + 1);
    }
    EXPECT_EQ(Serializable::interface_count(), before);
}

TEST_F(WeaponPrototypeTest, TheEffectStoreReleasesTheViewOfAReplacedClass) {
    const std::string path = file("viewed.tc", "effect { class_name = \"viewed_flash\" life_time = 2 }\n");
    Effect::load_desc(path.c_str());
    const Effect::ClassRecord* record = Effect::find_class(StringUtil::hash("viewed_flash"));
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->prototype, nullptr);
    const u32 before = Serializable::interface_count();
    Serializable* view = record->prototype->view();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->get_float("life_time"), 2.0f);
    EXPECT_EQ(Serializable::interface_count(), before + 1);
    file("viewed.tc", "effect { class_name = \"viewed_flash\" life_time = 3 }\n");
    Effect::load_desc(path.c_str());
    EXPECT_EQ(Serializable::interface_count(), before) << "the replaced prototype's view went with it";
    EXPECT_EQ(Effect::find_class(StringUtil::hash("viewed_flash"))->prototype->life_time, 3.0f);
}

// ---- the weapon: the inaccuracy lists ----

TEST_F(WeaponPrototypeTest, InaccuracyListsRefuseInsertsPastTheirCountOrCapacityAndSaveAndDumpTheirShots) {
    WP p;
    load_weapon(p, "weapon { firing { burst_mode { inaccuracy { shot { value = 1 } shot { value = 2 } shot { value = "
                   "3 } shot { value = 4 } } } } }");
    std::unique_ptr<AttributeAccessor> weapon(p.view()->create_accessor("weapon", 0));
    ASSERT_NE(weapon, nullptr);
    std::unique_ptr<AttributeAccessor> firing(weapon->create_accessor("firing", 0));
    ASSERT_NE(firing, nullptr);
    std::unique_ptr<AttributeAccessor> burst(firing->create_accessor("burst_mode", 0));
    ASSERT_NE(burst, nullptr);
    std::unique_ptr<AttributeAccessor> inaccuracy(burst->create_accessor("inaccuracy", 0));
    ASSERT_NE(inaccuracy, nullptr);
    auto& shots = p.weapon.firing.burst_mode.inaccuracy.shot;
    EXPECT_EQ(inaccuracy->element_capacity("shot"), 4u);

    EXPECT_FALSE(inaccuracy->insert_element("shot", 4)) << "4 of 4";
    EXPECT_EQ(shots.count(), 4u);
    shots.set_count(2);
    EXPECT_FALSE(inaccuracy->insert_element("shot", 3)) << "3 of 2";
    EXPECT_FALSE(inaccuracy->remove_element("shot", 2)) << "2 of 2";
    EXPECT_EQ(shots.count(), 2u);
    shots.set_count(3);
    EXPECT_TRUE(inaccuracy->remove_element("shot", 0));
    ASSERT_EQ(shots.count(), 2u);
    EXPECT_EQ(shots[0].value, 2.0f);
    EXPECT_EQ(shots[1].value, 3.0f);

    // A burst mode of two shots saves one "inaccuracy" node of two "shot" nodes and loads back equal.
    WP::BurstMode mode;
    Serializable* s = Serializable::get_or_create(&mode, &WP::BurstMode::attribute_table());
    ASSERT_NE(s, nullptr);
    s->set_defaults();
    mode.inaccuracy.shot.set_count(2);
    mode.inaccuracy.shot[0] = {{0.2f, 0.0f}};
    mode.inaccuracy.shot[1] = {{1.0f, 0.2f}};
    DataTree tree;
    tree.create_root();
    const i32 node = tree.add_node(u32(tree.root()), "burst_mode");
    ASSERT_GE(node, 0);
    ASSERT_TRUE(s->save(tree.node(u32(node)), &tree));
    const DataTree::Node* saved = tree.node(u32(node));
    ASSERT_EQ(saved->children().count(), 1u);
    const DataTree::Node* inaccuracy_node = saved->find_child("inaccuracy");
    ASSERT_NE(inaccuracy_node, nullptr);
    ASSERT_EQ(inaccuracy_node->children().count(), 2u);
    for (const DataTree::Node* child : inaccuracy_node->children())
        EXPECT_STREQ(child->name(), "shot");
    WP::BurstMode back;
    Serializable* t = Serializable::get_or_create(&back, &WP::BurstMode::attribute_table());
    ASSERT_NE(t, nullptr);
    t->set_defaults();
    ASSERT_TRUE(t->load(saved));
    ASSERT_EQ(back.inaccuracy.shot.count(), 2u);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(back.inaccuracy.shot[i].value, mode.inaccuracy.shot[i].value);
        EXPECT_EQ(back.inaccuracy.shot[i].deviation, mode.inaccuracy.shot[i].deviation);
    }

    // The dump: the list with its count, each element with its index.
    log.clear();
    s->print();
    std::vector<std::string> expected;
    std::istringstream in(weapon_section("print burst-two"));
    for (std::string line; std::getline(in, line);)
        expected.push_back(line);
    EXPECT_EQ(printed(), expected);
    Serializable::release(&mode);
    Serializable::release(&back);
}

// ---- texts and content ----

TEST_F(WeaponPrototypeTest, RandomWeaponsLoadFromTcAndTcbAndSurviveSaveParseAndLoad) {
    expect_random_descriptions<WP>("weapon", weapon_reference());
}

TEST_F(WeaponPrototypeTest, TheDataFoldersBlasterAndEffectsLoadWithKnownKeysOnly) {
    const std::string blaster = std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/weapons/blaster.tc";
    EXPECT_EQ(read(blaster), weapon_reference().inputs.at("blaster")) << "the reference reads the same file";
    std::unique_ptr<DataTree> tree = test::parse(read(blaster));
    const DataTree::Node* actor = tree->get_node("/actor");
    ASSERT_NE(actor, nullptr);
    prototype_test::expect_known_keys(actor, {&game3d::BasePrototype::attribute_table(), &WP::attribute_table()},
                                      {"class"}, "blaster");
    WP p;
    WP::reset(p);
    log.clear();
    ASSERT_TRUE(p.view()->load(actor));
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    expect_record(*p.view(), "blaster", false, weapon_reference());
    EXPECT_EQ(written(*p.view()), weapon_text("blaster"));

    u32 effects = 0;
    for (const auto& item :
         std::filesystem::directory_iterator(std::string(TARVOS_PROGRAM_DATA_DIR) + "/config/effects")) {
        if (item.path().extension() != ".tc")
            continue;
        std::unique_ptr<DataTree> effect_tree = test::parse(read(item.path().string()));
        for (const DataTree::Node* node : effect_tree->node(u32(effect_tree->root()))->children()) {
            ASSERT_STREQ(node->name(), "effect");
            ++effects;
            prototype_test::expect_known_keys(node, {&Effect::Prototype::attribute_table()}, {}, item.path().string());
            Effect::Prototype e;
            Effect::Prototype::reset(e);
            EXPECT_TRUE(e.view()->load(node));
            EXPECT_STRNE(e.class_name.text(), "");
        }
    }
    EXPECT_GE(effects, 2u);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

} // namespace
