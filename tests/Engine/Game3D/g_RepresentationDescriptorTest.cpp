// The physical and visual representation descriptors as reflected records on the world harness: their schemas and
// default content against descriptor_ref.py (the documented tables and text rules in Python), their .tc texts byte
// for byte, round trips through text and through the tools' TCB3 writer, the load cases, paths and accessors, the
// world's registration list, and every descriptor block of the program's data.
#include "Core/app/ValueAnimation.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_RecordClasses.h"
#include "Engine/Visual/v_MaterialEnums.h"
#include "tools/tcb_writer.h"

#include "ConfigTestSupport.h"
#include "WorldHarness.h"
#include "WorldRefSupport.h"

#include <filesystem>
#include <sstream>
#include <strings.h>

namespace {

using game3d::PhysicalRepresentation;
using game3d::VisualRepresentation;
using PD = PhysicalRepresentation::Descriptor;
using VD = VisualRepresentation::Descriptor;

// One member row of the reference schema.
struct SchemaRow {
    std::string family, record, member;
    u32 kind;
    std::string type, def, semantics, comment, options, nested, capacity;
};

struct Reference {
    std::vector<SchemaRow> schema;
    std::map<std::string, std::string> texts;
};

const Reference& reference() {
    static const Reference ref = [] {
        Reference out;
        for (const auto& [section, text] : world_test::script_sections(TARVOS_DESCRIPTOR_REF_SCRIPT)) {
            if (section.rfind("text ", 0) == 0) {
                out.texts[section.substr(5)] = text;
                continue;
            }
            if (section != "schema")
                continue;
            std::istringstream in(text);
            for (std::string line; std::getline(in, line);) {
                const std::vector<std::string> f = world_test::split_tabs(line);
                EXPECT_EQ(f.size(), 11u) << line;
                if (f.size() == 11)
                    out.schema.push_back(
                        {f[0], f[1], f[2], u32(std::stoul(f[3])), f[4], f[5], f[6], f[7], f[8], f[9], f[10]});
            }
        }
        return out;
    }();
    return ref;
}

const std::string& ref_text(const std::string& name) {
    const auto it = reference().texts.find(name);
    EXPECT_NE(it, reference().texts.end()) << name;
    static const std::string none;
    return it != reference().texts.end() ? it->second : none;
}

// The record tables of both families by the reference's family and record names.
const AttributeTable* table_of(const std::string& family, const std::string& record) {
    static const std::map<std::pair<std::string, std::string>, const AttributeTable*> tables = {
        {{"physical", "Descriptor"}, &PD::attribute_table()},
        {{"physical", "part"}, &PD::Part::attribute_table()},
        {{"physical", "collision"}, &PD::Collision::attribute_table()},
        {{"physical", "shape"}, &PD::Shape::attribute_table()},
        {{"physical", "extent"}, &PD::Extent::attribute_table()},
        {{"physical", "offset"}, &PD::Offset::attribute_table()},
        {{"physical", "rotation"}, &PD::Rotation::attribute_table()},
        {{"physical", "rigid_body"}, &PD::Body::attribute_table()},
        {{"physical", "angular_factor"}, &PD::AngularFactor::attribute_table()},
        {{"physical", "link"}, &PD::Link::attribute_table()},
        {{"visual", "Descriptor"}, &VD::attribute_table()},
        {{"visual", "part"}, &VisualRepresentation::DescriptorPart::attribute_table()},
        {{"visual", "scale"}, &VisualRepresentation::Scale::attribute_table()},
        {{"visual", "offset"}, &VisualRepresentation::Offset::attribute_table()},
        {{"visual", "rotation"}, &VisualRepresentation::Rotation::attribute_table()},
        {{"visual", "pivot"}, &VisualRepresentation::Pivot::attribute_table()},
        {{"visual", "dynamic_shadow"}, &VisualRepresentation::DynamicShadow::attribute_table()},
    };
    const auto it = tables.find({family, record});
    return it != tables.end() ? it->second : nullptr;
}

std::vector<const SchemaRow*> rows_of(const std::string& family, const std::string& record) {
    std::vector<const SchemaRow*> out;
    for (const SchemaRow& r : reference().schema)
        if (r.family == family && r.record == record)
            out.push_back(&r);
    return out;
}

f32 to_f32(const std::string& text) {
    return f32(std::stod(text));
}

struct DescriptorTest : world_test::WorldHarness {
    void SetUp() override {
        WorldHarness::SetUp();
        // The enumerations the application registers at its start, and the collision group of the examples.
        MaterialEnums::register_enums();
        ValueAnimation::register_types();
        if (TagSet::mask_from_names("CollisionGroup", "ground") == 0)
            TagSet::register_tag("CollisionGroup", "ground");
        log.clear();
    }

    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // What save_text_file writes for the record.
    std::string written(Serializable& s, const std::string& name = "out.tc") {
        const std::string path = root + "/" + name;
        EXPECT_TRUE(s.save_text_file(path.c_str()));
        return read(path);
    }
    // The text loaded into a reset record of the same type, written again: directly, and from the TCB3 file the
    // tools' writer makes of the text's tree.
    template <class D> void expect_round_trips(const std::string& text, void (*reset)(D&)) {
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
            D d;
            reset(d);
            Serializable s(&d, &D::attribute_table());
            ASSERT_TRUE(s.load_file(path.c_str()));
            EXPECT_EQ(written(s), text);
        }
    }
    static void reset_physical(PD& d) { d.set_defaults(); }
    static void reset_visual(VD& d) { VD::set_defaults(d); }

    // A reset descriptor loaded from the text's block.
    template <class D> void load(D& d, const std::string& block, const char* name) {
        std::unique_ptr<DataTree> tree = test::parse(std::string(name) + " {\n" + block + "\n}\n");
        ASSERT_TRUE(D::attribute_table().load(tree->get_node((std::string("/") + name).c_str()), &d));
    }
    std::vector<std::string> complaints() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }

    // Every member of the record at the path prefix holds the reference default, nested records included.
    void expect_defaults(Serializable& s, const std::string& family, const std::string& record,
                         const std::string& prefix) {
        for (const SchemaRow* r : rows_of(family, record)) {
            const std::string path = prefix + r->member;
            SCOPED_TRACE(family + " " + record + " " + path);
            switch (r->kind) {
            case attrInt:
                EXPECT_EQ(s.get_int(path.c_str()), std::stoi(r->def));
                break;
            case attrFloat:
                EXPECT_EQ(s.get_float(path.c_str()), to_f32(r->def));
                break;
            case attrBool:
                EXPECT_EQ(s.get_bool(path.c_str()), r->def == "1");
                break;
            case attrColor:
                EXPECT_EQ(s.get_color(path.c_str()), u32(std::stoul(r->def, nullptr, 16)));
                break;
            case attrString:
                EXPECT_STREQ(s.get_string(path.c_str()), r->def.c_str());
                break;
            case attrLongString:
                EXPECT_STREQ(s.get_long_string(path.c_str()), r->def.c_str());
                break;
            case attrName:
                EXPECT_STREQ(s.get_name(path.c_str()).text(), r->def.c_str());
                break;
            case attrEnum:
                EXPECT_EQ(strcasecmp(s.get_enum(path.c_str()).name(), r->def.c_str()), 0)
                    << s.get_enum(path.c_str()).name();
                break;
            case attrTagSet:
                EXPECT_EQ(s.get_tag_set(path.c_str()).mask(), r->def == "*" ? 0xFFFFFFFFu : 0u);
                break;
            case attrStruct:
                EXPECT_EQ(s.element_count(path.c_str()), prefix.empty() ? 1u : 0u); // element_count takes one name
                expect_defaults(s, family, r->nested, path + ".");
                break;
            case attrStructArray:
                if (prefix.empty()) {
                    EXPECT_EQ(s.element_count(path.c_str()), 0u);
                }
                break;
            default:
                ADD_FAILURE() << "kind " << r->kind;
            }
        }
    }
};

// ---- schemas and defaults ----

TEST_F(DescriptorTest, TheTablesAreTheDocumentedSchemasAndTheirResetsWriteTheDocumentedDefaults) {
    ASSERT_FALSE(reference().schema.empty());
    std::map<const AttributeTable*, u32> seen;
    Array<AttributeInfo> info;
    for (const SchemaRow& row : reference().schema) {
        SCOPED_TRACE(row.family + " " + row.record + "." + row.member);
        const AttributeTable* t = table_of(row.family, row.record);
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->name(), row.record.c_str());
        const u32 i = seen[t]++;
        ASSERT_LT(i, t->record_count());
        ASSERT_EQ(t->list_attributes(info, false), t->record_count());
        EXPECT_EQ(info[i].name, row.member);
        EXPECT_EQ(info[i].kind, row.kind);
        EXPECT_EQ(info[i].semantics, row.semantics);
        EXPECT_EQ(info[i].comment, row.comment);
        EXPECT_EQ(info[i].options, row.options);
        const AttributeRecord& r = t->record(i);
        EXPECT_EQ(r.type_name ? r.type_name : "-", row.type);
        switch (row.kind) {
        case attrInt:
            EXPECT_EQ(i32(u32(r.def.bits)), std::stoi(row.def));
            break;
        case attrFloat: {
            f32 value;
            const u32 bits = u32(r.def.bits);
            std::memcpy(&value, &bits, 4);
            EXPECT_EQ(value, to_f32(row.def));
            break;
        }
        case attrBool:
            EXPECT_EQ(u8(r.def.bits), row.def == "1" ? 1 : 0);
            break;
        case attrColor:
            EXPECT_EQ(u32(r.def.bits), u32(std::stoul(row.def, nullptr, 16)));
            break;
        case attrStruct:
            ASSERT_NE(r.structure, nullptr);
            EXPECT_STREQ(r.structure->type_name(), row.nested.c_str());
            EXPECT_EQ(t->element_capacity(row.member.c_str()), 1u);
            break;
        case attrStructArray:
            ASSERT_NE(r.array, nullptr);
            EXPECT_STREQ(r.array->type_name(), row.nested.c_str());
            EXPECT_EQ(t->element_capacity(row.member.c_str()), u32(std::stoul(row.capacity)));
            break;
        default:
            EXPECT_STREQ(r.def.text, row.def.c_str());
        }
    }
    for (const auto& [t, n] : seen)
        EXPECT_EQ(n, t->record_count()) << t->name();
    EXPECT_EQ(seen.size(), 17u);

    // Each type's factory makes a record whose reset holds the defaults.
    for (const auto& [t, n] : seen) {
        const std::string family = t == table_of("physical", t->name()) ? "physical" : "visual";
        SCOPED_TRACE(family + " " + t->name());
        ASSERT_NE(t->factory(), nullptr);
        Serializable* s = t->factory()();
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(Serializable::find(s->object()), s);
        s->set_defaults();
        expect_defaults(*s, family, t->name(), "");
        void* object = s->object();
        Serializable::release(object);
        MemoryManager::free(object);
    }
}

TEST_F(DescriptorTest, APhysicalResetLeavesOneDefaultPartAndAVisualOneNoPartOverDefaultSlots) {
    PD d;
    d.set_defaults();
    Serializable s(&d, &PD::attribute_table());
    EXPECT_EQ(s.element_count("part"), 1u);
    EXPECT_EQ(s.element_count("part[0]"), 0u) << "counts take one member name";
    EXPECT_EQ(s.get_float("part[0].rigid_body.gravity"), 10.0f);
    EXPECT_TRUE(s.get_bool("part[0].rigid_body.is_used"));
    EXPECT_STREQ(s.get_enum("part[0].rigid_body.type").name(), "bodyDynamic");
    EXPECT_EQ(s.get_tag_set("part[0].collision.mask").mask(), 0xFFFFFFFFu);
    EXPECT_STREQ(s.get_enum("part[0].link.type").name(), "None");
    std::unique_ptr<AttributeAccessor> part(s.create_accessor("part", 0));
    ASSERT_NE(part, nullptr);
    std::unique_ptr<AttributeAccessor> collision(part->create_accessor("collision", 0));
    ASSERT_NE(collision, nullptr);
    EXPECT_EQ(collision->element_count("shape"), 0u);
    EXPECT_EQ(collision->element_capacity("shape"), 4u);
    EXPECT_EQ(s.element_capacity("part"), 4u);

    VD v;
    VD::set_defaults(v);
    Serializable vs(&v, &VD::attribute_table());
    EXPECT_EQ(vs.element_count("part"), 0u);
    EXPECT_EQ(vs.element_capacity("part"), 16u);
    EXPECT_EQ(written(vs), ref_text("visual-empty"));
    // A part opened at the end holds the default part the reset left in its slot.
    ASSERT_TRUE(vs.insert_element("part", 0));
    EXPECT_STREQ(v.part[0].type.name(), "None");
    EXPECT_STREQ(v.part[0].subcls_name.text(), "default");
    EXPECT_EQ(v.part[0].image_color, 0xFFFFFFFFu);
    EXPECT_TRUE(v.part[0].initially_visible);
    EXPECT_EQ(v.part[0].scale.z, 1.0f);
    EXPECT_EQ(written(vs), ref_text("visual-example"));
}

// ---- texts ----

TEST_F(DescriptorTest, TheWorkedExamplesAreWrittenByteForByteAndComeBackThroughTextAndTcb) {
    PD d;
    d.set_defaults();
    Serializable s(&d, &PD::attribute_table());
    ASSERT_TRUE(s.set_tag_set("part[0].collision.mask", "ground"));
    const std::string physical = written(s);
    EXPECT_EQ(physical, ref_text("physical-example"));
    expect_round_trips<PD>(physical, &reset_physical);

    VD v;
    VD::set_defaults(v);
    Serializable vs(&v, &VD::attribute_table());
    expect_round_trips<VD>(ref_text("visual-empty"), &reset_visual);
    ASSERT_TRUE(vs.insert_element("part", 0));
    const std::string visual = written(vs);
    EXPECT_EQ(visual, ref_text("visual-example"));
    expect_round_trips<VD>(visual, &reset_visual);

    // Texts that need escaping keep their characters through a round trip.
    ASSERT_TRUE(s.set_name("part[0].uid", "a \"b\""));
    ASSERT_TRUE(vs.set_string("part[0].bone_name", "x\"y"));
    expect_round_trips<PD>(written(s), &reset_physical);
    expect_round_trips<VD>(written(vs), &reset_visual);
    EXPECT_NE(written(vs).find("bone_name:s = \"x\\\"y\""), std::string::npos);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

// ---- loading ----

TEST_F(DescriptorTest, LoadCases) {
    auto parts = [](u32 n, const char* body) {
        std::string out;
        for (u32 i = 0; i < n; ++i)
            out += "part { uid = \"p" + std::to_string(i) + "\" " + body + " }\n";
        return out;
    };
    {
        SCOPED_TRACE("five parts keep four, five shapes four");
        PD d;
        d.set_defaults();
        load(d, parts(5, "collision { shape { } shape { } shape { } shape { } shape { extent { x = 9 } } }"),
             "physics");
        ASSERT_EQ(d.part.count(), 4u);
        EXPECT_STREQ(d.part[3].uid.text(), "p3");
        EXPECT_EQ(d.part[3].collision.shape.count(), 4u);
        EXPECT_NE(d.part.data()[3].collision.shape.data()[3].extent.x, 9.0f);
    }
    {
        SCOPED_TRACE("seventeen visual parts keep sixteen");
        VD v;
        VD::set_defaults(v);
        load(v, parts(17, ""), "visual");
        ASSERT_EQ(v.part.count(), 16u);
        EXPECT_STREQ(v.part[15].uid.text(), "p15");
    }
    EXPECT_TRUE(complaints().empty()) << complaints().front();
    {
        SCOPED_TRACE("a physics block without parts gives none; one naming only uid the attribute defaults");
        PD d;
        d.set_defaults();
        load(d, "", "physics");
        EXPECT_EQ(d.part.count(), 0u);
        d.part.data()[0].rigid_body.mass = 7.0f;
        d.part.data()[0].collision.mask.set_mask(1);
        load(d, "part { uid = \"only\" }", "physics");
        ASSERT_EQ(d.part.count(), 1u);
        EXPECT_EQ(d.part[0].rigid_body.mass, 1.0f);
        EXPECT_TRUE(d.part[0].rigid_body.is_used);
        EXPECT_EQ(d.part[0].collision.mask.mask(), 0xFFFFFFFFu);
        EXPECT_EQ(d.part[0].collision.shape.count(), 0u);
    }
    {
        SCOPED_TRACE("enum items without regard to case; an unknown one keeps the value with the Enum message");
        PD d;
        d.set_defaults();
        load(d, "part { collision { shape { type = BOX } shape { type = SPHERE } shape { type = Ball } } }", "physics");
        ASSERT_EQ(d.part[0].collision.shape.count(), 3u);
        EXPECT_STREQ(d.part[0].collision.shape[0].type.name(), "Box");
        EXPECT_STREQ(d.part[0].collision.shape[1].type.name(), "Sphere");
        EXPECT_STREQ(d.part[0].collision.shape[2].type.name(), "Sphere");
        EXPECT_EQ(complaints(),
                  std::vector<std::string>{
                      "error|Enum|unknown item \"Ball\" of \"CollisionShape.Type\", ignoring assignment\n"});
        log.clear();
        VD v;
        VD::set_defaults(v);
        load(v, "part { image_overbright = X2 }", "visual");
        EXPECT_EQ(v.part[0].image_overbright.value(), 2u);
        Serializable vs(&v, &VD::attribute_table());
        EXPECT_NE(written(vs).find("        image_overbright:s = x2\n"), std::string::npos);
    }
    {
        SCOPED_TRACE("a \"part\" block is no descriptor file");
        PD d;
        d.set_defaults();
        Serializable s(&d, &PD::attribute_table());
        const std::string path = file("part.tc", "part { uid = \"x\" }\n");
        log.clear();
        EXPECT_FALSE(s.load_file(path.c_str()));
        EXPECT_EQ(complaints(), std::vector<std::string>{"warning|Descriptor|there's no root-node named \"Descriptor\" "
                                                         "in \"" +
                                                         path + "\"\n"});
        EXPECT_EQ(d.part.count(), 1u);
        EXPECT_STREQ(d.part[0].uid.text(), "");
    }
}

// ---- paths and accessors ----

TEST_F(DescriptorTest, PathsAndAccessorsReachTheLivePartsDownToAShapesExtent) {
    PD d;
    d.set_defaults();
    Serializable s(&d, &PD::attribute_table());
    ASSERT_TRUE(s.insert_element("part", 1));
    for (const char* path : {"part[1].rigid_body.mass", "part[1]..rigid_body..mass", ".part[1].rigid_body. mass."}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(s.has_float(path));
        EXPECT_TRUE(s.set_float(path, 2.5f));
        EXPECT_EQ(d.part[1].rigid_body.mass, 2.5f);
        EXPECT_EQ(s.get_float(path), 2.5f);
        d.part[1].rigid_body.mass = 1.0f;
    }
    EXPECT_TRUE(s.set_name("part[1].link.target", "spine"));
    EXPECT_EQ(&s.get_name("part[1].link.target"), &d.part[1].link.target);
    EXPECT_STREQ(s.get_name("part[1].link.target").text(), "spine");

    std::unique_ptr<AttributeAccessor> part0(s.create_accessor("part", 0));
    ASSERT_NE(part0, nullptr);
    EXPECT_EQ(part0->get_float("rigid_body.mass"), 0.0f) << "accessors take one member name";
    EXPECT_FALSE(part0->has_float("rigid_body.mass"));
    EXPECT_EQ(part0->element_count("collision"), 1u);
    EXPECT_EQ(part0->element_count("uid"), 0u);
    EXPECT_EQ(part0->create_accessor("uid", 0), nullptr);
    std::unique_ptr<AttributeAccessor> collision(part0->create_accessor("collision", 3));
    ASSERT_NE(collision, nullptr);
    for (u32 i = 0; i < 3; ++i) {
        ASSERT_TRUE(collision->insert_element("shape", i));
        const std::string path = "part[0].collision.shape[" + std::to_string(i) + "].extent.x";
        ASSERT_TRUE(s.set_float(path.c_str(), f32(i + 1)));
    }
    std::unique_ptr<AttributeAccessor> shape1(collision->create_accessor("shape", 1));
    ASSERT_NE(shape1, nullptr);
    ASSERT_TRUE(collision->remove_element("shape", 0));
    EXPECT_EQ(collision->element_count("shape"), 2u);
    std::unique_ptr<AttributeAccessor> extent(shape1->create_accessor("extent", 0));
    ASSERT_NE(extent, nullptr);
    EXPECT_EQ(extent->get_float("x"), 3.0f) << "the accessor follows its index to the former shape 2";
    EXPECT_TRUE(extent->set_float("y", 4.0f));
    EXPECT_EQ(d.part[0].collision.shape[1].extent.y, 4.0f);
    EXPECT_FALSE(shape1->reset_to_default("extent"));
    EXPECT_EQ(d.part[0].collision.shape[1].extent.x, 0.5f);

    // The visual accessor chain and the dotted path reach one member.
    VD v;
    VD::set_defaults(v);
    Serializable vs(&v, &VD::attribute_table());
    for (u32 i = 0; i < 3; ++i)
        ASSERT_TRUE(vs.insert_element("part", i));
    std::unique_ptr<AttributeAccessor> part2(vs.create_accessor("part", 2));
    ASSERT_NE(part2, nullptr);
    std::unique_ptr<AttributeAccessor> rotation(part2->create_accessor("rotation", 7));
    ASSERT_NE(rotation, nullptr);
    EXPECT_TRUE(rotation->set_float("y", 90.0f));
    EXPECT_EQ(vs.get_float("part[2].rotation.y"), 90.0f);
    EXPECT_EQ(v.part[2].rotation.y, 90.0f);
}

TEST_F(DescriptorTest, AnElementPastTheCountIsAbsentToPathsAndAccessors) {
    PD d;
    d.set_defaults();
    Serializable s(&d, &PD::attribute_table());
    d.part.data()[1].rigid_body.mass = 6.0f;
    const char* mass = "part[1].rigid_body.mass";
    EXPECT_FALSE(s.has_float(mass));
    EXPECT_FALSE(s.has_attribute("part[1].uid"));
    EXPECT_EQ(s.get_float(mass), 0.0f);
    EXPECT_FALSE(s.set_float(mass, 2.0f));
    EXPECT_FALSE(s.set_name("part[1].link.target", "spine"));
    EXPECT_STREQ(s.get_name("part[1].link.target").text(), "<dummy>");
    EXPECT_STREQ(s.get_name("uid").text(), "<dummy>") << "no name member of that key in a descriptor";
    EXPECT_EQ(&s.get_name("part[0].link"), &s.get_name("uid")) << "one dummy for every absent name";
    EXPECT_FALSE(s.reset_to_default(mass));
    EXPECT_EQ(d.part.data()[1].rigid_body.mass, 6.0f) << "the slot behind the count is untouched";
    std::unique_ptr<AttributeAccessor> part1(s.create_accessor("part", 1));
    ASSERT_NE(part1, nullptr) << "an accessor within the capacity is made";
    EXPECT_FALSE(part1->has_attribute("uid"));
    EXPECT_EQ(part1->element_count("collision"), 0u);
    EXPECT_EQ(part1->create_accessor("rigid_body", 0), nullptr);
    ASSERT_TRUE(s.insert_element("part", 1));
    EXPECT_TRUE(part1->has_attribute("uid")) << "live once the count has grown over it";
    std::unique_ptr<AttributeAccessor> body(part1->create_accessor("rigid_body", 0));
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->get_float("mass"), 6.0f);
    EXPECT_EQ(s.get_float(mass), 6.0f);
    EXPECT_TRUE(complaints().empty()) << complaints().front();
}

// ---- registration ----

TEST_F(DescriptorTest, TheWorldRegistersThePhysicalRecordsBeforeTheVisualOnesAndRepeatsChangeNothing) {
    u32 count = 0;
    const AttributeTable* const* list = game3d::record_class_tables(count);
    std::vector<std::string> names, expected;
    for (u32 i = 0; i < count; ++i) {
        const char* family = list[i] == table_of("physical", list[i]->name()) ? "physical "
                             : list[i] == table_of("visual", list[i]->name()) ? "visual "
                                                                               : "other ";
        names.push_back(family + std::string(list[i]->name()));
    }
    // The actor base prototype's fifteen tables stand between the two descriptors.
    for (const SchemaRow& r : reference().schema) {
        if (r.family == "visual" && expected.back().rfind("physical ", 0) == 0)
            for (const char* name : {"BasePrototype", "pivot", "representation_animation", "track", "actor_animation",
                                     "track", "vars", "number", "var", "boolean", "var", "string", "var",
                                     "animation_alias", "entry"})
                expected.push_back(std::string("other ") + name);
        if (expected.empty() || expected.back() != r.family + " " + r.record)
            expected.push_back(r.family + " " + r.record);
    }
    // The later record families follow; their own tests check their places.
    ASSERT_GE(names.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + expected.size()), expected);

    const std::pair<const char*, AttributeTable::Factory> classes[] = {
        {"game3d.PhysicalRepresentation", &create_reflected_object<PD>},
        {"part", &create_reflected_object<PD::Part>},
        {"offset", &create_reflected_object<PD::Offset>},
        {"rotation", &create_reflected_object<PD::Rotation>},
        {"extent", &create_reflected_object<PD::Extent>},
        {"game3d.VisualRepresentation", &create_reflected_object<VD>},
        {"scale", &create_reflected_object<VisualRepresentation::Scale>},
        {"dynamic_shadow", &create_reflected_object<VisualRepresentation::DynamicShadow>},
    };
    for (const auto& [name, factory] : classes)
        EXPECT_EQ(Serializable::find_class(name), factory) << name;
    const u32 before = Serializable::class_count();
    PD::register_class();
    VD::register_class();
    game3d::register_record_classes();
    EXPECT_EQ(Serializable::class_count(), before);
}

// ---- the program's data ----

TEST_F(DescriptorTest, EveryDescriptorBlockOfTheProgramsDataLoadsWithoutAWordAndRoundTrips) {
    u32 files = 0, blocks = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(TARVOS_PROGRAM_DATA_DIR)) {
        if (!entry.is_regular_file() || entry.path().extension() != ".tc")
            continue;
        SCOPED_TRACE(entry.path().string());
        ++files;
        const std::unique_ptr<DataTree> tree = test::parse(read(entry.path().string()));
        std::vector<const DataTree::Node*> todo;
        if (tree->root() >= 0)
            todo.push_back(tree->node(u32(tree->root())));
        while (!todo.empty()) {
            const DataTree::Node* node = todo.back();
            todo.pop_back();
            for (const DataTree::Node* child : node->children())
                todo.push_back(child);
            const std::string name = node->name() ? node->name() : "";
            if (name != "physics" && name != "visual" && name != "representation")
                continue;
            ++blocks;
            log.clear();
            std::string text;
            if (name == "physics") {
                PD d;
                d.set_defaults();
                ASSERT_TRUE(PD::attribute_table().load(node, &d));
                Serializable s(&d, &PD::attribute_table());
                text = written(s);
                expect_round_trips<PD>(text, &reset_physical);
            } else {
                VD d;
                VD::set_defaults(d);
                ASSERT_TRUE(VD::attribute_table().load(node, &d));
                Serializable s(&d, &VD::attribute_table());
                text = written(s);
                expect_round_trips<VD>(text, &reset_visual);
            }
            EXPECT_TRUE(complaints().empty()) << name << ": " << complaints().front();
        }
    }
    EXPECT_GT(files, 0u);
    RecordProperty("descriptor_blocks", int(blocks));
}

} // namespace
