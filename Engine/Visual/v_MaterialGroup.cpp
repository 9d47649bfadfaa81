#include "Engine/Visual/v_MaterialGroup.h"

#include "Core/base/Log.h"
#include "Core/io/io_Stream.h"

VisualMaterialGroup::VisualMaterialGroup() = default;

VisualMaterialGroup::~VisualMaterialGroup() {
    truncate(0);
}

void VisualMaterialGroup::truncate(u32 count) {
    for (u32 i = count; i < _materials.count(); ++i)
        delete _materials[i];
    if (count < _materials.count())
        _materials.resize(count);
}

bool VisualMaterialGroup::resize(u32 count) {
    truncate(count);
    const u32 old = _materials.count();
    if (!_materials.resize(count)) {
        truncate(0);
        return false;
    }
    for (u32 i = old; i < count; ++i)
        _materials[i] = new VisualMaterial();
    return true;
}

bool VisualMaterialGroup::load(InStream& stream) {
    const u32 tag = stream.read_uint32();
    if (tag != Tag) {
        const char text[5] = {char(tag), char(tag >> 8), char(tag >> 16), char(tag >> 24), 0};
        Log::error(Channel, "invalid bin-tag: expected \"%s\", got \"%s\"\n", "VMGR", text);
        return false;
    }
    const u32 count = stream.read_uint32();
    // Every record holds at least its fixed fields, so a count the bytes left cannot hold is refused before
    // any material is made.
    if (count > stream.remaining() / VisualMaterial::FixedSize) {
        Log::error(Channel, "%u materials do not fit in the %u bytes left\n", count, stream.remaining());
        truncate(0);
        return false;
    }
    if (count == 0) {
        truncate(0);
        Log::error(Channel, "a group of no materials is refused\n");
        return false;
    }
    if (!resize(count))
        return false;
    for (u32 i = 0; i < count; ++i) {
        if (!_materials[i]->read(stream)) {
            truncate(0);
            return false;
        }
    }
    return true;
}

bool VisualMaterialGroup::contains(const VisualMaterial* material) const {
    if (!material)
        return false;
    for (const VisualMaterial* own : _materials)
        if (own == material)
            return true;
    return false;
}

VisualMaterialGroup* VisualMaterialGroup::create(const VisualMaterialGroup& source) {
    VisualMaterialGroup* group = new VisualMaterialGroup();
    if (!group->resize(source.count())) {
        delete group;
        return nullptr;
    }
    for (u32 i = 0; i < source.count(); ++i)
        source[i].copy_to((*group)[i]);
    return group;
}
