// The envelope and effector records through their interfaces: texts against record_ref.py, zero-filled factory
// records, loads that keep what a file leaves out, and bindings (a bound colour is kept).
#include "Engine/Particles/ps_Effectors.h"

#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"

#include "RecordTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace effector_record_test {

using record_test::fixture;
using record_test::interface_of;
using record_test::saved_text;

struct EffectorRecord : ::testing::Test {
    EffectorRecord() {
        record_test::fixtures();
        ps_register_effector_tables();
        log.clear();
    }
    test::LogSession log;
    record_test::TempFolder folder;
};

TEST_F(EffectorRecord, TheThreePointColourEnvelopeSavesItsDefaultsAndKeepsABoundColour) {
    ps__ColorEnvelope3pt e;
    Serializable* s = interface_of(e);
    EXPECT_EQ(saved_text(*s, folder), test::read_file(fixture("color_envelope_3pt_default.tc")));

    ASSERT_TRUE(s->bind("peak_color", "#FF0000FF"));
    EXPECT_TRUE(s->is_bound("peak_color"));
    EXPECT_EQ(e.peak_color, 0xFFFFFFFFu);
    ASSERT_TRUE(s->bind("duration", "$(eval 3*1.5)"));
    EXPECT_EQ(e.duration, 4.5f);
    EXPECT_FALSE(s->set_float("duration", 1.0f));
    EXPECT_EQ(e.duration, 4.5f);
    Serializable::release(&e);

    Serializable* made = Serializable::create_object("Visualization.Effect.Effector_ColorEnvelope3pt");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->table(), &ps__ColorEnvelope3pt::attribute_table());
    const ps__ColorEnvelope3pt& zero = *static_cast<const ps__ColorEnvelope3pt*>(made->object());
    EXPECT_EQ(zero.duration, 0.0f);
    EXPECT_EQ(zero.fadeout_duration, 0.0f);
    EXPECT_EQ(zero.initial_color | zero.peak_color | zero.final_color, 0u);
    made->set_defaults();
    EXPECT_EQ(saved_text(*made, folder), test::read_file(fixture("color_envelope_3pt_default.tc")));
    record_test::free_made(made);
    EXPECT_TRUE(log.lines().empty());
}

// Each record saved with its constructor's defaults, and its factory's record after set_defaults.
template <class Record>
void expect_default_text(const record_test::TempFolder& folder, const char* registry_name, const char* file) {
    SCOPED_TRACE(registry_name);
    const std::string expected = test::read_file(fixture(file));
    Record r;
    EXPECT_EQ(saved_text(*interface_of(r), folder), expected);
    Serializable::release(&r);
    Serializable* made = Serializable::create_object(registry_name);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->table(), &Record::attribute_table());
    const u8* bytes = static_cast<const u8*>(made->object());
    for (u32 i = 0; i < sizeof(Record); ++i)
        ASSERT_EQ(bytes[i], 0u) << "byte " << i;
    made->set_defaults();
    EXPECT_EQ(saved_text(*made, folder), expected);
    record_test::free_made(made);
}

TEST_F(EffectorRecord, EveryRecordSavesItsDefaultsAsTheReferenceAndIsMadeZeroFilled) {
    expect_default_text<ps__Envelope_2pt>(folder, "ps__Envelope_2pt", "envelope_2pt_default.tc");
    expect_default_text<ps__Envelope_3pt>(folder, "ps__Envelope_3pt", "envelope_3pt_default.tc");
    expect_default_text<ps__ColorEnvelope2pt>(folder, "Visualization.Effect.Effector_ColorEnvelope2pt",
                                              "color_envelope_2pt_default.tc");
    expect_default_text<ps__ColorEnvelope4pt>(folder, "Visualization.Effect.Effector_ColorEnvelope4pt",
                                              "color_envelope_4pt_default.tc");
    expect_default_text<ps__Effector_ColorByDepth>(folder, "Visualization.Effect.Effector_ColorByDepth",
                                                   "color_by_depth_default.tc");
    expect_default_text<ps__Effector_AttractionA>(folder, "Visualization.Effect.Effector_AttractionA",
                                                  "attraction_default.tc");
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(EffectorRecord, ColourByDepthLoadsOnlyThePlanesTheFileHolds) {
    ps__Effector_ColorByDepth d;
    d.near_plane.offset = -5.0f;
    Serializable* s = interface_of(d);
    ASSERT_TRUE(s->load_file(fixture("in_far_plane.tc").c_str()));
    EXPECT_EQ(d.near_plane.offset, -5.0f);
    EXPECT_EQ(d.far_plane.offset, 3.0f);
    EXPECT_EQ(d.far_plane.alpha, 0.25f);
    EXPECT_EQ(s->get_float("near_plane.offset"), -5.0f);
    EXPECT_EQ(s->get_color("far_plane.color"), 0xFF000000u);
    EXPECT_EQ(s->get_float("offset"), 0.0f);
    d.near_plane.offset = -1.0f;
    EXPECT_EQ(saved_text(*s, folder), test::read_file(fixture("in_far_plane.expected")));

    // A bound float takes its value; a bound colour keeps its own.
    ASSERT_TRUE(s->bind("near_plane.alpha", "$(eval 1/4)"));
    EXPECT_EQ(d.near_plane.alpha, 0.25f);
    EXPECT_FALSE(s->set_float("near_plane.alpha", 1.0f));
    ASSERT_TRUE(s->bind("far_plane.color", "#FF0000FF"));
    EXPECT_EQ(d.far_plane.color, 0xFF000000u);
    Serializable::release(&d);
}

} // namespace effector_record_test
