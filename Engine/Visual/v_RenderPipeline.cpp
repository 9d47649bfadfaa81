#include "Engine/Visual/v_RenderPipeline.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/HashTab.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/rc/rc_ResourcePool.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_Shaders.h"
#include "Driver/video/video_SystemDX9.h"

#include <cstring>
#include <new>

namespace {

constexpr const char* Channel = RenderPipeline::Channel;
constexpr u32 HandleType = 1;
constexpr u32 CullNone = 1, CullCounterClockwise = 3;
constexpr u32 KindVector = 1, KindMatrix = 4;

ResourcePoolT<RenderPipeline2>* s_pipelines = nullptr;
ResourcePoolT<RenderPipelineCfg2>* s_configs = nullptr;

// The process-wide tables, made on first use and kept until the process ends.
HashTab<u32>& registry() {
    static HashTab<u32> table;
    return table;
}
HashTab<RenderPipeline::StaticVector>& vectors() {
    static HashTab<RenderPipeline::StaticVector> table;
    return table;
}
HashTab<RenderPipeline::StaticMatrix>& matrices() {
    static HashTab<RenderPipeline::StaticMatrix> table;
    return table;
}
Array<RenderPipeline2*>& loaded_list() {
    static Array<RenderPipeline2*> list;
    return list;
}

// The statics in table order, as a list of their entries, so that every upload (one per draw) walks the
// statics instead of the tables' slots. Made again on the first upload after the tables change: entries
// stay where they are until then.
struct StaticList {
    Array<RenderPipeline::StaticVector*> vectors;
    Array<RenderPipeline::StaticMatrix*> matrices;
    bool current = false;
};
StaticList& static_list() {
    static StaticList list;
    return list;
}
void statics_changed() {
    static_list().current = false;
}
StaticList& current_static_list() {
    StaticList& list = static_list();
    if (list.current)
        return list;
    list.vectors.clear();
    list.matrices.clear();
    list.current = true;
    for (auto& entry : vectors())
        if (list.vectors.push_back(&entry.value) == Array<RenderPipeline::StaticVector*>::npos)
            list.current = false;
    for (auto& entry : matrices())
        if (list.matrices.push_back(&entry.value) == Array<RenderPipeline::StaticMatrix*>::npos)
            list.current = false;
    return list;
}

template <class V> void empty(HashTab<V>& table) {
    Array<u32> keys(MemoryManager::tmp_allocator());
    for (const auto& entry : table)
        keys.push_back(entry.key);
    for (u32 key : keys)
        table.remove(key);
}

using streambytes::load_le32;

// The layout of a configuration payload whose counts all fit its bytes.
struct ConfigLayout {
    const u8* pool;
    u32 pool_size;
    const u8* variables;
    u32 variable_count;
    const u8* statics;
    u32 static_count;
};

bool config_fault(const char* name, const char* what, u32 count, u32 remaining) {
    Log::error(Channel, "damaged configuration \"%s\": %u %s do not fit in the %u bytes left\n", name, count, what,
               remaining);
    return false;
}

// Checks every count of the payload against the bytes that remain; false with an error when one does not fit.
bool scan_config(const char* name, const u8* data, u32 size, ConfigLayout& out) {
    u32 at = 0;
    if (size < 4)
        return config_fault(name, "string-pool size bytes", 4, size);
    out.pool_size = load_le32(data);
    at = 4;
    if (out.pool_size > size - at)
        return config_fault(name, "string-pool bytes", out.pool_size, size - at);
    out.pool = data + at;
    at += out.pool_size;
    if (size - at < 4)
        return config_fault(name, "variable count bytes", 4, size - at);
    out.variable_count = load_le32(data + at);
    at += 4;
    if (out.variable_count > (size - at) / 4)
        return config_fault(name, "variables", out.variable_count, size - at);
    out.variables = data + at;
    at += out.variable_count * 4;
    if (size - at < 4)
        return config_fault(name, "static count bytes", 4, size - at);
    out.static_count = load_le32(data + at);
    at += 4;
    // Each static takes at least its word.
    if (out.static_count > (size - at) / 4)
        return config_fault(name, "statics", out.static_count, size - at);
    out.statics = data + at;
    for (u32 i = 0; i < out.static_count; ++i) {
        if (size - at < 4)
            return config_fault(name, "statics", out.static_count - i, size - at);
        const u32 kind = load_le32(data + at) >> 24;
        at += 4;
        const u32 value_bytes = kind == KindVector ? 16 : kind == KindMatrix ? 64 : 0;
        if (value_bytes > size - at)
            return config_fault(name, "static value bytes", value_bytes, size - at);
        at += value_bytes;
    }
    return true;
}

// The pool name at the offset of a word's low 24 bits, or null (with a warning) when the offset lies outside
// the pool or the name has no NUL inside it.
const char* pool_name(const ConfigLayout& layout, const char* config, u32 word) {
    const u32 offset = word & 0xFFFFFF;
    if (offset >= layout.pool_size) {
        Log::warning(Channel, "\"%s\": name offset %u outside the %u-byte string pool, ignoring entry\n", config,
                     offset, layout.pool_size);
        return nullptr;
    }
    const char* text = reinterpret_cast<const char*>(layout.pool + offset);
    if (!std::memchr(text, 0, layout.pool_size - offset)) {
        Log::warning(Channel, "\"%s\": name at offset %u has no end in the string pool, ignoring entry\n", config,
                     offset);
        return nullptr;
    }
    return text;
}

void read_floats(const u8* p, f32* out, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        const u32 bits = load_le32(p + 4 * i);
        std::memcpy(out + i, &bits, 4);
    }
}

void apply_layout(const ConfigLayout& layout, const char* config) {
    const bool verbose = Log::level() >= 5;
    if (verbose)
        Log::print("  %u variables:\n", layout.variable_count);
    for (u32 i = 0; i < layout.variable_count; ++i) {
        const u32 word = load_le32(layout.variables + 4 * i);
        const char* name = pool_name(layout, config, word);
        if (!name)
            continue;
        registry().insert(StringUtil::hash(name), word >> 24);
        if (verbose)
            Log::print("    %-24s -> %u\n", name, word >> 24);
    }
    if (verbose)
        Log::print("  %u static variables:\n", layout.static_count);
    const u8* at = layout.statics;
    for (u32 i = 0; i < layout.static_count; ++i) {
        const u32 word = load_le32(at);
        const u32 kind = word >> 24;
        at += 4;
        if (kind != KindVector && kind != KindMatrix)
            continue;
        const u8* value = at;
        at += kind == KindVector ? 16 : 64;
        const char* name = pool_name(layout, config, word);
        if (!name)
            continue;
        const u32 hash = StringUtil::hash(name);
        const HashTab<u32>::Entry* reg = registry().find(hash);
        if (kind == KindVector) {
            RenderPipeline::StaticVector entry = {reg ? reg->value : 0, {}, true};
            read_floats(value, entry.values, 4);
            if (reg)
                vectors().insert(hash, entry);
            else
                Log::warning(Channel, "unknown variable \"%s\", ignoring add static 4f-var\n", name);
            if (verbose)
                Log::print("    %-24s = {%f, %f, %f, %f}\n", name, entry.values[0], entry.values[1], entry.values[2],
                           entry.values[3]);
            continue;
        }
        if (!reg)
            Log::warning(Channel, "unknown variable \"%s\", ignoring add static 4x4f-var\n", name);
        else if (reg->value > RenderPipeline::MaxRegister - 3)
            Log::warning(Channel, "static 4x4f-var \"%s\" at c%u would pass c%u, ignoring add\n", name, reg->value,
                         RenderPipeline::MaxRegister);
        else if (!matrices().find(hash)) {
            // A matrix entered before keeps its values and register: the matrices outlive configurations.
            RenderPipeline::StaticMatrix entry = {reg->value, {}, true};
            read_floats(value, entry.values, 16);
            matrices().insert(hash, entry);
        }
        if (verbose)
            Log::print("    %-24s = {...}\n", name);
    }
}

} // namespace

// ---- the registry and the static variables ----

bool RenderPipeline::initialize() {
    if (!s_pipelines)
        s_pipelines = new ResourcePoolT<RenderPipeline2>(RenderPipeline2::ClassName);
    if (!s_configs)
        s_configs = new ResourcePoolT<RenderPipelineCfg2>(RenderPipelineCfg2::ClassName);
    ResourceCache* cache = ResourceCache::Instance();
    if (!cache->pool(StringUtil::hash(RenderPipeline2::ClassName)))
        cache->register_class(s_pipelines);
    if (!cache->pool(StringUtil::hash(RenderPipelineCfg2::ClassName)))
        cache->register_class(s_configs);
    return true;
}

void RenderPipeline::uninitialize() {
    ResourceCache* cache = ResourceCache::Instance();
    if (s_pipelines) {
        cache->unregister_class(s_pipelines);
        delete s_pipelines;
        s_pipelines = nullptr;
    }
    if (s_configs) {
        cache->unregister_class(s_configs);
        delete s_configs;
        s_configs = nullptr;
    }
}

bool RenderPipeline::apply_config(const char* name) {
    static const ShortName s_class(RenderPipelineCfg2::ClassName);
    const auto* config = static_cast<RenderPipelineCfg2*>(ResourceCache::Instance()->find(s_class, HString(name)));
    if (!config)
        return false;
    ConfigLayout layout = {};
    if (!scan_config(config->name().text(), config->payload(), config->payload_size(), layout))
        return false;
    empty(registry());
    empty(vectors());
    Log::debug(Channel, "applying config \"%s\":\n", config->name().text());
    apply_layout(layout, config->name().text());
    statics_changed();
    return true;
}

int RenderPipeline::variable_register(const char* name) {
    return variable_register(StringUtil::hash(name ? name : ""));
}

int RenderPipeline::variable_register(u32 hash) {
    const HashTab<u32>::Entry* entry = registry().find(hash);
    return entry ? int(entry->value) : -1;
}

bool RenderPipeline::set_static_4f(u32 hash, f32 x, f32 y, f32 z, f32 w) {
    auto* entry = vectors().find(hash);
    if (!entry) {
        Log::warning(Channel, "unknown static 4f-var %08X\", ignoring set\n", hash);
        return false;
    }
    entry->value.values[0] = x, entry->value.values[1] = y;
    entry->value.values[2] = z, entry->value.values[3] = w;
    entry->value.dirty = true;
    return true;
}

bool RenderPipeline::set_static_4f(const HString& name, f32 x, f32 y, f32 z, f32 w) {
    if (set_static_4f(name.hash(), x, y, z, w))
        return true;
    Log::warning(Channel, "unknown static 4f-var \"%s\", ignoring set\n", name.text());
    return false;
}

bool RenderPipeline::set_static_4x4f(u32 hash, const f32* matrix) {
    auto* entry = matrices().find(hash);
    if (!entry) {
        Log::warning(Channel, "unknown static 4x4f-var %08X, ignoring set\n", hash);
        return false;
    }
    if (matrix) {
        std::memcpy(entry->value.values, matrix, sizeof(entry->value.values));
        entry->value.dirty = true;
    }
    return true;
}

bool RenderPipeline::set_static_4x4f(const HString& name, const f32* matrix) {
    if (set_static_4x4f(name.hash(), matrix))
        return true;
    Log::warning(Channel, "unknown static 4x4f-var \"%s\", ignoring set\n", name.text());
    return false;
}

namespace {

// One static's upload: a dirty one, and every vector of registers 0 to 3; it stays dirty when refused.
bool upload_vector(RenderDX9& render, RenderPipeline::StaticVector& v) {
    if (!v.dirty && v.reg >= 4)
        return true;
    if (!render.set_vs_const_f(v.reg, v.values, 1))
        return false;
    v.dirty = false;
    return true;
}

bool upload_matrix(RenderDX9& render, RenderPipeline::StaticMatrix& m) {
    if (!m.dirty)
        return true;
    if (!render.set_vs_const_f(m.reg, m.values, 4))
        return false;
    m.dirty = false;
    return true;
}

} // namespace

bool RenderPipeline::upload_static_vars(RenderDX9& render) {
    bool ok = true;
    StaticList& list = current_static_list();
    if (!list.current) {
        // No room for the list: the tables themselves, as they stand.
        statics_changed();
        for (auto& entry : vectors())
            ok = upload_vector(render, entry.value) && ok;
        for (auto& entry : matrices())
            ok = upload_matrix(render, entry.value) && ok;
    } else {
        for (StaticVector* v : list.vectors)
            ok = upload_vector(render, *v) && ok;
        for (StaticMatrix* m : list.matrices)
            ok = upload_matrix(render, *m) && ok;
    }
    static const f32 fragment[8] = {1, 1, 1, 1, 0, 0, 0, 1};
    if (!render.set_ps_const_f(0, fragment, 2))
        ok = false;
    return ok;
}

const RenderPipeline::StaticVector* RenderPipeline::static_vector(u32 hash) {
    const auto* entry = vectors().find(hash);
    return entry ? &entry->value : nullptr;
}

const RenderPipeline::StaticMatrix* RenderPipeline::static_matrix(u32 hash) {
    const auto* entry = matrices().find(hash);
    return entry ? &entry->value : nullptr;
}

// ---- pipelines ----

RenderPipeline2::RenderPipeline2(const char* name) : Resource(name) {
    Handle::create(_handle, this, HandleType);
}

RenderPipeline2::~RenderPipeline2() {
    leave_loaded_list();
    delete _names;
    if (!_handle.is_null())
        Handle::release(_handle);
}

RenderPipeline2* RenderPipeline2::find_class(const char* class_name) {
    if (!class_name)
        return nullptr;
    for (RenderPipeline2* pipeline : loaded_list()) {
        const char* own = pipeline->class_name();
        if (own && std::strcmp(own, class_name) == 0)
            return pipeline;
    }
    return nullptr;
}

Handle RenderPipeline2::handle_by_name(const char* name) {
    static const ShortName s_class(ClassName);
    Resource* found = ResourceCache::Instance()->find(s_class, HString(name));
    return found ? static_cast<RenderPipeline2*>(found)->_handle : Handle();
}

const Array<RenderPipeline2*>& RenderPipeline2::loaded() {
    return loaded_list();
}

const char* RenderPipeline2::class_name() const {
    return _names && _class_index < _names->count() ? _names->name(_class_index) : nullptr;
}

void RenderPipeline2::leave_loaded_list() {
    Array<RenderPipeline2*>& list = loaded_list();
    for (RenderPipeline2*& entry : list)
        if (entry == this) {
            list.erase(&entry);
            return;
        }
}

bool RenderPipeline2::do_load(InStream& stream) {
    ResourceHeader header;
    if (!header.read(stream)) {
        Log::error(Channel, "\"%s\": no record header\n", name().text());
        return false;
    }
    // Read into fresh tables first: a pipeline that was loaded keeps what it had when this load fails.
    NameTable* names = new (std::nothrow) NameTable();
    if (!names || !names->read(stream)) {
        Log::error(Channel, "\"%s\": damaged name table\n", name().text());
        delete names;
        return false;
    }
    if (stream.remaining() < 12) {
        Log::error(Channel, "damaged pipeline \"%s\": 12 header bytes do not fit in the %u bytes left\n", name().text(),
                   stream.remaining());
        delete names;
        return false;
    }
    const u32 class_index = stream.read_uint32();
    const u32 flags = stream.read_uint32();
    const u32 count = stream.read_uint32();
    if (count > stream.remaining() / VariantSize) {
        Log::error(Channel, "damaged pipeline \"%s\": %u variants do not fit in the %u bytes left\n", name().text(),
                   count, stream.remaining());
        delete names;
        return false;
    }
    Array<Variant> variants;
    if (!variants.resize(count)) {
        Log::error(Channel, "no memory for the %u variants of \"%s\"\n", count, name().text());
        delete names;
        return false;
    }
    VideoSystem* video = VideoSystem::Instance();
    auto name_of = [&](u32 index) { return index < names->count() ? names->name(index) : nullptr; };
    for (Variant& v : variants) {
        v.flags = flags;
        for (u32 f = 0; f < MaterialKey::fieldDiffuseAlpha; ++f)
            v.key[f] = i32(stream.read_uint32());
        v.key[MaterialKey::fieldDiffuseAlpha] = stream.read_uint8();
        for (i32& further : v.further)
            further = stream.read_uint8();
        for (i32& constant : v.constant)
            constant = 1;
        const char* decl = name_of(stream.read_uint32());
        const char* prog = name_of(stream.read_uint32());
        const char* shader = name_of(stream.read_uint32());
        v.vertex_decl = decl ? video->get_vertex_decl(decl) : VertexDecl_ref();
        v.vertex_prog = prog ? video->get_vertex_prog(prog) : VertexProg_ref();
        v.fragment_shader = shader ? video->get_fragment_shader(shader) : FragmentShader_ref();
    }
    delete _names;
    _names = names;
    _class_index = class_index;
    _flags = flags;
    _variants = static_cast<Array<Variant>&&>(variants);
    Array<RenderPipeline2*>& list = loaded_list();
    bool listed = false;
    for (RenderPipeline2* entry : list)
        listed = listed || entry == this;
    if (!listed)
        list.push_back(this);
    return true;
}

bool RenderPipeline2::do_unload() {
    _variants.clear();
    if (_names)
        _names->clear();
    leave_loaded_list();
    return true;
}

const RenderPipeline2::Variant* RenderPipeline2::find_variant(const MaterialKey& key) const {
    for (const Variant& v : _variants)
        if (std::memcmp(v.key, key.fields, sizeof(v.key)) == 0)
            return &v;
    auto item = [&](u32 field) { return MaterialEnums::key_item_name(field, key.fields[field]); };
    Log::warning(Channel,
                 "not found variant for RP \"%s\":\n  lighting      : %s\n  blending      : %s\n  reflection    : %s\n"
                 "  morphing      : %s\n  bump          : %s\n  detail        : %s\n  color-corr    : %s\n"
                 "  shadows       : %s\n  diffuse-alpha : %s\n",
                 name().text(), item(MaterialKey::fieldLighting), item(MaterialKey::fieldBlending),
                 item(MaterialKey::fieldReflection), item(MaterialKey::fieldMorphing), item(MaterialKey::fieldBump),
                 item(MaterialKey::fieldDetail), item(MaterialKey::fieldColorCorr), item(MaterialKey::fieldShadows),
                 item(MaterialKey::fieldDiffuseAlpha));
    return nullptr;
}

void RenderPipeline2::dump() {
    const char* cls = class_name();
    Log::write("  [RenderPipeline2] \"%s\":\n", name().text());
    Log::write("    class         : \"%s\"\n", cls ? cls : "<unspecified>");
    Log::write("    no z-test     : \"%s\"\n", _flags & flagNoZTest ? "yes" : "no");
    Log::write("    no z-write    : \"%s\"\n", _flags & flagNoZWrite ? "yes" : "no");
    Log::write("    no cull       : \"%s\"\n", _flags & flagNoCull ? "yes" : "no");
    Log::write("    %u variant(s) :\n", _variants.count());
    for (u32 i = 0; i < _variants.count(); ++i) {
        Log::write("      variant %u\n", i);
        _variants[i].dump(8);
    }
}

// ---- variants ----

void RenderPipeline2::Variant::bind(RenderDX9& render) const {
    render.set_vertex_decl(vertex_decl);
    render.set_vertex_prog(vertex_prog);
    render.set_fragment_shader(fragment_shader, 0);
    if (flags & flagNoZTest)
        render.set_z_enable(false);
    if (flags & flagNoZWrite)
        render.set_z_write(false);
    if (flags & flagNoCull)
        render.set_cull_mode(CullNone);
}

void RenderPipeline2::Variant::unbind(RenderDX9& render) const {
    if (flags & flagNoZTest)
        render.set_z_enable(true);
    if (flags & flagNoZWrite)
        render.set_z_write(true);
    if (flags & flagNoCull)
        render.set_cull_mode(CullCounterClockwise);
}

namespace {

template <class T> const char* resource_name(Handle handle) {
    const T* resource = static_cast<const T*>(Handle::get(handle));
    return resource ? resource->name().text() : "<none>";
}

} // namespace

void RenderPipeline2::Variant::dump(u32 indent) const {
    const int n = int(indent);
    auto item = [&](u32 field) { return MaterialEnums::key_item_name(field, key[field]); };
    Log::write("%*slighting      : %s\n", n, "", item(MaterialKey::fieldLighting));
    Log::write("%*sblending      : %s\n", n, "", item(MaterialKey::fieldBlending));
    Log::write("%*sreflection    : %s\n", n, "", item(MaterialKey::fieldReflection));
    Log::write("%*smorphing      : %s\n", n, "", item(MaterialKey::fieldMorphing));
    Log::write("%*sbump          : %s\n", n, "", item(MaterialKey::fieldBump));
    Log::write("%*sdetail        : %s\n", n, "", item(MaterialKey::fieldDetail));
    Log::write("%*scolor.corr    : %s\n", n, "", item(MaterialKey::fieldColorCorr));
    Log::write("%*sshadows       : %s\n", n, "", item(MaterialKey::fieldShadows));
    Log::write("%*sdiffuse.alpha : %s\n", n, "", item(MaterialKey::fieldDiffuseAlpha));
    Log::write("%*svdecl         : %s\n", n, "", resource_name<VertexDecl>(vertex_decl.handle));
    Log::write("%*svprog         : %s\n", n, "", resource_name<VertexProg>(vertex_prog.handle));
    Log::write("%*sfshader       : %s\n", n, "", resource_name<FragmentShader>(fragment_shader.handle));
}

// ---- configurations ----

bool RenderPipelineCfg2::do_load(InStream& stream) {
    ResourceHeader header;
    if (!header.read(stream)) {
        Log::error(Channel, "\"%s\": no record header\n", name().text());
        return false;
    }
    if (header.payload_size > stream.remaining()) {
        Log::error(Channel, "damaged configuration \"%s\": %u payload bytes do not fit in the %u bytes left\n",
                   name().text(), header.payload_size, stream.remaining());
        return false;
    }
    Array<u8> payload;
    if (!payload.resize(header.payload_size)) {
        Log::error(Channel, "no memory for the %u bytes of \"%s\"\n", header.payload_size, name().text());
        return false;
    }
    if (header.payload_size)
        stream.read(header.payload_size, payload.data());
    _payload = static_cast<Array<u8>&&>(payload);
    set_device_memory(0);
    set_system_memory(header.payload_size + 40);
    return true;
}

bool RenderPipelineCfg2::do_unload() {
    _payload.clear();
    return true;
}
