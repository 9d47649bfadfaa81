// The few system services the core asks of its host, each a stand-in for the Windows call named
// beside it. Implemented in linux/Platform.cpp.
#pragma once

#include "Core/base/Types.h"

namespace Platform {

struct LocalTime {
    u32 year, month, day; // month and day from 1
    i32 hours, minutes, seconds, milliseconds;
};

// The local civil time (GetLocalTime).
LocalTime local_time();

// The computer's name, cut to fit the buffer and always terminated (GetComputerNameA).
bool computer_name(char* buffer, u32 size);

// The full path of the running executable (GetModuleFileNameA); "" when unknown.
bool executable_path(char* buffer, u32 size);

// The user's application-data folder (APPDATA): $XDG_DATA_HOME when set to an absolute path,
// else ~/.local/share. False when neither is available.
bool user_data_dir(char* buffer, u32 size);

// Creates a directory and its missing parents; an existing directory is accepted.
bool create_directories(const char* path);

} // namespace Platform
