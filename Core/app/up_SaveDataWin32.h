// SaveDataWin32: the game's one save file, "<user data>/Brightfold/<folder>/savedata.bin", read and
// written whole. The user data folder is $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share.
//
// initialize fixes the paths and creates the folders; until it has succeeded every read and write
// answers false without touching the disk. A write never truncates the old file in place: it writes a
// temporary file beside it ("savedata.bin.<pid>.tmp"), flushes it to disk and renames it over the old
// one, so that a failed or interrupted write leaves the previous save as it was. initialize removes the
// temporary files that interrupted writes of processes that no longer run left behind (with a note).
// The last-transfer flag tells whether the last read or write moved exactly the bytes it was asked for
// (a read asks for the smaller of its capacity and the file's size). Errors go to the channel
// "SaveDataWin32"; a missing save file is not one. Main thread only.
#pragma once

#include "Core/base/Types.h"

class SaveDataWin32 {
public:
    static constexpr u32 MaxFolderName = 124;  // characters
    static constexpr u32 MaxFolderPath = 1024; // bytes, terminator included
    static constexpr u32 MaxFilePath = 2044;   // bytes, terminator included

    // Builds the paths from the folder name (UTF-8, relative, cut to 124 characters) and creates the
    // folders. An absolute name is reported with the assertion "!PathIsAbsolute(dir)" and still used,
    // below "Brightfold". Without a user data folder, or when the path would not fit, the error is
    // logged and the paths stay empty. Temporary files of processes that no longer run are removed from
    // the folder; those of running processes, which may be saving, are kept.
    static void initialize(const char* folder_name);

    // Replaces the save file with size bytes of the buffer. True when the new file is in place;
    // false when the temporary file could not be made (the flag keeps its value) or the write, flush or
    // rename failed (the flag is cleared). The old file is kept whenever the result is false.
    static bool write(const void* buffer, u32 size);

    // Reads min(capacity, file size) bytes into the buffer; bytes_read gets the count transferred. False
    // when the file cannot be opened (bytes_read and the flag untouched) or a read fails.
    static bool read(u32 capacity, void* buffer, u32& bytes_read);

    static bool last_complete();

    // The save file's path, "" before a successful initialize.
    static const char* file_path();
    // The folder's path, "" before a successful initialize.
    static const char* folder_path();
};
