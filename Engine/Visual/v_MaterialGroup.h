// VisualMaterialGroup: the materials of one mesh, loaded from a "VMGR" block (the tag, a u32 material count,
// then that many "VMAT" records) and owned by the group, which destroys them with itself. Elements of a
// triangle mesh name their material by index into the group. Messages go to the channel
// "VisualMaterialGroup". Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Engine/Visual/v_Material.h"

class InStream;

class VisualMaterialGroup {
public:
    static constexpr const char* Channel = "VisualMaterialGroup";
    static constexpr u32 Tag = 0x52474D56; // "VMGR"

    VisualMaterialGroup();
    virtual ~VisualMaterialGroup();
    VisualMaterialGroup(const VisualMaterialGroup&) = delete;
    VisualMaterialGroup& operator=(const VisualMaterialGroup&) = delete;

    // Reads one "VMGR" block. False for a wrong tag, a count of 0, a count the bytes left cannot hold (refused
    // before anything is made), or a material that fails to read; the group is then left empty.
    bool load(InStream& stream);
    // A new group holding an independent copy of each material of the source, in order.
    static VisualMaterialGroup* create(const VisualMaterialGroup& source);

    u32 count() const { return _materials.count(); }
    // The material of an index below count.
    VisualMaterial& operator[](u32 index) { return *_materials[index]; }
    const VisualMaterial& operator[](u32 index) const { return *_materials[index]; }
    // True when the material is one of the group's own.
    bool contains(const VisualMaterial* material) const;

private:
    // Destroys materials from the index on and shortens the array to it.
    void truncate(u32 count);
    // Sizes the array, default-constructing new materials; false when out of memory (group left empty).
    bool resize(u32 count);

    Array<VisualMaterial*> _materials;
};
