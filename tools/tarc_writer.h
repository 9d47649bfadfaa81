// Writes package archives ("TARC"): a name table, one 20-byte entry per file and one data blob, every
// number unsigned 32-bit little-endian. Each entry's data is stored as is (method 0) or compressed with
// LZF (method 1) or as an LZ4 block (method 4).
//
//   "TARC", names_bytes, name_count, name block (each name NUL-terminated and padded with zero bytes to
//   the next multiple of 4), entry_count, entries {name index, blob offset, unpacked size, stored size,
//   method}, blob_size, blob.
//
// The entries keep the order given and their data is laid out back to back in the blob in that order.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

namespace tarc {

constexpr u32 EntrySize = 20;
constexpr u32 MethodStored = 0;
constexpr u32 MethodLZF = 1;
constexpr u32 MethodLZ4 = 4;

// One file as it goes into the blob: its bytes as stored, the method that unpacks them and the size
// they unpack to.
struct Record {
    std::string name;
    u32 method = MethodStored;
    u32 size = 0;
    std::vector<u8> stored;
};

// The record of a file's bytes under the method asked for. Compressed forms that are not smaller than
// the data, and empty files, are stored instead. False with the reason in error for an unknown method
// or a file of 4 GB or more.
bool pack(const std::string& name, const std::vector<u8>& data, u32 method, Record& out, std::string& error);

// Lays the records out as an archive, appended to out, exactly as given (tests use it to write blocks
// of other encoders). False with the reason in error (out then unchanged) for an empty name, two names
// that the engine finds equal as paths (case-insensitive, '/' and '\' alike), more than 65,535 names, a
// stored-method record whose sizes differ, or data of 4 GB or more.
bool assemble(const std::vector<Record>& records, std::vector<u8>& out, std::string& error);

// Both steps for files in memory: {name, bytes}, every file under one method.
struct File {
    std::string name;
    std::vector<u8> data;
};
bool write(const std::vector<File>& files, u32 method, std::vector<u8>& out, std::string& error);

} // namespace tarc
