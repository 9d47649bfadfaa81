// The configuration the video system's tests hand to VideoSystem::initialize.
#pragma once

#include "Core/da/da_Tree.h"

namespace test {

// config/module/VideoSystem with render/backbuffer_size of width x height, made in an empty tree; the
// VideoSystem node's id.
inline i32 video_config(DataTree& tree, u32 width, u32 height) {
    tree.create_root();
    const i32 video = tree.add_node(u32(tree.add_node(u32(tree.add_node(0, "config")), "module")), "VideoSystem");
    const i32 size = tree.add_node(u32(tree.add_node(u32(video), "render")), "backbuffer_size");
    tree.add_attribute(u32(size), "width")->set_number(f32(width));
    tree.add_attribute(u32(size), "height")->set_number(f32(height));
    return video;
}

} // namespace test
