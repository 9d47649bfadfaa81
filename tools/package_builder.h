// Writes compiled resource packages ("TP25"): a 12-byte header (signature, compiler version, date and
// time of compilation), the reference list (names of the packages this one needs), the resource names
// as a stored name table, one 16-byte table entry per resource and the data section, where each record
// is a 20-byte record header followed by its payload, stored or compressed with LZF or LZ4. All numbers
// are little-endian; the layout is the one ResourceCache reads (Core/rc/rc_ResourceCache.h).
//
// The builder is general: a resource is its class name, name, payload version, flags and payload
// bytes. Resource classes register a payload writer under their class name, which turns a source file
// into the payload bytes; the command-line tool (tp25pack) uses them, tests give payloads directly.
#pragma once

#include "Core/base/Types.h"

#include <bit>
#include <string>
#include <vector>

namespace tp25 {

// Little-endian numbers appended to a payload, as every payload writer lays them out.
inline void put16(std::vector<u8>& out, u16 v) {
    out.insert(out.end(), {u8(v), u8(v >> 8)});
}
inline void put32(std::vector<u8>& out, u32 v) {
    out.insert(out.end(), {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)});
}
inline void put_f32(std::vector<u8>& out, f32 v) {
    put32(out, std::bit_cast<u32>(v));
}
// A name table in its stored form: u32 bytes of the names, u32 count, each name NUL-terminated and padded
// with zeros to a multiple of 4 bytes.
inline void put_names(std::vector<u8>& out, const std::vector<std::string>& names) {
    u32 bytes = 0;
    for (const std::string& name : names)
        bytes += u32(name.size() + 4) & ~3u;
    put32(out, bytes);
    put32(out, u32(names.size()));
    for (const std::string& name : names) {
        out.insert(out.end(), name.begin(), name.end());
        out.resize(out.size() + 4 - name.size() % 4, 0);
    }
}

// The names of a record, each once, in the order of first appearance; written as a name table.
class NameList {
public:
    u32 add(const std::string& name) {
        for (u32 i = 0; i < u32(_names.size()); ++i)
            if (_names[i] == name)
                return i;
        _names.push_back(name);
        return u32(_names.size() - 1);
    }
    u32 count() const { return u32(_names.size()); }
    void write(std::vector<u8>& out) const { put_names(out, _names); }

private:
    std::vector<std::string> _names;
};

// The record flags.
enum : u8 { flagStreamable = 1, flagForceStreamIn = 2 };
// Compression methods of a record's payload.
enum : u8 { methodStored = 0, methodLZF = 1, methodLZ4 = 4 };

struct Resource {
    std::string class_name;
    std::string name;
    u8 version = 0;
    u8 method = methodStored;
    u8 flags = 0;
    std::vector<u8> payload;
};

struct Package {
    // Major in bits 12-15, minor in bits 0-11.
    u16 compiler_version = 1 << 12;
    u16 year = 2026;
    u8 month = 1, day = 1, hour = 0, minute = 0;
    std::vector<std::string> references;
    std::vector<Resource> resources;

    // Appends a resource and returns it for further settings.
    Resource& add(const std::string& class_name, const std::string& name, u8 version, std::vector<u8> payload,
                  u8 method = methodStored, u8 flags = 0);
    // Dates the package with the local time now, the time of compilation; unchanged when it cannot be read.
    void stamp_now();
};

// The payload format version of a known resource class, or -1 when the class has none registered.
int class_version(const std::string& class_name);

// Makes a resource's payload from a source file's bytes; false with the reason in error.
using PayloadWriter = bool (*)(const std::vector<u8>& source, std::vector<u8>& payload, std::string& error);
// Registers the writer of a class (replacing an earlier one) with the class's payload version.
void register_writer(const std::string& class_name, int version, PayloadWriter writer);
// The writer of the class, or null: classes without one take the source bytes as their payload.
PayloadWriter writer(const std::string& class_name);

// What a file writer gets: the source file's path as given (compilers name their output after it), its
// bytes, and whether the record keeps the source text where its class would otherwise compile it.
struct SourceFile {
    std::string path;
    std::vector<u8> bytes;
    bool keep_text = false;
};
// Makes a resource's payload from a source file; false with the reason in error.
using FileWriter = bool (*)(const SourceFile& source, std::vector<u8>& payload, std::string& error);
// Registers the file writer of a class (replacing an earlier writer of either kind) with its payload version.
void register_file_writer(const std::string& class_name, int version, FileWriter writer);
// The file writer of the class, or null.
FileWriter file_writer(const std::string& class_name);

// The hash that keys classes and names (the engine's StringUtil::hash).
u32 key_of(const std::string& text);

// Appends the package's bytes to out. False with the reason in error (out then unchanged) for a
// reference list of 1,024 bytes or more, a resource without a name or class, an unknown method or a
// failed compression. A record whose compression does not shrink it is stored.
bool write(const Package& package, std::vector<u8>& out, std::string& error);
// write(), then the bytes to path through a temporary file renamed into place.
bool write_file(const Package& package, const std::string& path, std::string& error);

} // namespace tp25
