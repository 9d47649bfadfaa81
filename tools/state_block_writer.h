// The payload of a compiled "Driver3DState" resource (a state block) from a text source: the render class
// "DX9 ", u32 N and N render states {u32 D3DRENDERSTATETYPE, u32 value}, then u32 M and M stage groups
// {u16 sampler stage, u16 K, K sampler states {u32 D3DSAMPLERSTATETYPE, u32 value}}, little-endian. The
// records carry payload version 11.
//
// Source: one state per line, a state and its value separated by blanks, a comma or "=". States are given
// by their Direct3D 9 names (D3DRS_CULLMODE, D3DSAMP_MINFILTER) or by number. Lines before the first
// "stage <n>" line are render states; the lines after a "stage <n>" line (n from 0 to 65535, each stage
// once) are sampler states of that stage. A value is a decimal or 0x hexadecimal number below 2^32, TRUE or
// FALSE, or a float written with a decimal point (an optional f at the end), stored as its bit pattern:
//     D3DRS_CULLMODE 1
//     D3DRS_ALPHABLENDENABLE TRUE
//     D3DRS_DEPTHBIAS -0.5
//     stage 0
//     D3DSAMP_MINFILTER 2
// Text after // is a comment. Errors are false with the reason in error, starting "line N: ".
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tp25 {

constexpr u8 StateBlockVersion = 11;

bool write_state_block_payload(const std::string& source, std::vector<u8>& payload, std::string& error);

// Registers the "Driver3DState" writer with the package builder.
void register_state_block_writer();

} // namespace tp25
