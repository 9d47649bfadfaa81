#include "Engine/Physics20/phys_ClipMesh2.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_OwnedPool.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Engine/Physics20/phys_Units.h"

#include <strings.h>

namespace {

constexpr const char* Channel = ClipMesh2::ClassName;
// The name-list buffer of tag_mask: longer lists are read in full from a heap copy.
constexpr u32 NameListBytes = 892;
constexpr u32 MaxListedNames = 32;

OwnedPool<ClipMesh2> s_pool;

bool same_name(const char* stored, const char* wanted) {
    return stored && wanted && strcasecmp(stored, wanted) == 0;
}

u32 bit_count(u32 mask) {
    return u32(__builtin_popcount(mask));
}

const char* printable(const char* name) {
    return name ? name : "(null)";
}

template <class T> bool allocate(FixedArray<T>& out, u32 count, const char* name, const char* what) {
    if (count == 0) {
        out.release();
        return true;
    }
    if (!out.allocate(count)) {
        Log::error(Channel, "no memory for the %s of \"%s\"\n", what, name);
        return false;
    }
    return true;
}

// Reads the rest of the payload (after the name table) into data.
bool read_data(InStream& stream, const char* name, ClipMesh2::Data& data) {
    const u32 name_count = data.names.count();
    auto name_at = [&](u32 index) { return index < name_count ? data.names.name(index) : nullptr; };

    u32 count = 0;
    if (!stream.read_record_count(Channel, name, "tags", 16, count) || !allocate(data.tags, count, name, "tags"))
        return false;
    for (ClipMesh2::Tag& tag : data.tags) {
        u32 words[4];
        stream.read(sizeof(words), words);
        tag = {words[0], words[1], words[2], name_at(words[3])};
    }
    if (!stream.read_record_count(Channel, name, "materials", 8, count) ||
        !allocate(data.materials, count, name, "materials"))
        return false;
    for (ClipMesh2::Material& material : data.materials) {
        u32 words[2];
        stream.read(sizeof(words), words);
        material = {name_at(words[0]), words[1]};
    }
    if (stream.remaining() < 4) {
        Log::error(Channel, "\"%s\" is truncated before its extra value\n", name);
        return false;
    }
    data.extra = stream.read_float_ordered();

    if (!stream.read_record_count(Channel, name, "vertices", 12, count) ||
        !allocate(data.vertices, count * 3, name, "vertices"))
        return false;
    if (count)
        stream.read(count * 12, data.vertices.data());
    const u32 vertex_count = count;
    // The triangles and their material bytes: 13 bytes each.
    if (!stream.read_record_count(Channel, name, "triangles", 13, count) ||
        !allocate(data.triangles, count * 3, name, "triangles") ||
        !allocate(data.triangle_materials, count, name, "triangle materials"))
        return false;
    if (count) {
        stream.read(count * 12, data.triangles.data());
        stream.read(count, data.triangle_materials.data());
    }
    for (u32 i = 0; i < data.triangles.count(); ++i) {
        if (data.triangles[i] >= vertex_count) {
            Log::error(Channel, "\"%s\": triangle %u uses vertex %u, but there are only %u vertices\n", name, i / 3,
                       data.triangles[i], vertex_count);
            return false;
        }
    }
    return true;
}

} // namespace

u32 ClipMesh2::Data::tag_by_name(const char* name) const {
    for (u32 i = 0; i < tags.count(); ++i) {
        if (same_name(tags[i].name, name))
            return i;
    }
    return tags.count();
}

u32 ClipMesh2::Data::tag_mask(const char* names) const {
    if (!names || tags.count() == 0)
        return 0;
    const u32 bytes = u32(strlen(names)) + 1;
    char local[NameListBytes];
    char* buffer = local;
    if (bytes > NameListBytes) {
        buffer = static_cast<char*>(MemoryManager::alloc(bytes));
        if (!buffer) {
            Log::error(Channel, "no memory for a tag list of %u bytes\n", bytes);
            return 0;
        }
    }
    char* listed[MaxListedNames];
    u32 listed_count = 0;
    StringUtil::tokenize(names, " ,;", bytes > NameListBytes ? bytes : NameListBytes, buffer, MaxListedNames, listed,
                         &listed_count);
    u32 mask = 0;
    for (const Tag& tag : tags) {
        for (u32 i = 0; i < listed_count; ++i) {
            if (same_name(tag.name, listed[i]))
                mask |= tag.mask;
        }
    }
    if (buffer != local)
        MemoryManager::free(buffer);
    return mask;
}

i32 ClipMesh2::Data::triangle_material(u32 triangle) const {
    return triangle < triangle_materials.count() ? i32(triangle_materials[triangle]) : -1;
}

u32 ClipMesh2::Data::material_tags(u32 material) const {
    return material < materials.count() ? materials[material].tags : 0;
}

bool ClipMesh2::Data::material_has_tags(u32 material, u32 mask) const {
    return material < materials.count() && (materials[material].tags & mask) != 0;
}

u32 ClipMesh2::Data::material_tag_value(u32 material, u32 tag) const {
    if (material >= materials.count() || tag >= tags.count())
        return 0;
    return (materials[material].tags & tags[tag].mask) >> (tags[tag].shift & 31);
}

void ClipMesh2::Data::to_library_units() {
    for (f32& v : vertices)
        v = phys::to_library_length(v);
}

void ClipMesh2::Data::clear() {
    vertices.release();
    triangles.release();
    triangle_materials.release();
    names.clear();
    tags.release();
    materials.release();
    extra = 0.0f;
}

void ClipMesh2::Data::dump() const {
    char number[StringUtil::NumberTextSize];
    const u64 bytes = u64(triangle_count()) * 13 + u64(vertex_count()) * 12;
    Log::write("  geometry (%s bytes) :\n", StringUtil::format_thousands(number, i64(bytes), '\''));
    Log::write("    vertex count = %s\n", StringUtil::format_thousands(number, vertex_count(), '\''));
    Log::write("    tri.count    = %s\n", StringUtil::format_thousands(number, triangle_count(), '\''));
    Log::write("      tags:\n");
    for (const Tag& tag : tags) {
        const u32 bits = bit_count(tag.mask);
        if (bits > 1)
            Log::write("        \"%s\"  - 0..%u\n", printable(tag.name), u32((u64(1) << bits) - 1));
        else
            Log::write("        \"%s\"  - yes/no\n", printable(tag.name));
    }
    Log::write("      materials:\n");
    for (u32 i = 0; i < materials.count(); ++i) {
        Log::print("        [%u] \"%s\"  tags:\n", i, printable(materials[i].name));
        for (u32 t = 0; t < tags.count(); ++t) {
            const u32 value = material_tag_value(i, t);
            if (bit_count(tags[t].mask) > 1)
                Log::write("          %-12s = %u\n", printable(tags[t].name), value);
            else
                Log::write("          %-12s = %s\n", printable(tags[t].name), value ? "yes" : "no");
        }
    }
}

ClipMesh2::ClipMesh2(const char* name) : VersionedResource(name, Channel, Version) {}

ClipMesh2::~ClipMesh2() {
    delete _data;
}

const ClipMesh2::Data& ClipMesh2::data() const {
    static const Data empty;
    return _data ? *_data : empty;
}

void ClipMesh2::dump(u32) {
    Log::write("%s\n", name().text());
    data().dump();
}

bool ClipMesh2::load_payload(InStream& stream, const ResourceHeader&) {
    // Read aside, so that a damaged record leaves the resource as it was.
    Data* fresh = new Data();
    if (!fresh) {
        Log::error(Channel, "no memory for \"%s\"\n", name().text());
        return false;
    }
    if (!fresh->names.read(stream) || !read_data(stream, name().text(), *fresh)) {
        delete fresh;
        return false;
    }
    fresh->to_library_units();
    delete _data;
    _data = fresh;
    return true;
}

const ShortName& ClipMesh2::class_key() {
    static const ShortName key(ClassName);
    return key;
}

ClipMesh2* ClipMesh2::find(const char* name) {
    if (!s_pool)
        return nullptr;
    return static_cast<ClipMesh2*>(ResourceCache::Instance()->find(class_key(), HString(name ? name : "")));
}

void ClipMesh2::register_pool() {
    s_pool.register_pool(ClassName);
}

void ClipMesh2::unregister_pool() {
    s_pool.unregister_pool();
}

bool ClipMesh2::is_pool_registered() {
    return s_pool.registered();
}
