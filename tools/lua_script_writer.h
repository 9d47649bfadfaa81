// The payload of a compiled "LuaScript" resource (version 9) from a Lua file: u32 S (little-endian) and S
// chunk bytes. By default the chunk is the file compiled by the Lua library the engine links, with the
// chunk name "@" and the file's path as given, and dumped as lua_dump writes it: the bytes luac5.2 -o
// writes for the same path. With keep_text the chunk is the file's text as it is.
#pragma once

#include "tools/package_builder.h"

namespace tp25 {

// False with Lua's message in error when the file does not compile.
bool lua_script_payload(const SourceFile& source, std::vector<u8>& payload, std::string& error);

// Registers the "LuaScript" writer with the package builder.
void register_lua_script_writer();

} // namespace tp25
