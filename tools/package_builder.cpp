#include "tools/package_builder.h"

#include "Core/str/StringUtil.h"

#include <cstdio>
#include <ctime>
#include <liblzf/lzf.h>
#include <lz4.h>
#include <map>
#include <unordered_map>

namespace tp25 {

namespace {

struct ClassInfo {
    int version = -1;
    PayloadWriter writer = nullptr;
    FileWriter file_writer = nullptr;
};

// The resource classes and the one payload version each accepts.
std::map<std::string, ClassInfo>& classes() {
    static std::map<std::string, ClassInfo> table = {
        {"LuaScript", {9}},      {"Font10", {7}},       {"AudioScene", {2}},         {"AudioBuffer", {2}},
        {"VertexDecl", {11}},    {"VertexProg", {11}},  {"FragmentShader", {11}},    {"Texture", {16}},
        {"ClipMesh2", {1}},      {"GraphSet2", {4}},    {"Animation2", {7}},         {"StaticMesh2", {20}},
        {"MultiMesh2", {28}},    {"TextureAtlas", {6}}, {"CollisionGeometry2", {1}}, {"AudioBufferSet", {1}},
        {"StaticScene2", {22}},  {"MeshSkeleton", {5}}, {"TriggerSet2", {5}},        {"MarkerSet2", {5}},
        {"SpawnPointSet2", {8}},
    };
    return table;
}

// A name, its NUL and zero bytes up to the next multiple of 4.
void put_name(std::vector<u8>& out, const std::string& name) {
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), (name.size() + 4) / 4 * 4 - name.size(), 0);
}

bool compress(u8 method, const std::vector<u8>& in, std::vector<u8>& out, std::string& error) {
    out.clear();
    if (method == methodStored || in.empty())
        return true;
    if (method == methodLZF) {
        out.resize(in.size());
        const unsigned n = lzf_compress(in.data(), unsigned(in.size()), out.data(), unsigned(out.size()));
        out.resize(n); // 0: does not shrink
        return true;
    }
    if (method == methodLZ4) {
        out.resize(size_t(LZ4_compressBound(int(in.size()))));
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(in.data()),
                                           reinterpret_cast<char*>(out.data()), int(in.size()), int(out.size()));
        if (n <= 0) {
            error = "LZ4 compression failed";
            return false;
        }
        out.resize(size_t(n));
        return true;
    }
    error = "unknown compression method " + std::to_string(method) + " (0 stored, 1 LZF, 4 LZ4)";
    return false;
}

} // namespace

void Package::stamp_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local = {};
    if (localtime_r(&now, &local)) {
        year = u16(local.tm_year + 1900);
        month = u8(local.tm_mon + 1), day = u8(local.tm_mday);
        hour = u8(local.tm_hour), minute = u8(local.tm_min);
    }
}

Resource& Package::add(const std::string& class_name, const std::string& name, u8 version, std::vector<u8> payload,
                       u8 method, u8 flags) {
    resources.push_back(Resource{class_name, name, version, method, flags, std::move(payload)});
    return resources.back();
}

int class_version(const std::string& class_name) {
    const auto it = classes().find(class_name);
    return it == classes().end() ? -1 : it->second.version;
}

void register_writer(const std::string& class_name, int version, PayloadWriter payload_writer) {
    classes()[class_name] = ClassInfo{version, payload_writer};
}

PayloadWriter writer(const std::string& class_name) {
    const auto it = classes().find(class_name);
    return it == classes().end() ? nullptr : it->second.writer;
}

void register_file_writer(const std::string& class_name, int version, FileWriter file_writer) {
    classes()[class_name] = ClassInfo{version, nullptr, file_writer};
}

FileWriter file_writer(const std::string& class_name) {
    const auto it = classes().find(class_name);
    return it == classes().end() ? nullptr : it->second.file_writer;
}

u32 key_of(const std::string& text) {
    return StringUtil::hash(text.c_str());
}

bool write(const Package& package, std::vector<u8>& out, std::string& error) {
    std::vector<u8> refs;
    for (const std::string& name : package.references)
        put_name(refs, name);
    if (refs.size() >= 1024) {
        error = "reference list of " + std::to_string(refs.size()) + " bytes (less than 1024 allowed)";
        return false;
    }

    // Names once each, in the order of first use.
    std::vector<std::string> names;
    std::unordered_map<std::string, u32> index;
    std::vector<u32> name_index;
    for (const Resource& r : package.resources) {
        if (r.name.empty() || r.class_name.empty()) {
            error = "a resource needs a class and a name";
            return false;
        }
        auto [it, added] = index.emplace(r.name, u32(names.size()));
        if (added)
            names.push_back(r.name);
        name_index.push_back(it->second);
    }
    if (names.size() > 65535) {
        error = "more than 65535 resource names";
        return false;
    }
    std::vector<u8> name_text;
    for (const std::string& name : names)
        put_name(name_text, name);

    std::vector<u8> data;
    for (size_t i = 0; i < package.resources.size(); ++i) {
        const Resource& r = package.resources[i];
        std::vector<u8> packed;
        if (!compress(r.method, r.payload, packed, error))
            return false;
        const bool stored = r.method == methodStored || packed.empty() || packed.size() >= r.payload.size();
        const std::vector<u8>& body = stored ? r.payload : packed;
        put32(data, u32(16 + body.size()));
        put32(data, key_of(r.class_name));
        put32(data, name_index[i]);
        data.insert(data.end(), {r.version, stored ? u8(methodStored) : r.method, r.flags, u8(0)});
        put32(data, u32(r.payload.size()));
        data.insert(data.end(), body.begin(), body.end());
    }

    std::vector<u8> bytes = {'T', 'P', '2', '5'};
    put16(bytes, package.compiler_version);
    put16(bytes, package.year);
    bytes.insert(bytes.end(), {package.month, package.day, package.hour, package.minute});
    put32(bytes, u32(refs.size()));
    bytes.insert(bytes.end(), refs.begin(), refs.end());
    put32(bytes, u32(name_text.size()));
    put32(bytes, u32(names.size()));
    bytes.insert(bytes.end(), name_text.begin(), name_text.end());
    put32(bytes, u32(package.resources.size()));
    for (size_t i = 0; i < package.resources.size(); ++i) {
        put32(bytes, key_of(package.resources[i].class_name));
        put32(bytes, 0);
        put32(bytes, name_index[i]);
        put32(bytes, 0);
    }
    put32(bytes, u32(data.size()));
    bytes.insert(bytes.end(), data.begin(), data.end());
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

bool write_file(const Package& package, const std::string& path, std::string& error) {
    std::vector<u8> bytes;
    if (!write(package, bytes, error))
        return false;
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "wb");
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace tp25
