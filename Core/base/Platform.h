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

// The steps of replace_file, in their order; replaceDone when every step succeeded.
enum ReplaceStep : u32 { replaceDone = 0, replaceCreate, replaceWrite, replaceFlush, replaceClose, replaceRename };

// Replaces the file at path with size bytes of data so that the file holds either its old bytes or the new
// ones, never a part (MoveFileExA with MOVEFILE_REPLACE_EXISTING and MOVEFILE_WRITE_THROUGH over a temporary
// file): the bytes go to the temporary file, which should lie beside path (created or truncated, never
// through a symbolic link), it is flushed to disk, closed and renamed over path, and the folder is flushed
// after. On a failure the temporary file is removed, the file at path is as it was, errno holds the cause
// and the result names the step. rename_step, when given, takes the place of rename(2): a test's way to
// fail that step.
ReplaceStep replace_file(const char* path, const char* temporary, const void* data, u32 size,
                         int (*rename_step)(const char* from, const char* to) = nullptr);

// "cannot create", "cannot write", "cannot flush", "cannot close" or "cannot rename"; "" for replaceDone.
const char* replace_step_text(ReplaceStep step);

} // namespace Platform
