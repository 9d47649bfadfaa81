#include "tools/tarc_writer.h"

#include "Core/str/StringUtil.h"

#include <liblzf/lzf.h>
#include <lz4.h>

namespace tarc {
namespace {

void put32(std::vector<u8>& out, u32 v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(u8(v >> (8 * i)));
}

constexpr size_t Limit = 0xFFFFFFFFu;

} // namespace

bool pack(const std::string& name, const std::vector<u8>& data, u32 method, Record& out, std::string& error) {
    if (method != MethodStored && method != MethodLZF && method != MethodLZ4) {
        error = "unknown compression method " + std::to_string(method) + " (0 stored, 1 LZF, 4 LZ4)";
        return false;
    }
    if (data.size() >= Limit || (method == MethodLZ4 && data.size() > size_t(LZ4_MAX_INPUT_SIZE))) {
        error = "\"" + name + "\" is too large for an archive entry";
        return false;
    }
    out.name = name;
    out.size = u32(data.size());
    out.method = MethodStored;
    out.stored = data;
    if (method == MethodStored || data.empty())
        return true;

    // Only a form smaller than the data is kept.
    std::vector<u8> packed(data.size());
    size_t n = 0;
    if (method == MethodLZF) {
        if (data.size() > 1)
            n = lzf_compress(data.data(), unsigned(data.size()), packed.data(), unsigned(data.size() - 1));
    } else {
        packed.resize(size_t(LZ4_compressBound(int(data.size()))));
        const int got =
            LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(packed.data()),
                                 int(data.size()), int(packed.size()));
        n = got > 0 && size_t(got) < data.size() ? size_t(got) : 0;
    }
    if (n == 0)
        return true;
    packed.resize(n);
    out.method = method;
    out.stored = std::move(packed);
    return true;
}

bool assemble(const std::vector<Record>& records, std::vector<u8>& out, std::string& error) {
    if (records.size() > 65535) {
        error = "more than 65535 files";
        return false;
    }
    u64 names_bytes = 0, blob_size = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        if (r.name.empty() || r.name.find('\0') != std::string::npos) {
            error = "entry " + std::to_string(i) + " has no usable name";
            return false;
        }
        for (size_t j = 0; j < i; ++j)
            if (StringUtil::path_equal(records[j].name.c_str(), r.name.c_str())) {
                error = "\"" + r.name + "\" and \"" + records[j].name + "\" name the same file";
                return false;
            }
        if (r.method == MethodStored && r.stored.size() != r.size) {
            error = "stored entry \"" + r.name + "\" holds " + std::to_string(r.stored.size()) + " bytes, not " +
                    std::to_string(r.size);
            return false;
        }
        names_bytes += (r.name.size() + 4) & ~size_t(3);
        blob_size += r.stored.size();
    }
    const u64 total = 20 + names_bytes + u64(records.size()) * EntrySize + blob_size;
    if (names_bytes > Limit || blob_size > Limit || total > Limit) {
        error = "the archive would reach 4 GB";
        return false;
    }

    std::vector<u8> bytes;
    bytes.reserve(size_t(total));
    bytes.insert(bytes.end(), {'T', 'A', 'R', 'C'});
    put32(bytes, u32(names_bytes));
    put32(bytes, u32(records.size()));
    for (const Record& r : records) {
        bytes.insert(bytes.end(), r.name.begin(), r.name.end());
        bytes.insert(bytes.end(), ((r.name.size() + 4) & ~size_t(3)) - r.name.size(), 0);
    }
    put32(bytes, u32(records.size()));
    u32 offset = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        put32(bytes, u32(i));
        put32(bytes, offset);
        put32(bytes, r.size);
        put32(bytes, u32(r.stored.size()));
        put32(bytes, r.method);
        offset += u32(r.stored.size());
    }
    put32(bytes, u32(blob_size));
    for (const Record& r : records)
        bytes.insert(bytes.end(), r.stored.begin(), r.stored.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool write(const std::vector<File>& files, u32 method, std::vector<u8>& out, std::string& error) {
    std::vector<Record> records(files.size());
    for (size_t i = 0; i < files.size(); ++i)
        if (!pack(files[i].name, files[i].data, method, records[i], error))
            return false;
    return assemble(records, out, error);
}

} // namespace tarc
