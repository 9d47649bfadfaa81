#include "Game/App/kt_Stage.h"

#include "Driver/video/video_RenderDX9.h"

namespace ktw1 {

GameStage::~GameStage() = default;

void GameStage::begin_device_frame(RenderDX9& render, u32 clear_colour) {
    render.begin();
    render.clear(clear_colour, 1.0f);
    render.set_z_enable(true);
    render.set_z_write(true);
    render.set_z_func(4);
    render.set_lighting(false);
    render.set_mip_lod_bias(0, -0.5f);
    render.set_mip_lod_bias(2, -0.5f);
}

} // namespace ktw1
