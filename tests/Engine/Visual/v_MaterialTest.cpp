#include "Engine/Visual/v_Material.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_SystemDX9.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"
#include "tools/material_writer.h"
#include "tools/package_builder.h"
#include "tools/render_pipeline_writer.h"
#include "tools/texture_writer.h"

#include "VisualTestSupport.h"

#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace material_test {

using Lines = std::vector<std::string>;
using Bytes = std::vector<u8>;

Bytes file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

std::string file_text(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The records the fixture script lays out from the record's table.
Bytes fixture(const std::string& name) {
    static const bool written = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_MATERIAL_FIXTURE_SCRIPT + "' '" +
                                    TARVOS_MATERIAL_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return true;
    }();
    (void)written;
    const Bytes bytes = file_bytes(std::string(TARVOS_MATERIAL_FIXTURE_DIR) + "/" + name);
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}
Bytes record_fixture(const std::string& name) {
    return fixture(name + ".vmat");
}

Lines on_channel(test::LogSession& log, const std::string& kind, const std::string& channel = "VisualMaterial") {
    return visual_test::logged(log, kind, channel);
}

bool read_record(VisualMaterial& m, const Bytes& bytes) {
    InMemStream in(bytes.data(), u32(bytes.size()));
    return m.read(in);
}

Bytes written(const VisualMaterial& m) {
    Bytes out(m.data_size());
    OutMemStream stream(out.data(), u32(out.size()));
    EXPECT_TRUE(m.write(stream));
    return out;
}

// The material of a description, read back from the writer's record.
bool from_text(VisualMaterial& m, const std::string& text) {
    Bytes bytes;
    std::string error;
    if (!tp25::material_record(text, bytes, error)) {
        ADD_FAILURE() << error;
        return false;
    }
    return read_record(m, bytes);
}

// A material description: the key fields, the DS variable and the extra lines given.
std::string material(const std::string& extra, const char* blending = "Opaque", const char* reflection = "None",
                     const char* bump = "None") {
    return std::string("material { name = \"mat/test\" class = \"base\" lighting = \"PerVertex\" blending = \"") +
           blending + "\" reflection = \"" + reflection + "\" morphing = \"None\" bump = \"" + bump +
           "\" detail = \"None\" diffuse_alpha = \"Opacity\" " + extra +
           " variable { name = \"VP__DIFFUSE_SPECULAR\" kind = \"VP\" value = \"0.5 0.25 16 0\" } }";
}

// The variants of the test pipelines: every blending, reflection None and Cubemap, bump None and EMBM, colour
// correction off and on, with the other fields as material() gives them; and the key of the stone fixture.
std::string pipeline_text(const char* cls, const char* flags) {
    std::string text = std::string("pipeline { class = \"") + cls + "\" " + flags + " ";
    for (const char* blending : {"Opaque", "Alpha", "Additive"})
        for (const char* reflection : {"None", "Cubemap"})
            for (const char* bump : {"None", "EMBM"})
                for (const char* cc : {"None", "Matrix4x3"})
                    text += std::string("variant { lighting = \"PerVertex\" blending = \"") + blending +
                            "\" reflection = \"" + reflection + "\" morphing = \"None\" bump = \"" + bump +
                            "\" shadows = \"None\" detail = \"None\" color_corr = \"" + cc +
                            "\" diffuse_alpha = \"Opacity\" } ";
    text += "variant { lighting = \"PerPixel\" blending = \"Alpha\" reflection = \"None\" morphing = \"None\" "
            "bump = \"EMBM\" shadows = \"None\" detail = \"WorldPlanar\" color_corr = \"None\" "
            "diffuse_alpha = \"Luminosity\" vdecl = \"VDecl/stone\" }";
    return text + " }";
}

Bytes pipeline_payload(const std::string& text) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(tp25::render_pipeline_payload(text, out, error)) << error;
    return out;
}

// The null-backend world rig with the fixture textures; the world's "BaseRP" unloaded again (so that the test
// pipelines are the ones found), its sun from (0, -1, 0) in (0.5, 0.25, 1, 1) and a camera looking along -Z; the
// pipelines "base" (no flags), "fill" (no depth test), "render-depth" (no culling) and "ssao" (no depth writing), and a
// configuration that registers VP__DIFFUSE_SPECULAR at c40 and FS__TINT at c5.
class MaterialRig : public visual_test::NullWorldRig {
public:
    MaterialRig() {
        ready = world_up();
        cache->unload_package("BaseRP");
        world->set_light_dir(world->sun_light_id(), Vector3(0.0f, -1.0f, 0.0f));
        world->set_light_color(world->sun_light_id(), 0.5f, 0.25f, 1.0f, 1.0f);
        camera.look_at(Vector3(0.0f, 0.0f, -1.0f));
        tp25::register_texture_writer();
        tp25::Package textures;
        for (const char* name : {"tex/stone", "tex/detail"}) {
            std::string file = name;
            file[3] = '_';
            Bytes payload;
            std::string error;
            EXPECT_TRUE(tp25::texture_payload(fixture(file + ".dds"), tp25::TextureSampler(), payload, error)) << error;
            textures.add("Texture", name, u8(tp25::class_version("Texture")), payload);
        }
        ready = ready && load("MatTex", textures);
        tp25::Package pipes;
        const std::pair<const char*, const char*> classes[] = {{"base", ""},
                                                               {"fill", "no_z_test = true"},
                                                               {"render-depth", "no_cull = true"},
                                                               {"ssao", "no_z_write = true"}};
        for (const auto& [cls, flags] : classes)
            pipes.add(RenderPipeline2::ClassName, std::string("RP/") + cls, tp25::RenderPipelineVersion,
                      pipeline_payload(pipeline_text(cls, flags)));
        Bytes config;
        std::string error;
        EXPECT_TRUE(tp25::render_pipeline_config_payload(
            "pipeline_config { variables { VP__DIFFUSE_SPECULAR = 40 FS__TINT = 5 } }", config, error))
            << error;
        pipes.add(RenderPipelineCfg2::ClassName, "RPcfg/test", tp25::RenderPipelineVersion, config);
        ready = ready && load("MatRP", pipes) && RenderPipeline::apply_config("RPcfg/test");
        VisualMaterial::reset_clock();
    }
    ~MaterialRig() override { world->reset_lights(); }

    // What a draw sends of the states; the call log is forgotten.
    void flush() {
        render->flush_states();
        render->flush_stage_states();
        null->clear_calls();
    }
    u32 state(D3DRENDERSTATETYPE s) const {
        DWORD v = 0;
        render->d3d_device()->GetRenderState(s, &v);
        return v;
    }
    u32 stage_state(u32 stage, D3DTEXTURESTAGESTATETYPE s) const {
        DWORD v = 0;
        render->d3d_device()->GetTextureStageState(stage, s, &v);
        return v;
    }
    // The constant uploads in the call log, as "VS 19" or "PS 0+2"; the log is forgotten.
    Lines constant_calls() const {
        Lines out;
        for (u32 i = 0; i < null->call_count(); ++i) {
            unsigned start = 0, count = 0;
            const char* text = null->call_text(i);
            if (std::sscanf(text, "SetVertexShaderConstantF(%u, ptr, %u)", &start, &count) == 2)
                out.push_back("VS " + std::to_string(start) + (count > 1 ? "+" + std::to_string(count) : ""));
            else if (std::sscanf(text, "SetPixelShaderConstantF(%u, ptr, %u)", &start, &count) == 2)
                out.push_back("PS " + std::to_string(start) + (count > 1 ? "+" + std::to_string(count) : ""));
        }
        null->clear_calls();
        return out;
    }

    bool ready = false;
};

using V4 = std::vector<f32>;

void expect_near(const V4& actual, const V4& expected, f32 tolerance = 1e-6f) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// ---- the writer and the record ----

TEST(MaterialWriter, TheDescriptionGivesTheBytesLaidOutFromTheRecordTable) {
    Bytes out;
    std::string error;
    ASSERT_TRUE(tp25::material_record(file_text(std::string(TARVOS_MATERIAL_SOURCES) + "/stone.mat.tc"), out, error))
        << error;
    EXPECT_EQ(out, record_fixture("stone"));
}

TEST(MaterialWriter, DescriptionErrorsNameTheEntry) {
    const std::string key = "lighting = \"PerVertex\" blending = \"Opaque\" reflection = \"None\" morphing = "
                            "\"None\" bump = \"None\" detail = \"None\" diffuse_alpha = \"Opacity\" ";
    const std::pair<std::string, const char*> cases[] = {
        {"other { }", "no \"material\" block"},
        {"material { lighting = \"PerVertex\" }", "blending: a text in quotes is required"},
        {"material { lighting = \"PerVertex\" blending = \"Opaque\" reflection = \"None\" morphing = \"None\" "
         "bump = \"Bumpy\" }",
         "bump: unknown item \"Bumpy\""},
        {"material { " + key + " color = \"1 1 1\" }", "color: 4 numbers in quotes"},
        {"material { " + key + " color_matrix = \"5 0 0 0 1 0 0 0 1\" }",
         "color_matrix: 9 numbers in quotes, each from -4 to 4"},
        {"material { " + key + " texel_offset = \"0 1\" }", "texel_offset: u from 1/255 to 257, v from 0 to 257"},
        {"material { " + key + " animation { type = \"Frame\" rows = 0 } }",
         "animation: rows: a whole number from 1 to 65535"},
        {"material { " + key + " variable { name = \"VP__A\" kind = \"PS\" value = \"0 0 0 0\" } }",
         "variable 0: kind: \"VP\" or \"FS\""},
        {"material { " + key + " texture { slot = 8 name = \"t\" } }", "texture 0: slot: a whole number from 0 to 7"},
        {"material { " + key + " texture { slot = 1 name = \"t\" } texture { slot = 1 name = \"u\" } }",
         "texture 1: slot: slot 1 is taken"},
        {"material { " + key + " shader { } }", "unknown block \"shader\" (animation, variable, texture)"},
    };
    for (const auto& [text, message] : cases) {
        SCOPED_TRACE(text);
        Bytes out = {1, 2, 3};
        std::string error;
        EXPECT_FALSE(tp25::material_record(text, out, error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(out, (Bytes{1, 2, 3}));
    }
}

TEST(VisualMaterial, FieldLaidRecordsReadAndWriteAsTheTableSays) {
    test::LogSession log;
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        const char* record;
        const char* written; // the record write gives
        Lines errors, warnings;
    };
    const Case cases[] = {
        {"stone", "stone", {}, {}},
        {"wrong_tag", "stone", {"invalid bin-tag : expected \"VMAT\", got \"VMAX\"\n"}, {}},
        {"missing_class", "missing_class", {}, {"RP class \"nope\" not found, falling back to \"base\"\n"}},
        {"slot_nine", "stone", {}, {"texture \"tex/detail\" in slot 9: only slots 0 to 7 exist, skipping it\n"}},
        {"zero_rows", "zero_rows", {}, {}},
        {"texel_1023", "texel_1023", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        log.clear();
        VisualMaterial m;
        EXPECT_TRUE(read_record(m, record_fixture(c.record)));
        EXPECT_EQ(on_channel(log, "error"), c.errors);
        EXPECT_EQ(on_channel(log, "warning"), c.warnings);
        EXPECT_EQ(written(m), record_fixture(c.written));
        EXPECT_EQ(m.rp_main(), RenderPipeline2::find_class("base"));
    }
    // What the stone record holds, field by field.
    VisualMaterial m;
    ASSERT_TRUE(read_record(m, record_fixture("stone")));
    EXPECT_STREQ(m.source_name(), "mat/stone");
    EXPECT_STREQ(m.rp_class(), "base");
    EXPECT_EQ(m.flags(), 0x18u);
    const i32 key[16] = {8, 2, 1, 1, 2, 1, 13, 0, 2, 3, 7, 255, 1, 1, 1, 1};
    EXPECT_EQ(std::vector<i32>(m.key().fields, m.key().fields + 16), std::vector<i32>(key, key + 16));
    EXPECT_EQ(m.animation(), 2u);
    EXPECT_EQ(m.rows() * 10 + m.cols(), 24u);
    expect_near(V4(m.color_matrix_row(0), m.color_matrix_row(0) + 4), {1.0f, 0.0f, -0.25f, 0.0f});
    expect_near(V4(m.color_matrix_row(2), m.color_matrix_row(2) + 4), {0.125f, -1.0f, 1.0f, 0.0f});
    ASSERT_TRUE(m.has_texel_offset());
    expect_near(V4(m.texel_offset(), m.texel_offset() + 2), {2.0f, 1.0f});
    EXPECT_EQ(m.texture(0).handle, rig.video->get_texture("tex/stone").handle);
    EXPECT_EQ(m.texture(6).handle, rig.video->get_texture("tex/detail").handle);
    EXPECT_TRUE(m.texgen(0).enabled);
    EXPECT_FALSE(m.texgen(6).enabled);
    const VisualMaterial::Variable* ds = m.find_variable(StringUtil::hash("VP__DIFFUSE_SPECULAR"));
    const VisualMaterial::Variable* tint = m.find_variable(StringUtil::hash("FS__TINT"));
    ASSERT_TRUE(ds && tint);
    // A vertex variable resolves while reading; a fragment one at the first begin.
    EXPECT_EQ(ds->reg, 40);
    EXPECT_EQ(tint->reg, -1);
}

TEST(VisualMaterial, TwoVariablesOfOneHashKeepTheSecond) {
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    VisualMaterial m;
    ASSERT_TRUE(read_record(m, record_fixture("same_hash")));
    ASSERT_EQ(m.variables().count(), 1u);
    expect_near(V4(m.variables()[0].values, m.variables()[0].values + 4), {2.0f, 3.0f, 4.0f, 5.0f});
    EXPECT_STREQ(m.variable_name(StringUtil::hash("FS__TINT")), "FS__TINT");
}

TEST(VisualMaterial, ARecordCutShortReadsAsFalseWithoutReadingPastItsCounts) {
    test::LogSession log;
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        const char* record;
        u32 variables;
        bool slot0;
    };
    const Case cases[] = {
        {"cut_fields", 0, false}, {"cut_variables", 0, false}, {"cut_textures", 2, false}, {"cut_trailer", 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        log.clear();
        VisualMaterial m;
        EXPECT_FALSE(read_record(m, record_fixture(c.record)));
        EXPECT_FALSE(on_channel(log, "error").empty());
        EXPECT_EQ(m.variables().count(), c.variables);
        EXPECT_EQ(!m.texture(0).handle.is_null(), c.slot0);
    }
    // A damaged name table stops at once.
    Bytes bytes = record_fixture("stone");
    bytes[4] = 0xFF;
    VisualMaterial m;
    EXPECT_FALSE(read_record(m, bytes));
}

TEST(VisualMaterial, CopyToGivesAMaterialThatWritesTheSameRecord) {
    test::AssertRecorder asserts;
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    VisualMaterial source;
    ASSERT_TRUE(read_record(source, record_fixture("stone")));
    source.set_hsv(30.0f, 0.5f, 1.5f);
    source.set_color(0.5f, 0.5f, 0.5f, 0.25f);
    VisualMaterial copy;
    ASSERT_TRUE(from_text(copy, material("glow = true", "Additive")));
    source.copy_to(copy);
    EXPECT_EQ(written(copy), written(source));
    EXPECT_EQ(copy.texture(0).handle, source.texture(0).handle);
    EXPECT_EQ(asserts.count(), 0u);

    // A record of 1024 bytes or more is reported and copied whole.
    std::string variables;
    for (int i = 0; i < 40; ++i)
        variables += "variable { name = \"VP__V" + std::to_string(i) + "\" kind = \"VP\" value = \"1 2 3 4\" } ";
    VisualMaterial big, big_copy;
    ASSERT_TRUE(from_text(big, material(variables)));
    ASSERT_GE(big.data_size(), 1024u);
    big.copy_to(big_copy);
    EXPECT_TRUE(asserts.fired("data_size()<data_sz"));
    EXPECT_EQ(written(big_copy), written(big));
    EXPECT_EQ(big_copy.variables().count(), 41u);
}

TEST(VisualMaterial, TheDumpOfTheFixtureIsTheCheckedInText) {
    test::LogSession log;
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    VisualMaterial m;
    ASSERT_TRUE(read_record(m, record_fixture("stone")));
    // The fragment variable's register resolves at the first begin.
    m.begin(*rig.render, 0);
    m.end(*rig.render, 0);
    log.clear();
    m.dump(2);
    EXPECT_EQ(log.raw_text(), file_text(std::string(TARVOS_MATERIAL_SOURCES) + "/stone.mat.dump"));
}

// ---- passes on the null backend ----

// The states a pass sets, as {state, value} after begin; after end blending, depth, alpha testing and culling
// are back where they were (the blend factors and the alpha comparison stay as begin set them).
TEST(VisualMaterial, PassesSetAndEndRestoresBlendDepthAlphaTestAndCullStates) {
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    using State = std::pair<D3DRENDERSTATETYPE, u32>;
    const D3DRENDERSTATETYPE watched[] = {D3DRS_ALPHABLENDENABLE, D3DRS_SRCBLEND,  D3DRS_DESTBLEND,
                                          D3DRS_ZWRITEENABLE,     D3DRS_ZENABLE,   D3DRS_CULLMODE,
                                          D3DRS_ALPHATESTENABLE,  D3DRS_ALPHAFUNC, D3DRS_ALPHAREF};
    struct Case {
        const char* name;
        std::string text;
        int pass;
        std::vector<State> set;
    };
    const Case cases[] = {
        {"alpha",
         material("", "Alpha"),
         0,
         {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, 5}, {D3DRS_DESTBLEND, 6}, {D3DRS_ZWRITEENABLE, 0}}},
        {"alpha, per-poly sort",
         material("per_poly_sort = true", "Alpha"),
         1,
         {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, 5}, {D3DRS_DESTBLEND, 6}}},
        {"alpha, per-poly sort, two-sided",
         material("per_poly_sort = true two_sided = true", "Alpha"),
         1,
         {{D3DRS_ALPHABLENDENABLE, 1},
          {D3DRS_SRCBLEND, 5},
          {D3DRS_DESTBLEND, 6},
          {D3DRS_ZWRITEENABLE, 0},
          {D3DRS_CULLMODE, 1}}},
        {"additive",
         material("", "Additive"),
         0,
         {{D3DRS_ALPHABLENDENABLE, 1}, {D3DRS_SRCBLEND, 2}, {D3DRS_DESTBLEND, 2}, {D3DRS_ZWRITEENABLE, 0}}},
        {"opaque, alpha test",
         material("alpha_test = true"),
         0,
         {{D3DRS_ALPHATESTENABLE, 1}, {D3DRS_ALPHAFUNC, 7}, {D3DRS_ALPHAREF, 1}}},
        // The glow pass without glow draws with "fill" (no depth test).
        {"glow pass, no glow", material(""), 3, {{D3DRS_ZENABLE, 0}}},
        // Passes 4 to 6 only bind the variant: "render-depth" (no culling), "base", "ssao" (no depth writing).
        {"depth pass", material("two_sided = true", "Alpha"), 4, {{D3DRS_CULLMODE, 1}}},
        {"shadow-map pass", material("two_sided = true", "Alpha"), 5, {}},
        {"ambient-occlusion pass", material("two_sided = true", "Alpha"), 6, {{D3DRS_ZWRITEENABLE, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisualMaterial m;
        ASSERT_TRUE(from_text(m, c.text));
        rig.flush();
        std::map<D3DRENDERSTATETYPE, u32> before, expected;
        for (D3DRENDERSTATETYPE s : watched)
            before[s] = expected[s] = rig.state(s);
        for (const State& s : c.set)
            expected[s.first] = s.second;
        m.begin(*rig.render, c.pass);
        rig.render->flush_states();
        for (D3DRENDERSTATETYPE s : watched)
            EXPECT_EQ(rig.state(s), expected[s]) << "state " << s;
        const Lines constants = rig.constant_calls();
        EXPECT_EQ(constants.empty(), c.pass >= 4) << constants.size();
        m.end(*rig.render, c.pass);
        rig.render->flush_states();
        for (D3DRENDERSTATETYPE s :
             {D3DRS_ALPHABLENDENABLE, D3DRS_ZWRITEENABLE, D3DRS_ZENABLE, D3DRS_CULLMODE, D3DRS_ALPHATESTENABLE})
            EXPECT_EQ(rig.state(s), before[s]) << "state " << s << " after end";
    }
}

TEST(VisualMaterial, EmbmSetsTheBumpMatrixOfStageThreeOrTwoAndEndClearsIt) {
    test::LogSession log;
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    const std::pair<const char*, u32> cases[] = {{"None", 3}, {"Cubemap", 2}};
    const D3DTEXTURESTAGESTATETYPE matrix[] = {D3DTSS_BUMPENVMAT00, D3DTSS_BUMPENVMAT01, D3DTSS_BUMPENVMAT10,
                                               D3DTSS_BUMPENVMAT11};
    for (const auto& [reflection, stage] : cases) {
        SCOPED_TRACE(reflection);
        VisualMaterial m;
        ASSERT_TRUE(from_text(m, material("", "Opaque", reflection, "EMBM")));
        log.clear();
        m.begin(*rig.render, 0);
        rig.render->flush_stage_states();
        const f32 identity[4] = {1, 0, 0, 1};
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(rig.stage_state(stage, matrix[i]), video_test::bits(identity[i])) << i;
        EXPECT_EQ(rig.stage_state(5 - stage, matrix[0]), 0u);
        // Cubemap reflection asks the world for its environment cube map, which it has not.
        EXPECT_EQ(on_channel(log, "warning", "VisualWorld3D"),
                  (stage == 2 ? Lines{"no env-cubemap set, ignoring select_cubic_environment\n"} : Lines{}));
        m.end(*rig.render, 0);
        rig.render->flush_stage_states();
        for (u32 i = 0; i < 4; ++i)
            EXPECT_EQ(rig.stage_state(stage, matrix[i]), 0u) << i;
    }
}

TEST(VisualMaterial, BeginUploadsTheConstantsOfThePass) {
    test::LogSession log;
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    VisualMaterial m;
    ASSERT_TRUE(read_record(m, record_fixture("stone")));
    VisualMaterial::advance_clock(5500.0f);
    rig.null->clear_calls();
    log.clear();
    EXPECT_TRUE(m.begin(*rig.render, 0));
    // Variables in hash order, then c0 and c2, c1, the lighting block, the texgen of slot 0, c18 and c19.
    const bool tint_first = StringUtil::hash("FS__TINT") < StringUtil::hash("VP__DIFFUSE_SPECULAR");
    Lines expected = tint_first ? Lines{"PS 5", "VS 40"} : Lines{"VS 40", "PS 5"};
    // The world's irradiance parameters (c21) come between the textures and c18.
    for (const char* call :
         {"PS 0", "PS 2", "PS 1", "PS 6+2", "PS 10", "PS 12+3", "VS 67", "VS 68", "PS 21", "VS 18", "VS 19"})
        expected.push_back(call);
    EXPECT_EQ(rig.constant_calls(), expected);
    struct Constant {
        bool pixel;
        u32 reg;
        V4 value;
    };
    const Constant constants[] = {
        {true, 5, {0.25f, 0.5f, 0.75f, 1.0f}},
        {false, 40, {1.0f, 0.5f, 8.0f, 0.0f}},
        {true, 0, {1.0f, 0.5f, 0.25f, 1.0f}},
        {true, 1, {0.0f, 0.25f, 0.25f, 0.5f}},
        {true, 2, {0.5f, 0.5f, 0.5f, 1.0f}},
        // Sun colour (0.5, 0.25, 1, 1) times DS.x = 1 and DS.y = 0.5; direction (0, -1, 0); view (0, 0, -1).
        {true, 6, {0.5f, 0.25f, 1.0f, 1.0f}},
        {true, 7, {0.25f, 0.125f, 0.5f, 0.5f}},
        {true, 10, {0.0f, -1.0f, 0.0f, 0.0f}},
        {true, 12, {0.0f, 0.0f, -1.0f, 0.0f}},
        {true, 13, {2.0f, 1.0f, 0.5f, 1.0f}},
        {true, 14, {0.5f, 0.5f, 0.5f, 8.0f}},
        {false, 67, {1.0f, 0.0f, 0.25f, 0.0f}},
        {false, 68, {0.0f, 1.0f, 0.0f, 0.5f}},
        {false, 18, {1.0f, 1.0f, 1.0f, 0.75f}},
        // Frame 5 of 2 x 4: column 1, row 1.
        {false, 19, {0.25f, 0.5f, 0.25f, 0.5f}},
    };
    for (const Constant& c : constants) {
        SCOPED_TRACE(std::string(c.pixel ? "c" : "vertex c") + std::to_string(c.reg));
        expect_near(c.pixel ? rig.ps(c.reg) : rig.vs(c.reg), c.value);
    }
    // Detail: slot 6 holds a texture, so the world is not asked for its detail map (which it has not).
    EXPECT_TRUE(on_channel(log, "warning", "VisualWorld3D").empty());
    m.end(*rig.render, 0);

    // The glow pass with glow: c0 is the intensity, c2 is not sent.
    VisualMaterial glow;
    ASSERT_TRUE(from_text(glow, material("glow = true glow_intensity = 1.5 color_correction = true")));
    rig.null->clear_calls();
    glow.begin(*rig.render, 3);
    const Lines calls = rig.constant_calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "PS 2"), 0);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "PS 18+3"), 0);
    expect_near(rig.ps(0), {1.5f, 1.5f, 1.5f, 1.5f});
    glow.end(*rig.render, 3);
    rig.null->clear_calls();
    glow.begin(*rig.render, 0);
    const Lines main_calls = rig.constant_calls();
    EXPECT_EQ(std::count(main_calls.begin(), main_calls.end(), "PS 18+3"), 1);
    glow.end(*rig.render, 0);
}

TEST(VisualMaterial, TheAnimationConstantFollowsTheMaterialClock) {
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    struct Case {
        const char* name;
        std::string extra;
        f32 seconds;
        V4 c19;
    };
    const std::string frame = "animation { type = \"Frame\" rows = 2 cols = 4 u_speed = 1 }";
    const Case cases[] = {
        {"frame 5", frame, 5.5f, {0.25f, 0.5f, 0.25f, 0.5f}},
        {"frame wraps to 0", frame, 8.2f, {0.25f, 0.5f, 0.0f, 0.0f}},
        {"frame of a negative time",
         "animation { type = \"Frame\" rows = 2 cols = 4 u_speed = -1 }",
         3.0f,
         {0.25f, 0.5f, 0.0f, 0.0f}},
        {"frame of a huge time",
         "animation { type = \"Frame\" rows = 2 cols = 4 u_speed = 100000000 }",
         100.0f,
         // 4294967295 mod 8 = 7: column 3, row 1
         {0.25f, 0.5f, 0.75f, 0.5f}},
        {"scroll at 0", "animation { type = \"Scroll\" u_speed = 2 v_speed = 3 }", 0.0f, {1.0f, 1.0f, 0.0f, 0.0f}},
        {"scroll at 2 s", "animation { type = \"Scroll\" u_speed = 2 v_speed = 3 }", 2.0f, {1.0f, 1.0f, 4.0f, 6.0f}},
        {"none", "", 1.0f, {0.0f, 0.0f, 0.1f, 0.1f}},
        {"texel offset, no texture", "texel_offset = \"2 1\"", 1.0f, {2.0f, 1.0f, 0.1f, 0.1f}},
        // Divided by slot 0's 16 x 8 texels.
        {"texel offset over slot 0",
         "texel_offset = \"2 1\" texture { slot = 0 name = \"tex/stone\" }",
         1.0f,
         {0.125f, 0.125f, 0.1f, 0.1f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VisualMaterial m;
        ASSERT_TRUE(from_text(m, material(c.extra)));
        VisualMaterial::reset_clock();
        VisualMaterial::advance_clock(c.seconds * 1000.0f);
        EXPECT_TRUE(m.begin(*rig.render, 0));
        expect_near(rig.vs(19), c.c19, 1e-5f);
        m.end(*rig.render, 0);
    }
    // Rows and cols of 0 count as 1.
    VisualMaterial zero;
    ASSERT_TRUE(read_record(zero, record_fixture("zero_rows")));
    VisualMaterial::reset_clock();
    VisualMaterial::advance_clock(5500.0f);
    EXPECT_TRUE(zero.begin(*rig.render, 0));
    expect_near(rig.vs(19), {1.0f, 1.0f, 0.0f, 0.0f});
    EXPECT_TRUE(VisualMaterial::reset_clock());
    EXPECT_EQ(VisualMaterial::clock(), 0.0f);
}

TEST(VisualMaterial, AnUnresolvedVariableLogsAtEveryBeginAndStopsTheUpload) {
    test::LogSession log;
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    VisualMaterial m;
    ASSERT_TRUE(from_text(m, material("variable { name = \"VP__NOPE\" kind = \"VP\" value = \"1 1 1 1\" }")));
    for (int round = 0; round < 2; ++round) {
        log.clear();
        m.begin(*rig.render, 0);
        EXPECT_EQ(on_channel(log, "error"), Lines{"variable \"VP__NOPE\" still unresolved, perhaps invalid name\n"});
        EXPECT_EQ(on_channel(log, "error", "RenderDX9").size(), 1u);
        m.end(*rig.render, 0);
    }
}

TEST(VisualMaterial, WithoutTheDiffuseSpecularVariableOrACameraBeginUsesTheDefaults) {
    test::AssertRecorder asserts;
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    rig.world->set_camera(nullptr);
    VisualMaterial m;
    ASSERT_TRUE(from_text(m, "material { lighting = \"PerVertex\" blending = \"Opaque\" reflection = \"None\" "
                             "morphing = \"None\" bump = \"None\" detail = \"None\" diffuse_alpha = \"Opacity\" "
                             "specular_level = 1 }"));
    EXPECT_TRUE(m.begin(*rig.render, 0));
    EXPECT_FALSE(asserts.fired("light"));
    EXPECT_TRUE(asserts.fired("ds"));
    // DS = (1, 0, 0, 0); the sun as the world has it; view direction (0, 0, 1).
    const std::pair<u32, V4> constants[] = {{6, {0.5f, 0.25f, 1.0f, 1.0f}},  {7, {0.0f, 0.0f, 0.0f, 0.0f}},
                                            {10, {0.0f, -1.0f, 0.0f, 0.0f}}, {12, {0.0f, 0.0f, 1.0f, 0.0f}},
                                            {13, {1.0f, 1.0f, 1.0f, 1.0f}},  {14, {0.0f, 0.0f, 0.0f, 0.0f}}};
    for (const auto& [reg, value] : constants) {
        SCOPED_TRACE(reg);
        expect_near(rig.ps(reg), value);
    }
    m.end(*rig.render, 0);
}

TEST(VisualMaterial, APipelineUnloadedAfterTheReadBindsNoShaders) {
    MaterialRig rig;
    ASSERT_TRUE(rig.ready);
    VisualMaterial m;
    ASSERT_TRUE(read_record(m, record_fixture("stone")));
    ASSERT_NE(m.rp_main(), nullptr);
    ASSERT_TRUE(rig.cache->unload_package("MatRP"));
    EXPECT_EQ(m.rp_main(), nullptr);
    rig.null->clear_calls();
    m.begin(*rig.render, 0);
    rig.render->flush_states();
    EXPECT_EQ(rig.state(D3DRS_ALPHABLENDENABLE), 1u);
    m.end(*rig.render, 0);
}

TEST(VisualMaterial, SetHsvBuildsTheColourMatrixFromClampedValues) {
    VisualMaterial m;
    m.set_hsv(0.0f, 1.0f, 1.0f);
    EXPECT_TRUE(m.flags() & VisualMaterial::flagColorCorrection);
    // The identity, within the precision of the constants (three decimals).
    for (u32 r = 0; r < 3; ++r)
        for (u32 c = 0; c < 4; ++c)
            EXPECT_NEAR(m.color_matrix_row(r)[c], r == c ? 1.0f : 0.0f, 0.0015f) << r << "," << c;
    VisualMaterial clamped, bounds;
    clamped.set_hsv(400.0f, -1.0f, 3.0f);
    bounds.set_hsv(180.0f, 0.0f, 2.0f);
    for (u32 r = 0; r < 3; ++r)
        expect_near(V4(clamped.color_matrix_row(r), clamped.color_matrix_row(r) + 4),
                    V4(bounds.color_matrix_row(r), bounds.color_matrix_row(r) + 4), 0.0f);
    // Saturation 0: every row is value x the luma weights.
    expect_near(V4(bounds.color_matrix_row(1), bounds.color_matrix_row(1) + 4), {0.598f, 1.174f, 0.228f, 0.0f}, 1e-6f);
    // Entries beyond what an s16 holds are written saturated: hue 90, saturation 2, value 2 give row 2
    // (0.598 + 5, 1.174 - 4.2, 0.228 - 0.812).
    VisualMaterial strong, back;
    strong.set_hsv(90.0f, 2.0f, 2.0f);
    ASSERT_TRUE(read_record(back, written(strong)));
    expect_near(V4(back.color_matrix_row(2), back.color_matrix_row(2) + 4),
                {32767.0f / 8192.0f, -3.026f, -0.584f, 0.0f}, 2.0f / 8192.0f);
    m.set_color(0.5f, 0.25f, 0.125f, 1.0f);
    EXPECT_TRUE(m.flags() & VisualMaterial::flagColorOverridden);
    expect_near(V4(m.tex_factor(), m.tex_factor() + 4), {0.5f, 0.25f, 0.125f, 1.0f});
}

} // namespace material_test
