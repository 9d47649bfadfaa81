// The effector records through their interfaces: texts against record_ref.py, factories, loads and bindings.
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

} // namespace effector_record_test
