#include "Engine/Visual/v_RenderPipeline.h"

#include "Core/io/io_MemStream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/VideoTestSupport.h"
#include "Driver/video/video_Shaders.h"
#include "Driver/video/video_SystemDX9.h"
#include "tools/package_builder.h"
#include "tools/render_pipeline_writer.h"

#include "VisualTestSupport.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <sstream>
#include <tuple>

namespace render_pipeline_test {

using Lines = std::vector<std::string>;
using video_test::unnumbered_calls;

std::vector<u8> read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<u8>((std::istreambuf_iterator<char>(in)), {});
}

// The command's output; its exit status in status.
std::string run(const std::string& command, int* status) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return out;
    char buffer[256];
    for (size_t n; (n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;)
        out.append(buffer, n);
    const int code = pclose(pipe);
    *status = WIFEXITED(code) ? WEXITSTATUS(code) : -1;
    return out;
}

// A folder of its own, removed with the object.
struct PackageDir {
    PackageDir() {
        char pattern[] = "/tmp/pipeline_test_XXXXXX";
        if (mkdtemp(pattern))
            path = pattern;
    }
    ~PackageDir() {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

// The payloads the fixture script lays out from the format's rules.
const std::string& fixture_dir() {
    static const std::string dir = [] {
        const std::string command = std::string("/usr/bin/python3 '") + TARVOS_PIPELINE_FIXTURE_SCRIPT + "' '" +
                                    TARVOS_PIPELINE_FIXTURE_DIR + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return std::string(TARVOS_PIPELINE_FIXTURE_DIR);
    }();
    return dir;
}

std::vector<u8> payload(const std::string& name) {
    const std::vector<u8> bytes = read_bytes(fixture_dir() + "/" + name + ".payload");
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

std::string source_file(const std::string& name) {
    return std::string(TARVOS_PIPELINE_SOURCES) + "/" + name;
}

std::string text_of(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

Lines with_channel(test::LogSession& log, const std::string& kind, const std::string& channel = "RenderPipeline") {
    return visual_test::logged(log, kind, channel);
}

u32 hash(const char* name) {
    return StringUtil::hash(name);
}

// A render device on the null backend, the process's resource cache with the two pipeline pools, and
// packages made in memory. Everything goes when it goes.
class PipelineRig {
public:
    PipelineRig() {
        cache->initialize();
        RenderPipeline::initialize();
    }
    ~PipelineRig() {
        cache->unload_all_packages();
        RenderPipeline::uninitialize();
        cache->uninitialize();
    }
    PipelineRig(const PipelineRig&) = delete;
    PipelineRig& operator=(const PipelineRig&) = delete;

    // A package of the resources {class, name, payload}.
    bool load(const char* package, const std::vector<std::tuple<std::string, std::string, std::vector<u8>>>& items) {
        tp25::Package p;
        for (const auto& [cls, name, bytes] : items)
            p.add(cls, name, tp25::RenderPipelineVersion, bytes);
        return visual_test::load_package(package, p, packages);
    }
    bool load_config(const char* name, const std::vector<u8>& bytes) {
        return load(name, {{RenderPipelineCfg2::ClassName, name, bytes}});
    }

    video_test::RenderRig device;
    ResourceCache* cache = ResourceCache::Instance();
    std::vector<std::vector<u8>> packages;
};

// ---- the writer against the layout ----

TEST(RenderPipelineWriter, TheDescriptionsGiveTheBytesLaidOutFromTheFormat) {
    struct Case {
        const char* source;
        const char* fixture;
        bool (*writer)(const std::string&, std::vector<u8>&, std::string&);
    };
    const Case cases[] = {
        {"base.rp.tc", "base_pipeline", tp25::render_pipeline_payload},
        {"statics.rpcfg.tc", "statics_config", tp25::render_pipeline_config_payload},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        std::vector<u8> written;
        std::string error;
        ASSERT_TRUE(c.writer(text_of(source_file(c.source)), written, error)) << error;
        EXPECT_EQ(written, payload(c.fixture));
    }
    tp25::register_render_pipeline_writers();
    EXPECT_EQ(tp25::class_version("RenderPipeline2"), 1);
    EXPECT_EQ(tp25::class_version("RenderPipelineCfg2"), 1);
}

TEST(RenderPipelineWriter, DescriptionErrorsNameTheEntry) {
    struct Case {
        bool config;
        const char* text;
        const char* error;
    };
    const char* key = "lighting = \"PerVertex\" blending = \"Opaque\" reflection = \"None\" morphing = \"None\" "
                      "bump = \"None\" shadows = \"None\" detail = \"None\" color_corr = \"None\" ";
    const std::string ok_variant = std::string(key) + "diffuse_alpha = \"Opacity\"";
    const std::string cases_text[] = {
        "other { }",
        "pipeline { variant { " + std::string(key) + " } }",
        "pipeline { variant { " + std::string(key) + "diffuse_alpha = \"Opaque\" } }",
        "pipeline { variant { " + ok_variant + " further = \"1 2\" } }",
        "pipeline { variant { " + ok_variant + " further = \"1 2 256\" } }",
        "pipeline { no_cull = 1 }",
        "pipeline { shader { } }",
        "pipeline_config { variables { VP__A = 256 } }",
        "pipeline_config { variables { VP__A = 1.5 } }",
        "pipeline_config { statics { VP__A = \"1 2 3\" } }",
    };
    const Case cases[] = {
        {false, cases_text[0].c_str(), "no \"pipeline\" block"},
        {false, cases_text[1].c_str(), "variant 0: diffuse_alpha: an item name in quotes is required"},
        {false, cases_text[2].c_str(), "variant 0: diffuse_alpha: unknown item \"Opaque\""},
        {false, cases_text[3].c_str(), "variant 0: further: three numbers in quotes"},
        {false, cases_text[4].c_str(), "variant 0: further: whole numbers from 0 to 255"},
        {false, cases_text[5].c_str(), "no_cull: true or false"},
        {false, cases_text[6].c_str(), "unknown block \"shader\" (variant)"},
        {true, cases_text[7].c_str(), "variable VP__A: a register from 0 to 255"},
        {true, cases_text[8].c_str(), "variable VP__A: a register from 0 to 255"},
        {true, cases_text[9].c_str(), "static VP__A: four or sixteen numbers in quotes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<u8> out = {1, 2, 3};
        std::string error;
        const bool ok = c.config ? tp25::render_pipeline_config_payload(c.text, out, error)
                                 : tp25::render_pipeline_payload(c.text, out, error);
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(out, (std::vector<u8>{1, 2, 3}));
    }
}

// ---- description -> tp25pack -> package -> load -> dump ----

TEST(RenderPipeline2, APackedDescriptionLoadsAndDumpsAsTheFormatSays) {
    test::LogSession log;
    d3d9::clear_failures();
    d3d9::select_backend(d3d9::backendNull);
    const u32 leaks_before = d3d9::leaked_objects();
    WindowServices services;
    services.client_size = &video_test::client_size_of;
    Core::Instance()->set_window_services(services);
    Core::Instance()->set_window(&video_test::g_main_window, 1);
    {
        PipelineRig rig;
        PackageDir dir;
        rig.cache->search_paths().add(dir.path.c_str());
        VideoSystem* video = VideoSystem::Instance();
        ASSERT_TRUE(video->initialize(nullptr));
        // The shaders first, then the pipeline, packed by the tool as users run it.
        const std::string shaders = std::string(TARVOS_TOOL_FIXTURES) + "/shaders/";
        const std::string commands[] = {
            std::string("'") + TARVOS_TP25PACK + "' '" + dir.file("Shaders.tp25") +
                "' 'VertexDecl:VDecl/PNTC:" + shaders + "default.vdecl' 'VertexProg:VProg/base:" + shaders +
                "default.vsh' 'FragmentShader:FShader/base:" + shaders + "default.psh'",
            std::string("'") + TARVOS_TP25PACK + "' '" + dir.file("Pipes.tp25") +
                "' 'RenderPipeline2:RP/base:" + source_file("base.rp.tc") + "'",
        };
        for (const std::string& command : commands) {
            int status = -1;
            const std::string out = run(command + " 2>&1", &status);
            ASSERT_EQ(status, 0) << out;
        }
        ASSERT_TRUE(rig.cache->load_package("Shaders"));
        ASSERT_TRUE(rig.cache->load_package("Pipes"));
        EXPECT_TRUE(with_channel(log, "error").empty());

        const Handle handle = RenderPipeline2::handle_by_name("RP/base");
        auto* pipeline = static_cast<RenderPipeline2*>(Handle::get(handle));
        ASSERT_NE(pipeline, nullptr);
        EXPECT_EQ(RenderPipeline2::find_class("base"), pipeline);
        ASSERT_EQ(pipeline->variant_count(), 2u);
        const RenderPipeline2::Variant& first = pipeline->variant(0);
        EXPECT_EQ(first.vertex_decl.handle, video->get_vertex_decl("VDecl/PNTC").handle);
        EXPECT_EQ(first.vertex_prog.handle, video->get_vertex_prog("VProg/base").handle);
        EXPECT_EQ(first.fragment_shader.handle, video->get_fragment_shader("FShader/base").handle);
        const RenderPipeline2::Variant& second = pipeline->variant(1);
        EXPECT_EQ(second.flags, 5u);
        EXPECT_EQ(std::vector<i32>(second.further, second.further + 3), (std::vector<i32>{3, 7, 255}));
        EXPECT_EQ(std::vector<i32>(second.constant, second.constant + 4), (std::vector<i32>{1, 1, 1, 1}));
        EXPECT_TRUE(second.vertex_prog.handle.is_null());
        EXPECT_TRUE(second.fragment_shader.handle.is_null());

        log.clear();
        pipeline->dump();
        EXPECT_EQ(log.raw_text(), text_of(source_file("base.rp.dump")));

        // Unloaded with its package, the pipeline is seen as absent through its handle.
        ASSERT_TRUE(rig.cache->unload_package("Pipes"));
        EXPECT_EQ(Handle::get(handle), nullptr);
        EXPECT_EQ(RenderPipeline2::find_class("base"), nullptr);
        EXPECT_TRUE(RenderPipeline2::loaded().empty());
        rig.cache->unload_all_packages();
        video->uninitialize();
    }
    Core::Instance()->set_window_services(WindowServices());
    Core::Instance()->set_window(nullptr, 1);
    EXPECT_EQ(d3d9::leaked_objects(), leaks_before);
}

// ---- pipelines on the null backend ----

TEST(RenderPipeline2, TheFirstLoadedPipelineOfAClassIsFoundUntilItIsUnloaded) {
    PipelineRig rig;
    const std::vector<u8> bytes = payload("base_pipeline");
    ASSERT_TRUE(rig.load("First", {{RenderPipeline2::ClassName, "RP/first", bytes}}));
    ASSERT_TRUE(rig.load("Second", {{RenderPipeline2::ClassName, "RP/second", bytes}}));
    auto* first = static_cast<RenderPipeline2*>(Handle::get(RenderPipeline2::handle_by_name("RP/first")));
    auto* second = static_cast<RenderPipeline2*>(Handle::get(RenderPipeline2::handle_by_name("RP/second")));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(RenderPipeline2::find_class("base"), first);
    EXPECT_EQ(RenderPipeline2::find_class("Base"), nullptr);
    ASSERT_TRUE(rig.cache->unload_package("First"));
    EXPECT_EQ(RenderPipeline2::find_class("base"), second);
    // Loaded again, it comes after the other.
    ASSERT_TRUE(rig.load("First", {{RenderPipeline2::ClassName, "RP/first", bytes}}));
    EXPECT_EQ(RenderPipeline2::find_class("base"), second);
    EXPECT_EQ(RenderPipeline2::loaded().count(), 2u);
}

TEST(RenderPipeline2, BindingTurnsOffWhatTheFlagsSayAndUnbindingTurnsItBackOn) {
    PipelineRig rig;
    ASSERT_TRUE(rig.device.ready());
    RenderDX9& render = *rig.device.render;
    RenderPipeline2::Variant v = {};
    struct Case {
        u32 flags;
        Lines bound, unbound;
    };
    const Case cases[] = {
        {0, {}, {}},
        {1, {video_test::rs(D3DRS_ZENABLE, 0)}, {video_test::rs(D3DRS_ZENABLE, 1)}},
        {2, {video_test::rs(D3DRS_ZWRITEENABLE, 0)}, {video_test::rs(D3DRS_ZWRITEENABLE, 1)}},
        {4, {video_test::rs(D3DRS_CULLMODE, D3DCULL_NONE)}, {video_test::rs(D3DRS_CULLMODE, D3DCULL_CCW)}},
        {7,
         {video_test::rs(D3DRS_ZENABLE, 0), video_test::rs(D3DRS_ZWRITEENABLE, 0),
          video_test::rs(D3DRS_CULLMODE, D3DCULL_NONE)},
         {video_test::rs(D3DRS_ZENABLE, 1), video_test::rs(D3DRS_ZWRITEENABLE, 1),
          video_test::rs(D3DRS_CULLMODE, D3DCULL_CCW)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        rig.device.settle();
        v.flags = c.flags;
        v.bind(render);
        Lines bound = rig.device.draw_calls();
        Lines expected_bound = c.bound, expected_unbound = c.unbound;
        std::sort(expected_bound.begin(), expected_bound.end());
        std::sort(expected_unbound.begin(), expected_unbound.end());
        std::sort(bound.begin(), bound.end());
        EXPECT_EQ(bound, expected_bound);
        v.unbind(render);
        Lines unbound = rig.device.draw_calls();
        std::sort(unbound.begin(), unbound.end());
        EXPECT_EQ(unbound, expected_unbound);
    }
}

TEST(RenderPipeline2, AVariantNamingNoLoadedShaderBindsNullHandles) {
    test::LogSession log;
    PipelineRig rig;
    ASSERT_TRUE(rig.device.ready());
    // No shader pool holds the names: the variants keep null handles.
    ASSERT_TRUE(rig.load("Pipes", {{RenderPipeline2::ClassName, "RP/base", payload("base_pipeline")}}));
    const RenderPipeline2* pipeline = RenderPipeline2::find_class("base");
    ASSERT_NE(pipeline, nullptr);
    const RenderPipeline2::Variant& v = pipeline->variant(0);
    EXPECT_TRUE(v.vertex_decl.handle.is_null() && v.vertex_prog.handle.is_null() && v.fragment_shader.handle.is_null());
    RenderDX9& render = *rig.device.render;
    render.set_vertex_decl(RenderDX9::default_marker<VertexDeclDX9>());
    render.set_vertex_prog(RenderDX9::default_marker<VertexProgDX9>());
    render.set_fragment_shader(RenderDX9::default_marker<FragmentShaderDX9>());
    rig.device.settle();
    v.bind(render);
    const f32 vertices[12] = {};
    render.primitive_up(D3DPT_TRIANGLELIST, 1, vertices, 16);
    const Lines calls = unnumbered_calls(*rig.device.null);
    for (const char* call :
         {"SetVertexDeclaration(null) = D3D_OK", "SetVertexShader(null) = D3D_OK", "SetPixelShader(null) = D3D_OK"})
        EXPECT_NE(std::find(calls.begin(), calls.end(), call), calls.end()) << call;
    log.clear();
    pipeline->variant(1).dump(2);
    EXPECT_NE(log.raw_text().find("  vdecl         : <none>\n  vprog         : <none>\n  fshader       : <none>\n"),
              std::string::npos)
        << log.raw_text();
}

TEST(RenderPipeline2, FindingAVariantComparesTheNineKeyFieldsAndLogsAMiss) {
    test::LogSession log;
    PipelineRig rig;
    ASSERT_TRUE(rig.load("Pipes", {{RenderPipeline2::ClassName, "RP/base", payload("base_pipeline")}}));
    const RenderPipeline2* pipeline = RenderPipeline2::find_class("base");
    ASSERT_NE(pipeline, nullptr);
    MaterialKey key;
    const i32 second[9] = {8, 2, 2, 2, 3, 2, 13, 1, 2};
    std::copy(second, second + 9, key.fields);
    // Fields 9 to 15 take no part.
    key.fields[9] = 77, key.fields[15] = -3;
    EXPECT_EQ(pipeline->find_variant(key), &pipeline->variant(1));
    key.fields[MaterialKey::fieldDetail] = 0;
    key.fields[MaterialKey::fieldColorCorr] = 0;
    EXPECT_EQ(pipeline->find_variant(key), nullptr);
    key.fields[MaterialKey::fieldColorCorr] = 1;
    key.fields[MaterialKey::fieldLighting] = 3;
    key.fields[MaterialKey::fieldShadows] = 4;
    log.clear();
    EXPECT_EQ(pipeline->find_variant(key), nullptr);
    EXPECT_EQ(with_channel(log, "warning"), Lines{"not found variant for RP \"RP/base\":\n"
                                                  "  lighting      : <unknown>\n"
                                                  "  blending      : Alpha\n"
                                                  "  reflection    : Cubemap\n"
                                                  "  morphing      : OneMap\n"
                                                  "  bump          : Dot3\n"
                                                  "  detail        : None\n"
                                                  "  color-corr    : Matrix4x3\n"
                                                  "  shadows       : <unknown>\n"
                                                  "  diffuse-alpha : Luminosity\n"});
}

// The pipeline payloads whose counts do not fit the bytes: each load fails cleanly; a pipeline that was
// loaded keeps its variants.
TEST(RenderPipeline2, ADamagedPipelineLoadsAsFalse) {
    test::LogSession log;
    PipelineRig rig;
    const char* damaged[] = {"pipeline_huge_variant_count", "pipeline_variants_past_end", "pipeline_short_header",
                             "pipeline_names_past_end"};
    for (const char* name : damaged) {
        SCOPED_TRACE(name);
        std::vector<u8> record(ResourceHeader::Size);
        const std::vector<u8> bytes = payload(name);
        ResourceHeader header;
        header.record_size = u32(ResourceHeader::CountedSize + bytes.size());
        header.payload_size = u32(bytes.size());
        header.encode(record.data());
        record.insert(record.end(), bytes.begin(), bytes.end());
        RenderPipeline2 pipeline("RP/damaged");
        {
            InMemStream good(nullptr, 0);
            std::vector<u8> good_record = record;
            const std::vector<u8> base = payload("base_pipeline");
            good_record.resize(ResourceHeader::Size);
            good_record.insert(good_record.end(), base.begin(), base.end());
            good.set_buffer(good_record.data(), u32(good_record.size()));
            ASSERT_TRUE(pipeline.load(good));
        }
        log.clear();
        InMemStream stream(record.data(), u32(record.size()));
        EXPECT_FALSE(pipeline.load(stream));
        EXPECT_FALSE(with_channel(log, "error").empty());
        EXPECT_EQ(pipeline.variant_count(), 2u);
        EXPECT_STREQ(pipeline.class_name(), "base");
        EXPECT_EQ(RenderPipeline2::loaded().count(), 1u);
    }
    EXPECT_TRUE(RenderPipeline2::loaded().empty());
}

// ---- configurations and static variables ----

TEST(RenderPipeline, StaticsAreEnteredOnlyForRegisteredVariablesAndMatricesThatFit) {
    test::LogSession log;
    PipelineRig rig;
    ASSERT_TRUE(rig.load_config("RPcfg/statics", payload("statics_config")));
    log.clear();
    ASSERT_TRUE(RenderPipeline::apply_config("RPcfg/statics"));
    EXPECT_EQ(RenderPipeline::variable_register("VP__LOW"), 2);
    EXPECT_EQ(RenderPipeline::variable_register(hash("VP__LATE")), 253);
    EXPECT_EQ(RenderPipeline::variable_register("VP__NOPE"), -1);
    EXPECT_EQ(with_channel(log, "warning"),
              (Lines{"static 4x4f-var \"VP__LATE\" at c253 would pass c255, ignoring add\n",
                     "unknown variable \"VP__NOPE\", ignoring add static 4f-var\n"}));
    EXPECT_EQ(RenderPipeline::static_vector(hash("VP__NOPE")), nullptr);
    EXPECT_EQ(RenderPipeline::static_matrix(hash("VP__LATE")), nullptr);
    ASSERT_NE(RenderPipeline::static_matrix(hash("VP__EDGE")), nullptr);
    EXPECT_EQ(RenderPipeline::static_matrix(hash("VP__EDGE"))->reg, 252u);
    const RenderPipeline::StaticVector* high = RenderPipeline::static_vector(hash("VP__HIGH"));
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(std::vector<f32>(high->values, high->values + 4), (std::vector<f32>{5, 6, 7, 8}));

    log.clear();
    EXPECT_FALSE(RenderPipeline::set_static_4f(HString("VP__NOPE"), 1, 2, 3, 4));
    char by_hash[64];
    StringUtil::format(by_hash, sizeof(by_hash), "unknown static 4f-var %08X\", ignoring set\n", hash("VP__NOPE"));
    EXPECT_EQ(with_channel(log, "warning"), (Lines{by_hash, "unknown static 4f-var \"VP__NOPE\", ignoring set\n"}));
    log.clear();
    EXPECT_FALSE(RenderPipeline::set_static_4x4f(HString("VP__HIGH"), nullptr));
    StringUtil::format(by_hash, sizeof(by_hash), "unknown static 4x4f-var %08X, ignoring set\n", hash("VP__HIGH"));
    EXPECT_EQ(with_channel(log, "warning"), (Lines{by_hash, "unknown static 4x4f-var \"VP__HIGH\", ignoring set\n"}));

    // The registry and vectors go with the next configuration; no configuration of that name changes nothing.
    EXPECT_FALSE(RenderPipeline::apply_config("RPcfg/none"));
    EXPECT_EQ(RenderPipeline::variable_register("VP__LOW"), 2);
}

TEST(RenderPipeline, AtLogLevelFiveTheApplicationListsEveryEntry) {
    test::LogSession log;
    PipelineRig rig;
    ASSERT_TRUE(rig.load_config("RPcfg/statics", payload("statics_config")));
    Log::set_level(5);
    log.clear();
    ASSERT_TRUE(RenderPipeline::apply_config("RPcfg/statics"));
    EXPECT_EQ(with_channel(log, "note"), Lines{"applying config \"RPcfg/statics\":\n"});
    std::string expected = "  5 variables:\n";
    char line[128];
    for (const auto& [name, reg] : std::vector<std::pair<const char*, u32>>{
             {"VP__LOW", 2}, {"VP__HIGH", 4}, {"VP__MATRIX", 8}, {"VP__EDGE", 252}, {"VP__LATE", 253}}) {
        std::snprintf(line, sizeof(line), "    %-24s -> %u\n", name, reg);
        expected += line;
    }
    expected += "  6 static variables:\n";
    expected += "    VP__LOW                  = {1.000000, 2.000000, 3.000000, 4.000000}\n";
    expected += "    VP__HIGH                 = {5.000000, 6.000000, 7.000000, 8.000000}\n";
    expected += "    VP__MATRIX               = {...}\n";
    expected += "    VP__EDGE                 = {...}\n";
    expected += "    VP__LATE                 = {...}\n";
    expected += "    VP__NOPE                 = {9.000000, 9.000000, 9.000000, 9.000000}\n";
    EXPECT_EQ(log.raw_text(), expected);
}

TEST(RenderPipeline, UploadsSendChangedStaticsAndRegistersBelowFourAtEveryCall) {
    test::LogSession log;
    PipelineRig rig;
    ASSERT_TRUE(rig.device.ready());
    RenderDX9& render = *rig.device.render;
    d3d9::NullBackend& null = *rig.device.null;
    ASSERT_TRUE(rig.load_config("RPcfg/statics", payload("statics_config")));
    ASSERT_TRUE(RenderPipeline::apply_config("RPcfg/statics"));
    const std::string low = "SetVertexShaderConstantF(2, ptr, 1) = D3D_OK",
                      high = "SetVertexShaderConstantF(4, ptr, 1) = D3D_OK",
                      matrix = "SetVertexShaderConstantF(8, ptr, 4) = D3D_OK",
                      edge = "SetVertexShaderConstantF(252, ptr, 4) = D3D_OK",
                      fragment = "SetPixelShaderConstantF(0, ptr, 2) = D3D_OK";
    // The vertex constants in the order of the tables' slots, sorted here; the fragment constants last.
    auto upload = [&] {
        null.clear_calls();
        EXPECT_TRUE(RenderPipeline::upload_static_vars(render));
        Lines calls = unnumbered_calls(null);
        if (!calls.empty())
            std::sort(calls.begin(), calls.end() - 1);
        return calls;
    };
    auto sorted = [](Lines calls) {
        std::sort(calls.begin(), calls.end() - 1);
        return calls;
    };
    EXPECT_EQ(upload(), sorted({matrix, edge, low, high, fragment}));
    f32 readback[8] = {};
    ASSERT_EQ(rig.device.device()->GetPixelShaderConstantF(0, readback, 2), D3D_OK);
    EXPECT_EQ(std::vector<f32>(readback, readback + 8), (std::vector<f32>{1, 1, 1, 1, 0, 0, 0, 1}));
    ASSERT_EQ(rig.device.device()->GetVertexShaderConstantF(8, readback, 2), D3D_OK);
    EXPECT_EQ(std::vector<f32>(readback, readback + 8), (std::vector<f32>{0.5, 1.5, 2.5, 3.5, 4.5, 5.5, 6.5, 7.5}));

    // Unchanged: only c2 and the fragment constants.
    EXPECT_EQ(upload(), (Lines{low, fragment}));
    ASSERT_TRUE(RenderPipeline::set_static_4f(hash("VP__HIGH"), 1, 1, 1, 1));
    EXPECT_EQ(upload(), sorted({low, high, fragment}));
    EXPECT_EQ(upload(), (Lines{low, fragment}));

    // A null matrix only asks whether the matrix exists.
    ASSERT_TRUE(RenderPipeline::set_static_4x4f(hash("VP__MATRIX"), nullptr));
    EXPECT_EQ(upload(), (Lines{low, fragment}));
    EXPECT_EQ(RenderPipeline::static_matrix(hash("VP__MATRIX"))->values[0], 0.5f);
    const f32 m[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    ASSERT_TRUE(RenderPipeline::set_static_4x4f(HString("VP__MATRIX"), m));
    EXPECT_EQ(upload(), sorted({matrix, low, fragment}));

    // A failed upload keeps the static dirty and fails the upload.
    ASSERT_TRUE(RenderPipeline::set_static_4f(hash("VP__HIGH"), 2, 2, 2, 2));
    ASSERT_TRUE(d3d9::inject_failure(d3d9::methodSetVertexShaderConstantF, 2, E_FAIL));
    EXPECT_FALSE(RenderPipeline::upload_static_vars(render));
    d3d9::clear_failures();
    EXPECT_TRUE(RenderPipeline::static_vector(hash("VP__HIGH"))->dirty);
    EXPECT_EQ(upload(), sorted({low, high, fragment}));
}

TEST(RenderPipeline, TheBaseConfigurationAppliesTwiceToTheSameRegistryAndKeepsTheMatrices) {
    test::LogSession log;
    PipelineRig rig;
    const std::vector<u8> package = read_bytes(TARVOS_BASE_RP_PACKAGE);
    ASSERT_FALSE(package.empty());
    InMemStream stream(package.data(), u32(package.size()));
    ASSERT_TRUE(rig.cache->load_builtin_package(stream, "BaseRP"));
    struct Variable {
        const char* name;
        int reg;
        bool matrix;
    };
    const Variable variables[] = {
        {"VP__XFORM", 28, true},
        {"VP__WORLD", 36, true},
        {"VP__WORLD_INVERSE", 44, true},
        {"VP__VIEWPROJECTION", 52, true},
        {"VP__MORPHING_RATIO", 11, false},
        {"VP__AMBIENT", 16, false},
        {"VP__SWAY_DIRECTION", 17, false},
        {"VP__SWAY_PARAM", 21, false},
        {"VP__DIFFUSE_SPECULAR", 23, false},
        {"VP__CAMERA_DIRECTION", 64, false},
        {"VP__CAMERA_POSITION", 65, false},
    };
    const f32 m[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        log.clear();
        ASSERT_TRUE(RenderPipeline::apply_config("RPcfg/base"));
        EXPECT_TRUE(with_channel(log, "warning").empty());
        for (const Variable& v : variables) {
            EXPECT_EQ(RenderPipeline::variable_register(v.name), v.reg) << v.name;
            // Clear of the registers the draw paths write and of those uploaded at every draw.
            EXPECT_TRUE(v.reg >= 4 && v.reg != 22 && !(v.reg >= 67 && v.reg <= 250)) << v.name;
        }
        const RenderPipeline::StaticMatrix* world = RenderPipeline::static_matrix(hash("VP__WORLD"));
        ASSERT_NE(world, nullptr);
        EXPECT_EQ(world->reg, 36u);
        EXPECT_EQ(world->values[0], round == 0 ? 1.0f : 2.0f);
        ASSERT_TRUE(RenderPipeline::set_static_4x4f(HString("VP__WORLD"), m));
        EXPECT_NE(RenderPipeline::static_vector(hash("VP__AMBIENT")), nullptr);
        EXPECT_EQ(RenderPipeline::static_vector(hash("VP__CAMERA_POSITION")), nullptr);
    }
}

// The configuration payloads whose counts do not fit: none applies, and what the last one set stays.
TEST(RenderPipeline, ADamagedConfigurationAppliesAsFalseAndChangesNothing) {
    test::LogSession log;
    PipelineRig rig;
    ASSERT_TRUE(rig.load_config("RPcfg/statics", payload("statics_config")));
    ASSERT_TRUE(RenderPipeline::apply_config("RPcfg/statics"));
    const char* damaged[] = {"config_short_pool",         "config_short_variables",    "config_short_statics",
                             "config_short_static_value", "config_short_matrix_value", "config_no_static_count"};
    for (const char* name : damaged) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(rig.load_config(name, payload(name)));
        log.clear();
        EXPECT_FALSE(RenderPipeline::apply_config(name));
        EXPECT_EQ(with_channel(log, "error").size(), 1u);
        EXPECT_EQ(RenderPipeline::variable_register("VP__LOW"), 2);
        EXPECT_EQ(RenderPipeline::variable_register("VP__A"), -1);
        EXPECT_NE(RenderPipeline::static_vector(hash("VP__LOW")), nullptr);
    }
    // A record whose payload size passes its bytes does not load.
    std::vector<u8> record(ResourceHeader::Size);
    ResourceHeader header;
    header.record_size = ResourceHeader::CountedSize + 8;
    header.payload_size = 0x7FFFFFFF;
    header.encode(record.data());
    record.resize(record.size() + 8);
    RenderPipelineCfg2 config("RPcfg/short");
    InMemStream stream(record.data(), u32(record.size()));
    log.clear();
    EXPECT_FALSE(config.load(stream));
    EXPECT_EQ(config.payload_size(), 0u);
    EXPECT_EQ(with_channel(log, "error").size(), 1u);
}

TEST(RenderPipeline, EntriesWithBadNamesAreRefusedOneByOne) {
    test::LogSession log;
    PipelineRig rig;
    struct Case {
        const char* fixture;
        Lines warnings;
    };
    const Case cases[] = {
        {"config_offset_outside_pool",
         {"\"config_offset_outside_pool\": name offset 52 outside the 12-byte string pool, ignoring entry\n",
          "\"config_offset_outside_pool\": name offset 16777215 outside the 12-byte string pool, ignoring entry\n"}},
        {"config_name_without_nul",
         {"\"config_name_without_nul\": name at offset 6 has no end in the string pool, ignoring entry\n"}},
        {"config_unknown_kind", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ASSERT_TRUE(rig.load_config(c.fixture, payload(c.fixture)));
        log.clear();
        ASSERT_TRUE(RenderPipeline::apply_config(c.fixture));
        EXPECT_EQ(with_channel(log, "warning"), c.warnings);
        EXPECT_EQ(RenderPipeline::variable_register("VP__A"), 11);
        const RenderPipeline::StaticVector* a = RenderPipeline::static_vector(hash("VP__A"));
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(std::vector<f32>(a->values, a->values + 4), (std::vector<f32>{1, 2, 3, 4}));
    }
}

} // namespace render_pipeline_test
