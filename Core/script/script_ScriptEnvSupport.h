// What the script environment's files share: the log channel and reading an error object without
// touching Lua's memory (a number is formatted here rather than converted in place by Lua).
#pragma once

#include "Core/base/Types.h"

struct lua_State;

namespace script {

constexpr const char* Channel = "ScriptEnv";
constexpr u32 MessageBufferSize = 64;

// The text of the value at index: a string as it is, a number as Lua prints it, anything else as
// "(error object is a <type> value)" written into buffer.
const char* message_text(lua_State* state, int index, char (&buffer)[MessageBufferSize]);

// True when the value at index is a string or a number.
bool is_text(lua_State* state, int index);

} // namespace script
