// The payload of a "LuaScript" resource (version 9) from a Lua file: u32 S (little-endian) and S bytes of
// the file's source text. The engine loads scripts as text only, so the record never holds a compiled
// chunk: the text is checked by `luac5.2 -p` at build time, and a syntax error fails the step with luac's
// message. A UTF-8 byte-order mark is dropped and a first line starting with '#' is emptied (its line end
// kept), as Lua's own file loader skips them, so the text loads as the file does and keeps its line numbers.
// A file that is a compiled chunk is refused.
#pragma once

#include "tools/package_builder.h"

namespace tp25 {

// False with the reason in error when the file is a compiled chunk, does not pass `luac5.2 -p` (luac's
// message) or is larger than 4 GiB. The path names the file luac checks; bytes are its contents.
bool lua_script_payload(const SourceFile& source, std::vector<u8>& payload, std::string& error);

// Registers the "LuaScript" writer with the package builder.
void register_lua_script_writer();

} // namespace tp25
