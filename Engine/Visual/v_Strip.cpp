#include "Engine/Visual/v_Strip.h"

#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"

#include <cstdio>

namespace strip {

void Shaders::look_up() {
    if (_looked_up)
        return;
    VideoSystem* video = VideoSystem::Instance();
    _looked_up = true;
    _decl = video->get_vertex_decl("VDecl/PTC");
    _prog = video->get_vertex_prog(_program);
    static constexpr const char* Factors[3] = {"x1", "x2", "x4"};
    char name[96];
    for (u32 i = 0; i < 3; ++i) {
        std::snprintf(name, sizeof(name), "%s%s", _prefix, Factors[i]);
        _shader[i] = video->get_fragment_shader(name);
    }
}

void Shaders::select(RenderDX9& device, i32 overbright) const {
    device.set_vertex_decl(_decl);
    device.set_vertex_prog(_prog);
    if (overbright == 1)
        device.set_fragment_shader(_shader[0]);
    else if (overbright == 2)
        device.set_fragment_shader(_shader[1]);
    else if (overbright == 4)
        device.set_fragment_shader(_shader[2]);
}

} // namespace strip
