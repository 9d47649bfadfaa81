#include "Engine/Visual/v_Material.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Sort.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"
#include "Driver/video/video_RenderDX9.h"
#include "Driver/video/video_SystemDX9.h"
#include "Driver/video/video_TextureDX9.h"
#include "Engine/Visual/v_RenderPipeline.h"
#include "Engine/Visual/v_World3D.h"

#include <cmath>
#include <cstring>

namespace {

constexpr const char* Channel = VisualMaterial::Channel;
constexpr u32 NoName = ~0u;
constexpr u32 NoVariableName = 0xFFFF;
// The bytes between the name table and the variables, and after the textures.
constexpr u32 FieldsSize = 152;
constexpr u32 TrailerSize = 36;
constexpr u32 CullNone = 1, CullCounterClockwise = 3;
constexpr u32 BlendOne = 2, BlendSrcAlpha = 5, BlendInvSrcAlpha = 6;
constexpr u32 CompareGreaterEqual = 7;
constexpr i32 BlendOpaque = 1, BlendAlpha = 2, BlendAdditive = 4;
constexpr i32 BumpEmbm = 2;
constexpr i32 ReflectionNone = 1, ReflectionCubemap = 2, ReflectionSpherical = 4;
constexpr i32 DetailNone = 0;
constexpr u32 TexgenRegister = 67;
constexpr f32 MatrixScale = 8192.0f, TexelScale = 255.0f;

f32 s_clock = 0.0f;

// Float to integer, saturating at the type's bounds; NaN gives 0.
template <class T> T saturate(f32 v, f64 lowest, f64 highest) {
    if (!(v == v))
        return T(0);
    const f64 d = std::trunc(f64(v));
    return T(d <= lowest ? lowest : d >= highest ? highest : d);
}
i16 to_s16(f32 v) {
    return saturate<i16>(v, -32768.0, 32767.0);
}
// Rounded to the nearest: a stored texel offset read (divided by 255) and written again keeps its value.
u16 to_u16_rounded(f32 v) {
    return saturate<u16>(v + 0.5f, 0.0, 65535.0);
}
u32 to_u32(f32 v) {
    return saturate<u32>(v, 0.0, 4294967295.0);
}

void read_floats(InStream& stream, f32* out, u32 count) {
    for (u32 i = 0; i < count; ++i)
        out[i] = stream.read_float();
}
void write_floats(OutStream& stream, const f32* values, u32 count, u32& written) {
    for (u32 i = 0; i < count; ++i)
        written += stream.write_float(values[i]);
}

// The element of a hash-sorted array with that hash, or the place where it would go.
template <class T> u32 lower_bound(const Array<T>& items, u32 hash) {
    return containers::lower_bound(items.data(), items.count(), [hash](const T& item) { return item.hash < hash; });
}
template <class T> void insert_sorted(Array<T>& items, const T& item) {
    const u32 at = lower_bound(items, item.hash);
    if (at < items.count() && items[at].hash == item.hash)
        items[at] = item;
    else
        items.insert_raw(at, 1, &item);
}

const char* yes_no(bool v) {
    return v ? "yes" : "no";
}

} // namespace

VisualMaterial::VisualMaterial() {
    _key.fields[MaterialKey::fieldDetail] = 0;
    _key.fields[MaterialKey::fieldColorCorr] = 0;
}

VisualMaterial::~VisualMaterial() = default;

void VisualMaterial::advance_clock(f32 dt) {
    s_clock += dt * 0.001f;
}

bool VisualMaterial::reset_clock() {
    s_clock = 0.0f;
    return true;
}

f32 VisualMaterial::clock() {
    return s_clock;
}

// ---- reading ----

bool VisualMaterial::read(InStream& stream) {
    const u32 tag = stream.read_uint32();
    if (tag != Tag) {
        char text[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
        Log::error(Channel, "invalid bin-tag : expected \"%s\", got \"%s\"\n", "VMAT", text);
    }
    if (!_names.read(stream)) {
        Log::error(Channel, "damaged name table, material not read\n");
        return false;
    }
    bool whole = read_fields(stream) && read_variables(stream) && read_textures(stream);
    if (whole && stream.remaining() < TrailerSize) {
        Log::error(Channel, "record cut short: %u bytes of slot 0's texgen, %u left\n", TrailerSize,
                   stream.remaining());
        whole = false;
    }
    if (whole) {
        Texgen& slot0 = _texgen[0];
        slot0.enabled = (stream.read_uint32() & 1) != 0;
        read_floats(stream, slot0.s, 4);
        read_floats(stream, slot0.t, 4);
    }
    resolve_pipelines();
    return whole;
}

bool VisualMaterial::read_fields(InStream& stream) {
    // A short record is read to its end all the same (the stream gives 0 for what is missing).
    const bool whole = stream.remaining() >= FieldsSize;
    if (!whole)
        Log::error(Channel, "record cut short: %u bytes of fields, %u left\n", FieldsSize, stream.remaining());
    _source_index = stream.read_uint32();
    _flags = stream.read_uint32();
    _animation = stream.read_uint32();
    _rows = stream.read_uint16();
    _cols = stream.read_uint16();
    _u_speed = stream.read_float();
    _v_speed = stream.read_float();
    static const u32 stored_fields[6] = {MaterialKey::fieldLighting,   MaterialKey::fieldBlending,
                                         MaterialKey::fieldReflection, MaterialKey::fieldMorphing,
                                         MaterialKey::fieldBump,       MaterialKey::fieldDetail};
    for (u32 field : stored_fields)
        _key.fields[field] = i32(stream.read_uint32());
    for (u32 field = MaterialKey::fieldDiffuseAlpha; field < 12; ++field)
        _key.fields[field] = stream.read_uint8();
    _key.fields[MaterialKey::fieldShadows] = 1;
    _key.fields[MaterialKey::fieldColorCorr] = 0;
    for (u32 field = 12; field < MaterialKey::FieldCount; ++field)
        _key.fields[field] = 1;
    _vertex_factor = stream.read_float();
    read_floats(stream, _tex_factor, 4);
    read_floats(stream, _tex_factor2, 4);
    for (auto& row : _color_matrix) {
        for (u32 c = 0; c < 3; ++c)
            row[c] = f32(i16(stream.read_uint16())) / MatrixScale;
        row[3] = 0.0f;
    }
    stream.read_uint16();
    read_floats(stream, _specular_color, 3);
    _specular_level = stream.read_float();
    _reflection_level = stream.read_float();
    _glow_intensity = stream.read_float();
    _aux_factor = stream.read_float();
    const u16 texel_u = stream.read_uint16(), texel_v = stream.read_uint16();
    _has_texel_offset = texel_u != 0;
    _texel_offset[0] = _has_texel_offset ? f32(texel_u) / TexelScale : 0.0f;
    _texel_offset[1] = _has_texel_offset ? f32(texel_v) / TexelScale : 0.0f;
    _rp_class_index = stream.read_uint32();
    _reserved = stream.read_uint32();
    return whole;
}

bool VisualMaterial::read_variables(InStream& stream) {
    const u32 count = stream.read_uint32();
    if (count > stream.remaining() / VariableSize) {
        Log::error(Channel, "record cut short: %u variables do not fit in the %u bytes left\n", count,
                   stream.remaining());
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        Variable v = {};
        v.hash = stream.read_uint32();
        v.kind = stream.read_uint16();
        const u32 name_index = stream.read_uint16();
        read_floats(stream, v.values, 4);
        const char* name = name_at(name_index);
        v.reg = v.kind == regVertex && name ? RenderPipeline::variable_register(name) : -1;
        insert_variable(v, name_index);
    }
    return true;
}

void VisualMaterial::insert_variable(const Variable& v, u32 name_index) {
    insert_sorted(_variables, v);
    insert_sorted(_variable_names, VariableName{v.hash, name_index});
}

bool VisualMaterial::read_textures(InStream& stream) {
    if (stream.remaining() < 4) {
        Log::error(Channel, "record cut short: no texture count\n");
        return false;
    }
    const u32 count = stream.read_uint32();
    if (count > stream.remaining() / TextureSize) {
        Log::error(Channel, "record cut short: %u textures do not fit in the %u bytes left\n", count,
                   stream.remaining());
        return false;
    }
    for (u32 i = 0; i < count; ++i) {
        const u32 slot = stream.read_uint32();
        stream.read_uint32(); // the name's hash
        const char* name = name_at(stream.read_uint32());
        Texgen texgen = {};
        read_floats(stream, texgen.s, 4);
        read_floats(stream, texgen.t, 4);
        texgen.enabled = (stream.read_uint32() & 1) != 0;
        if (slot >= SlotCount) {
            Log::warning(Channel, "texture \"%s\" in slot %u: only slots 0 to %u exist, skipping it\n",
                         name ? name : "", slot, SlotCount - 1);
            continue;
        }
        _textures[slot] = name ? VideoSystem::Instance()->get_texture(name) : Texture_ref();
        _texgen[slot] = texgen;
    }
    return true;
}

void VisualMaterial::resolve_pipelines() {
    auto find = [](const char* cls) {
        const RenderPipeline2* p = RenderPipeline2::find_class(cls);
        return p ? p->handle() : Handle();
    };
    if (!Handle::get(_rp_main)) {
        _rp_main = find(rp_class());
        if (_rp_main.is_null()) {
            Log::warning(Channel, "RP class \"%s\" not found, falling back to \"base\"\n",
                         rp_class() ? rp_class() : "");
            _rp_main = find("base");
        }
    }
    if (!Handle::get(_rp_fill))
        _rp_fill = find("fill");
    if (!Handle::get(_rp_depth))
        _rp_depth = find("render-depth");
    if (!Handle::get(_rp_ssao))
        _rp_ssao = find("ssao");
}

// ---- writing and copying ----

u32 VisualMaterial::data_size() const {
    u32 names = _names.serialized_size(), textures = 0;
    for (const Texture_ref& t : _textures) {
        const auto* texture = static_cast<const Texture*>(Handle::get(t.handle));
        if (!texture)
            continue;
        ++textures;
        if (_names.find(texture->name().text()) < 0)
            names += (u32(std::strlen(texture->name().text())) + 4) & ~3u;
    }
    return FixedSize + names + VariableSize * _variables.count() + TextureSize * textures;
}

bool VisualMaterial::write(OutStream& stream) const {
    // The names of bound textures that the table lacks are written after its own (the table keeps them as
    // they were read: their indices stay valid).
    const Texture* bound[SlotCount] = {};
    u32 texture_index[SlotCount] = {};
    u32 extra_bytes = 0, extra_count = 0, texture_count = 0;
    const char* extras[SlotCount] = {};
    for (u32 slot = 0; slot < SlotCount; ++slot) {
        bound[slot] = static_cast<const Texture*>(Handle::get(_textures[slot].handle));
        if (!bound[slot])
            continue;
        ++texture_count;
        const char* name = bound[slot]->name().text();
        i32 index = _names.find(name);
        for (u32 e = 0; index < 0 && e < extra_count; ++e)
            if (std::strcmp(extras[e], name) == 0)
                index = i32(_names.count() + e);
        if (index < 0) {
            index = i32(_names.count() + extra_count);
            extras[extra_count++] = name;
            extra_bytes += (u32(std::strlen(name)) + 4) & ~3u;
        }
        texture_index[slot] = u32(index);
    }

    u32 written = stream.write_uint32(Tag);
    if (extra_count == 0) {
        written += _names.write(stream);
    } else {
        written += stream.write_uint32(_names.serialized_size() - 8 + extra_bytes);
        written += stream.write_uint32(_names.count() + extra_count);
        auto put_name = [&](const char* name) {
            const u32 length = u32(std::strlen(name));
            written += stream.write(name, length);
            written += stream.fill(((length + 4) & ~3u) - length, 0);
        };
        for (u32 i = 0; i < _names.count(); ++i)
            put_name(_names.name(i));
        for (u32 e = 0; e < extra_count; ++e)
            put_name(extras[e]);
    }
    written += stream.write_uint32(_source_index < _names.count() ? _source_index : NoName);
    written += stream.write_uint32(_flags);
    written += stream.write_uint32(_animation);
    written += stream.write_uint16(u16(_rows));
    written += stream.write_uint16(u16(_cols));
    written += stream.write_float(_u_speed);
    written += stream.write_float(_v_speed);
    static const u32 stored_fields[6] = {MaterialKey::fieldLighting,   MaterialKey::fieldBlending,
                                         MaterialKey::fieldReflection, MaterialKey::fieldMorphing,
                                         MaterialKey::fieldBump,       MaterialKey::fieldDetail};
    for (u32 field : stored_fields)
        written += stream.write_uint32(u32(_key.fields[field]));
    for (u32 field = MaterialKey::fieldDiffuseAlpha; field < 12; ++field)
        written += stream.write_int8(i8(u8(_key.fields[field])));
    written += stream.write_float(_vertex_factor);
    write_floats(stream, _tex_factor, 4, written);
    write_floats(stream, _tex_factor2, 4, written);
    for (const auto& row : _color_matrix)
        for (u32 c = 0; c < 3; ++c)
            written += stream.write_uint16(u16(to_s16(row[c] * MatrixScale)));
    written += stream.write_uint16(0);
    write_floats(stream, _specular_color, 3, written);
    written += stream.write_float(_specular_level);
    written += stream.write_float(_reflection_level);
    written += stream.write_float(_glow_intensity);
    written += stream.write_float(_aux_factor);
    written += stream.write_uint16(_has_texel_offset ? to_u16_rounded(_texel_offset[0] * TexelScale) : 0);
    written += stream.write_uint16(_has_texel_offset ? to_u16_rounded(_texel_offset[1] * TexelScale) : 0);
    written += stream.write_uint32(_rp_class_index < _names.count() ? _rp_class_index : NoName);
    written += stream.write_uint32(_reserved);
    written += stream.write_uint32(_variables.count());
    for (const Variable& v : _variables) {
        const u32 at = lower_bound(_variable_names, v.hash);
        const bool named = at < _variable_names.count() && _variable_names[at].hash == v.hash &&
                           _variable_names[at].index < _names.count();
        written += stream.write_uint32(v.hash);
        written += stream.write_uint16(u16(v.kind));
        written += stream.write_uint16(u16(named ? _variable_names[at].index : NoVariableName));
        write_floats(stream, v.values, 4, written);
    }
    written += stream.write_uint32(texture_count);
    for (u32 slot = 0; slot < SlotCount; ++slot) {
        if (!bound[slot])
            continue;
        written += stream.write_uint32(slot);
        written += stream.write_uint32(bound[slot]->name().hash());
        written += stream.write_uint32(texture_index[slot]);
        write_floats(stream, _texgen[slot].s, 4, written);
        write_floats(stream, _texgen[slot].t, 4, written);
        written += stream.write_uint32(_texgen[slot].enabled ? 1 : 0);
    }
    written += stream.write_uint32(_texgen[0].enabled ? 1 : 0);
    write_floats(stream, _texgen[0].s, 4, written);
    write_floats(stream, _texgen[0].t, 4, written);
    return written == data_size();
}

void VisualMaterial::reset() {
    _names.clear();
    for (f32& f : _tex_factor)
        f = 1.0f;
    _flags = 0;
    _source_index = NoName;
    _reflection_level = 0.0f;
    _glow_intensity = 0.0f;
    _key = MaterialKey();
    _key.fields[MaterialKey::fieldDetail] = 0;
    _key.fields[MaterialKey::fieldColorCorr] = 0;
    _rp_class_index = NoName;
    _reserved = 0;
    _rp_main = _rp_fill = _rp_depth = _rp_ssao = Handle();
    _variables.clear();
    _variable_names.clear();
    for (Texture_ref& t : _textures)
        t = Texture_ref();
    _animation = animNone;
}

void VisualMaterial::copy_to(VisualMaterial& out) const {
    if (&out == this)
        return;
    const u32 data_sz = CopyBufferSize;
    const u32 size = data_size();
    // The record goes through a buffer of its own size, so that one of 1024 bytes or more is copied whole.
    ASSERT_TEXT(size < data_sz, "data_size()<data_sz");
    Array<u8> buffer(MemoryManager::tmp_allocator());
    if (!buffer.resize(size)) {
        Log::error(Channel, "no memory for a %u-byte copy of a material\n", size);
        return;
    }
    OutMemStream output(buffer.data(), size);
    write(output);
    out.reset();
    InMemStream input(buffer.data(), size);
    out.read(input);
}

// ---- colours ----

void VisualMaterial::set_color(f32 r, f32 g, f32 b, f32 a) {
    _tex_factor[0] = r, _tex_factor[1] = g, _tex_factor[2] = b, _tex_factor[3] = a;
    _flags |= flagColorOverridden;
}

void VisualMaterial::take_colors(const VisualMaterial& source) {
    std::memcpy(_tex_factor, source._tex_factor, sizeof _tex_factor);
    std::memcpy(_color_matrix, source._color_matrix, sizeof _color_matrix);
    const u32 colors = flagColorOverridden | flagColorCorrection;
    _flags = (_flags & ~colors) | (source._flags & colors);
}

namespace {

// A bound applies only when the value lies beyond it by at least 0.001.
f32 clamp_loose(f32 v, f32 lowest, f32 highest) {
    if (v <= lowest - 0.001f)
        return lowest;
    if (v >= highest + 0.001f)
        return highest;
    return v;
}

} // namespace

f32 VisualMaterial::clamp_hue(f32 hue) {
    return clamp_loose(hue, -180.0f, 180.0f);
}

void VisualMaterial::hsv_color_matrix(f32 hue, f32 saturation, f32 value, f32 out[3][4]) {
    const f32 h = hue * 3.14159265358979f / 180.0f;
    const f32 V = value, U = value * saturation * std::cos(h), W = value * saturation * std::sin(h);
    const f32 rows[3][3] = {
        {0.299f * V + 0.701f * U + 0.168f * W, 0.587f * V - 0.587f * U + 0.330f * W,
         0.114f * V - 0.114f * U - 0.497f * W},
        {0.299f * V - 0.299f * U - 0.328f * W, 0.587f * V + 0.413f * U + 0.035f * W,
         0.114f * V - 0.114f * U + 0.292f * W},
        {0.299f * V - 0.300f * U + 1.25f * W, 0.587f * V - 0.588f * U - 1.05f * W,
         0.114f * V + 0.886f * U - 0.203f * W},
    };
    for (u32 r = 0; r < 3; ++r) {
        for (u32 c = 0; c < 3; ++c)
            out[r][c] = rows[r][c];
        out[r][3] = 0.0f;
    }
}

void VisualMaterial::set_hsv(f32 hue, f32 saturation, f32 value) {
    hsv_color_matrix(clamp_hue(hue), clamp_loose(saturation, 0.0f, 2.0f), clamp_loose(value, 0.0f, 2.0f),
                     _color_matrix);
    _flags |= flagColorCorrection;
}

// ---- drawing ----

MaterialKey VisualMaterial::effective_key() const {
    MaterialKey key = _key;
    if (_flags & flagColorCorrection)
        key.fields[MaterialKey::fieldColorCorr] = 1;
    return key;
}

RenderPipeline2* VisualMaterial::rp_main() const {
    return static_cast<RenderPipeline2*>(Handle::get(_rp_main));
}

const RenderPipeline2* VisualMaterial::pass_pipeline(int pass, MaterialKey& key) const {
    key = _key;
    Handle handle = _rp_main;
    if (pass == passGlow && !(_flags & flagGlowEnabled))
        handle = _rp_fill;
    else if (pass == passDepth)
        handle = _rp_depth;
    else if (pass == passAmbientOcclusion)
        handle = _rp_ssao;
    if (handle == _rp_main)
        key = effective_key();
    return static_cast<const RenderPipeline2*>(Handle::get(handle));
}

bool VisualMaterial::depth_write_turned_off() const {
    return _key.fields[MaterialKey::fieldBlending] != BlendOpaque &&
           !((_flags & flagPerPolySort) && !(_flags & flagTwoSided));
}

u32 VisualMaterial::bump_stage() const {
    return _key.fields[MaterialKey::fieldReflection] == ReflectionNone ? 3 : 2;
}

const VisualMaterial::Variable* VisualMaterial::find_variable(u32 hash) const {
    const u32 at = lower_bound(_variables, hash);
    return at < _variables.count() && _variables[at].hash == hash ? &_variables[at] : nullptr;
}

const char* VisualMaterial::variable_name(u32 hash) const {
    const u32 at = lower_bound(_variable_names, hash);
    return at < _variable_names.count() && _variable_names[at].hash == hash ? name_at(_variable_names[at].index)
                                                                            : nullptr;
}

bool VisualMaterial::upload_variables(RenderDX9& render) {
    for (Variable& v : _variables) {
        if (v.reg < 0) {
            const char* name = variable_name(v.hash);
            v.reg = name ? RenderPipeline::variable_register(name) : -1;
            if (v.reg < 0)
                Log::error(Channel, "variable \"%s\" still unresolved, perhaps invalid name\n", name ? name : "");
        }
    }
    for (const Variable& v : _variables) {
        bool ok = true;
        if (v.kind == regVertex)
            ok = render.set_vs_const_f(u32(v.reg), v.values, 1);
        else if (v.kind == regFragment)
            ok = render.set_ps_const_f(u32(v.reg), v.values, 1);
        else
            ASSERT_TEXT(false, "invalid reg-type");
        if (!ok)
            return false;
    }
    return true;
}

void VisualMaterial::upload_lighting(RenderDX9& render) {
    // The sun and the camera of the visual world, or its defaults without them.
    VisualWorld3D* world = VisualWorld3D::Instance();
    const VisualWorld3D::Light* light = world->sun_light();
    ASSERT(light);
    const Vector3 direction = light ? light->direction : Vector3(0.0f, 0.0f, 1.0f);
    static const f32 s_white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const f32* colour = light ? light->color : s_white;
    static const u32 s_ds_hash = StringUtil::hash("VP__DIFFUSE_SPECULAR");
    const Variable* ds = find_variable(s_ds_hash);
    ASSERT(ds);
    static const f32 s_ds_default[4] = {1.0f, 0.0f, 0.0f, 0.0f};
    const f32* d = ds ? ds->values : s_ds_default;
    const Vector3 view = world->camera() ? world->camera()->direction() : Vector3(0.0f, 0.0f, 1.0f);
    f32 c[7][4] = {
        {colour[0] * d[0], colour[1] * d[0], colour[2] * d[0], colour[3] * d[0]},
        {colour[0] * d[1], colour[1] * d[1], colour[2] * d[1], colour[3] * d[1]},
        {direction.x, direction.y, direction.z, 0.0f},
        {},
        {view.x, view.y, view.z, 0.0f},
        {_specular_color[0] * _specular_level, _specular_color[1] * _specular_level,
         _specular_color[2] * _specular_level, d[0]},
        {d[1], d[1], d[1], d[2]},
    };
    render.set_ps_const_f(6, c[0], 2);
    render.set_ps_const_f(10, c[2], 1);
    render.set_ps_const_f(12, c[4], 3);
}

bool VisualMaterial::bind_textures(RenderDX9& render) {
    for (u32 slot = 0; slot < SlotCount; ++slot) {
        if (!Handle::get(_textures[slot].handle))
            continue;
        if (!render.set_texture(slot, _textures[slot]))
            return false;
        if (_texgen[slot].enabled) {
            render.set_vs_const_f(TexgenRegister + 2 * slot, _texgen[slot].s, 1);
            render.set_vs_const_f(TexgenRegister + 2 * slot + 1, _texgen[slot].t, 1);
        }
    }
    return true;
}

bool VisualMaterial::upload_animation(RenderDX9& render) {
    f32 c19[4] = {0.0f, 0.0f, 0.1f, 0.1f};
    const f32 t = s_clock;
    if (_animation == animScroll) {
        c19[0] = 1.0f, c19[1] = 1.0f, c19[2] = t * _u_speed, c19[3] = t * _v_speed;
    } else if (_animation == animFrame) {
        // A row or column count of 0 counts as 1.
        const u32 rows = _rows ? _rows : 1, cols = _cols ? _cols : 1;
        const u32 n = to_u32(t * _u_speed) % (rows * cols);
        c19[0] = 1.0f / f32(cols), c19[1] = 1.0f / f32(rows);
        c19[2] = f32(n % cols) / f32(cols), c19[3] = f32(n / cols) / f32(rows);
    } else if (_animation == animNone && _has_texel_offset) {
        c19[0] = _texel_offset[0], c19[1] = _texel_offset[1];
        if (const auto* slot0 = static_cast<const TextureDX9*>(Handle::get(_textures[0].handle))) {
            if (slot0->width())
                c19[0] /= f32(slot0->width());
            if (slot0->height())
                c19[1] /= f32(slot0->height());
        }
    }
    return render.set_vs_const_f(19, c19, 1);
}

bool VisualMaterial::begin(RenderDX9& render, int pass) {
    MaterialKey key;
    if (const RenderPipeline2* pipeline = pass_pipeline(pass, key))
        if (const RenderPipeline2::Variant* variant = pipeline->find_variant(key))
            variant->bind(render);
    if (pass == passDepth || pass == passShadowMap || pass == passAmbientOcclusion)
        return true;

    upload_variables(render);

    const i32 blending = _key.fields[MaterialKey::fieldBlending];
    if (blending != BlendOpaque) {
        render.set_alpha_blend(true);
        if (blending == BlendAlpha)
            render.set_blend_func(BlendSrcAlpha, BlendInvSrcAlpha);
        else if (blending == BlendAdditive)
            render.set_blend_func(BlendOne, BlendOne);
        if (depth_write_turned_off())
            render.set_z_write(false);
    } else if (_flags & flagAlphaTest) {
        render.set_alpha_test(true);
        render.set_alpha_func(CompareGreaterEqual, 1);
    }
    if (_flags & flagTwoSided)
        render.set_cull_mode(CullNone);

    const bool glow = (_flags & flagGlowEnabled) != 0;
    if (pass == passGlow) {
        const f32 g = _glow_intensity;
        const f32 c0[4] = {glow ? g : 0.0f, glow ? g : 0.0f, glow ? g : 0.0f, glow ? g : 1.0f};
        render.set_ps_const_f(0, c0, 1);
    } else {
        render.set_ps_const_f(0, _tex_factor, 1);
        render.set_ps_const_f(2, _tex_factor2, 1);
        if (_flags & flagColorCorrection)
            render.set_ps_const_f(18, &_color_matrix[0][0], 3);
    }
    const f32 c1[4] = {0.0f, _texgen[0].s[2], _aux_factor, _reflection_level};
    render.set_ps_const_f(1, c1, 1);
    upload_lighting(render);

    if (pass != passGlow || glow)
        bind_textures(render);
    VisualWorld3D* world = VisualWorld3D::Instance();
    const i32 reflection = _key.fields[MaterialKey::fieldReflection];
    if (reflection == ReflectionSpherical)
        world->select_spherical_environment(render);
    else if (reflection == ReflectionCubemap)
        world->select_cubic_environment(render);
    world->bind_irradiance(render);
    if (_key.fields[MaterialKey::fieldDetail] != DetailNone) {
        if (Handle::get(_textures[6].handle))
            render.set_texture(6, _textures[6]);
        else
            world->select_detail_map(render);
    }
    if (_key.fields[MaterialKey::fieldBump] == BumpEmbm)
        render.set_bump_env_matrix(bump_stage(), 1.0f, 0.0f, 0.0f, 1.0f);
    const f32 c18[4] = {1.0f, 1.0f, 1.0f, _vertex_factor};
    render.set_vs_const_f(18, c18, 1);
    return upload_animation(render);
}

void VisualMaterial::end(RenderDX9& render, int pass) {
    MaterialKey key;
    if (const RenderPipeline2* pipeline = pass_pipeline(pass, key))
        if (const RenderPipeline2::Variant* variant = pipeline->find_variant(key))
            variant->unbind(render);
    if (_key.fields[MaterialKey::fieldBlending] != BlendOpaque) {
        render.set_alpha_blend(false);
        if (depth_write_turned_off())
            render.set_z_write(true);
    }
    if (_flags & flagAlphaTest)
        render.set_alpha_test(false);
    if (_key.fields[MaterialKey::fieldBump] == BumpEmbm)
        render.set_bump_env_matrix(bump_stage(), 0.0f, 0.0f, 0.0f, 0.0f);
    if (_flags & flagTwoSided)
        render.set_cull_mode(CullCounterClockwise);
}

// ---- dump ----

void VisualMaterial::dump(u32 indent) const {
    static const char ind[16 + 1] = "                ";
    if (!ASSERT_TEXT(indent < sizeof(ind) / sizeof(ind[0]) - 1, "indent<(sizeof(ind)/sizeof(ind[0]))"))
        indent = sizeof(ind) - 2;
    const char* s = ind + (sizeof(ind) - 1 - indent);
    auto item = [&](u32 field) { return MaterialEnums::key_item_name(field, _key.fields[field]); };
    Log::write("%ssource-name    : \"%s\"\n", s, source_name() ? source_name() : "");
    Log::write("%sRP-class       : %s\n", s, rp_class() ? rp_class() : "");
    Log::write("%slighting       : %s\n", s, item(MaterialKey::fieldLighting));
    Log::write("%sblending       : %s\n", s, item(MaterialKey::fieldBlending));
    Log::write("%sreflection     : %s\n", s, item(MaterialKey::fieldReflection));
    Log::write("%smorphing       : %s\n", s, item(MaterialKey::fieldMorphing));
    Log::write("%sbump           : %s\n", s, item(MaterialKey::fieldBump));
    Log::write("%sdiffuse.alpha  : %s\n", s, item(MaterialKey::fieldDiffuseAlpha));
    Log::write("%sRP-variant :\n", s);
    const RenderPipeline2* main = rp_main();
    const RenderPipeline2::Variant* variant = main ? main->find_variant(effective_key()) : nullptr;
    if (variant)
        variant->dump(indent + 2);
    else
        Log::write("%s  <non-assigned>\n", s);
    const f32 *a = _tex_factor, *b = _tex_factor2;
    Log::write("%stex-factor     : {%1.1f, %1.1f, %1.1f, %1.1f}\n", s, a[0], a[1], a[2], a[3]);
    Log::write("%stex-factor 2   : {%1.1f, %1.1f, %1.1f, %1.1f}\n", s, b[0], b[1], b[2], b[3]);
    Log::write("%sreflection     : %1.2f\n", s, _reflection_level);
    Log::write("%sper-poly sort  : %s\n", s, yes_no(_flags & flagPerPolySort));
    Log::write("%salpha-test     : %s\n", s, yes_no(_flags & flagAlphaTest));
    Log::write("%sglow.enabled   : %s\n", s, yes_no(_flags & flagGlowEnabled));
    Log::write("%sglow.intensity : %1.2f\n", s, _glow_intensity);
    static const char* const animations[3] = {"None", "Scroll", "Frame"};
    Log::write("%sanimation      : %s\n", s, _animation < 3 ? animations[_animation] : "<unknown>");
    if (_animation == animScroll) {
        Log::write("%s  U-speed      : %.2f FPS\n", s, _u_speed);
        Log::write("%s  V-speed      : %.2f FPS\n", s, _v_speed);
    } else if (_animation == animFrame) {
        Log::write("%s  speed        : %.2f FPS\n", s, _u_speed);
        Log::write("%s  rows x cols  : %ux%u\n", s, _rows, _cols);
    }
    for (const Variable& v : _variables) {
        const char* name = variable_name(v.hash);
        Log::write("%s%s[%02u] %-24s = {%f %f %f %f}\n", s, v.kind == regVertex ? "VP" : "FS", u32(v.reg),
                   name ? name : "<unnamed>", v.values[0], v.values[1], v.values[2], v.values[3]);
    }
    Log::write("%stexture :\n", s);
    for (u32 slot = 0; slot < SlotCount; ++slot) {
        const auto* texture = static_cast<const Texture*>(Handle::get(_textures[slot].handle));
        Log::write("%s  [%u] : \"%s\"   texgen %s\n", s, slot, texture ? texture->name().text() : "<none>",
                   _texgen[slot].enabled ? "enabled" : "disabled");
    }
}
