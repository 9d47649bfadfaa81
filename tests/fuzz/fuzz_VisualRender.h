// The render the fuzz targets of the visual loaders draw with: a RenderDX9 over the shared null device,
// with the resource cache and the render pipeline pools made ready, on first use and kept for the run.
#pragma once

#include "Core/rc/rc_ResourceCache.h"
#include "Driver/video/video_RenderDX9.h"
#include "Engine/Visual/v_RenderPipeline.h"

#include "fuzz_NullDevice.h"

inline RenderDX9& fuzz_visual_render() {
    static RenderDX9* render = [] {
        RenderDX9* made = new RenderDX9();
        made->attach_device(nullptr, fuzz_device());
        ResourceCache::Instance()->initialize();
        RenderPipeline::initialize();
        return made;
    }();
    return *render;
}
