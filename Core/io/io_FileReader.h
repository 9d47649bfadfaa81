// FileReader: the few disk services that the command line and the scratch pad read files through,
// in the shape of the file system's interface (exists, open, close, file_time); by default the disk
// file system of the table's slot 0, and tests can put a fake in its place.
#pragma once

#include "Core/base/Timespan.h"
#include "Core/base/Types.h"

class InStream;

class FileReader {
public:
    virtual ~FileReader();

    // True when anything of that name (file or directory) exists.
    virtual bool exists(const char* path) = 0;
    // The whole file as an input stream, owned by the reader until close; null, with the error
    // "can't open \"%s\" :\n%s\n" on channel "InputDiskFile", when it cannot be read.
    virtual InStream* open(const char* path) = 0;
    // Destroys a stream that open returned; null is ignored.
    virtual void close(InStream* stream) = 0;
    // which: 0 creation, 1 last access, 2 last write. The current time
    // when the file does not exist or its attributes cannot be read.
    virtual Date file_time(const char* path, u32 which) = 0;

    // The installed reader, else the disk.
    static FileReader* Instance();
    // Installs a reader (the caller keeps it alive while installed); null restores the disk.
    static void set_instance(FileReader* reader);
};
