// The engine's record classes at start-up: the application's pre-initialisation registers the particle systems'
// and the 3D visualization's lists before the game's hook runs, so that the game world's and the cameras' lists,
// registered later, leave the shared names to the engine's records.
#include "Engine/Shell/g_Application.h"
#include "Engine/Shell/g_EngineRecordClasses.h"

#include "Core/da/da_Serializable.h"
#include "Engine/Camera/cam_ScenicConfig.h"
#include "Engine/Camera/cam_VehicleConfig.h"
#include "Engine/Game3D/World/g_RecordClasses.h"
#include "Engine/Particles/ps_Emitter.h"
#include "Engine/Particles/ps_SystemParam.h"
#include "Engine/Visual/pe_Default.h"
#include "Engine/Visual/v_RecordClasses.h"
#include "Engine/Visual/v_Surface.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Records, when the game's hook runs, whether the engine's records are registered already.
class HookApplication : public Application {
public:
    void on_pre_initialize() override {
        post_effect_at_hook = Serializable::find_class("pe_Default");
        area_at_hook = Serializable::find_class("area");
    }
    AttributeTable::Factory post_effect_at_hook = nullptr;
    AttributeTable::Factory area_at_hook = nullptr;
};

TEST(EngineRecordClasses, StartUpRegistersTheEnginesListsBeforeTheGameWorldAndTheCameras) {
    test::LogSession log;
    HookApplication app;
    app.pre_initialize();
    const AttributeTable::Factory area = ps__Emitter_Area::Area::attribute_table().factory();
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(app.post_effect_at_hook, pe_Default::Config::attribute_table().factory());
    EXPECT_EQ(app.area_at_hook, area);

    const u32 classes = Serializable::class_count();
    register_engine_record_classes(); // again: nothing changes
    EXPECT_EQ(Serializable::class_count(), classes);
    game3d::register_record_classes();
    cam::VehicleConfig::register_tables();
    EXPECT_EQ(Serializable::find_class("area"), area) << "the area emitter's, not the cameras'";
    EXPECT_NE(Serializable::find_class("area"), cam::ScenicConfig::Area::attribute_table().factory());
    EXPECT_EQ(Serializable::find_class("ps__SystemParam"), ps__SystemParam::attribute_table().factory());
    EXPECT_EQ(Serializable::find_class(ps__Emitter_Area::attribute_table().registry_name()),
              ps__Emitter_Area::attribute_table().factory());
    u32 count = 0;
    const AttributeTable* const* visual = visual_record_tables(count);
    ASSERT_EQ(count, 11u);
    for (u32 i = 0; i < count; ++i)
        EXPECT_EQ(Serializable::find_class(visual[i]->name()), visual[i]->factory()) << visual[i]->name();
    EXPECT_EQ(Serializable::find_class("Surface"), Surface::attribute_table().factory());
}

} // namespace
