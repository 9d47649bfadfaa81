// MultiPartObject3D: the interface of objects with named parts that carry transforms (skeletons,
// multi-meshes). Scene nodes hang on its parts (Node3D::attach_child).
//
// Part transforms are Matrix4 values in the object's model space (row-major, column vectors).
#pragma once

#include "Core/math/Matrix4.h"

class MultiPartObject3D {
public:
    MultiPartObject3D() = default;
    MultiPartObject3D(const MultiPartObject3D&) = delete;
    MultiPartObject3D& operator=(const MultiPartObject3D&) = delete;
    virtual ~MultiPartObject3D() = default;

    virtual u32 part_count() const = 0;
    // The name of part index (below part_count).
    virtual const char* part_name(u32 index) const = 0;
    // The index of the first part whose name equals name exactly (case-sensitive); -1 when there is
    // none, when the object has no parts or when name is null.
    virtual i32 find_part(const char* name) const;
    // The full (model-space) transform of part index.
    virtual Matrix4 do_part_xform(u32 index) const = 0;

    // The transform of part index as every user reads it.
    Matrix4 part_xform(u32 index) const { return do_part_xform(index); }
};
