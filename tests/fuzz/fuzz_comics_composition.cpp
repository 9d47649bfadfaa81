// Fuzz target of the comics composition's loader: every input is written as a composition file and loaded (whatever
// form the parser detects), then played for a few steps, put in drawing order and drawn on a render over the null
// device. Counts, masks, channel keys and sizes from the input must keep the loader and the drawing bounded; nothing
// may crash, hang or touch memory it does not own.
#include "Core/base/Log.h"
#include "Driver/video/video_RenderDX9.h"
#include "Game/Comics/kt_ComicsComposition.h"

#include "fuzz_NullDevice.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = "fuzz-comics-" + std::to_string(getpid()) + ".composition.tc";
    static RenderDX9* render = [] {
        Log::set_level(0);
        RenderDX9* r = new RenderDX9();
        if (IDirect3DDevice9* device = fuzz_device()) {
            device->AddRef();
            r->attach_device(nullptr, device);
        }
        return r;
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    ktw1::ComicsComposition c;
    if (c.load(path.c_str(), "movie, extra")) {
        c.reset();
        c.play();
        for (f32 ms : {16.7f, 500.0f, 1.0e7f, 0.0f})
            c.update(ms);
        Array<u32> order;
        c.drawing_order(order);
        c.draw({0, 0, 16, 16}, true, render);
        c.draw({2, 3, 15, 9}, false, render);
    }
    std::remove(path.c_str());
    return 0;
}
