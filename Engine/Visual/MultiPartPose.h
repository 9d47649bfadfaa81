// MultiPartPose: the pose of an object with named parts, as clip playback, motion trees and characters
// exchange it: per part a Matrix4, a rotation Quaternion (x, y, z, w) and a translation Vector3, carved
// from one 16-byte-aligned block on "StdMem" (the translations padded to a multiple of 16 bytes).
//
// An index at or past the part count is the assertion "part_i < _part_count" and reaches a scratch value
// outside the block; a copy between poses of different part counts is the assertion
// "this->_part_count == src._part_count" and copies nothing. Main thread only.
#pragma once

#include "Core/math/Quaternion.h"

class MultiPartPose {
public:
    MultiPartPose() = default;
    ~MultiPartPose() { release(); }
    MultiPartPose(const MultiPartPose&) = delete;
    MultiPartPose& operator=(const MultiPartPose&) = delete;

    // Re-creates the pose with part_count parts: identity matrices and rotations, zero translations
    // (the old contents are lost). A pose made again with at most the part count its block was
    // made for (also after clear) keeps the block. False, with an empty pose, when the memory cannot be had.
    bool create(u32 part_count);
    // No parts; the block stays for the next create.
    void clear();
    // create (part_count) unless the pose already has that many parts; true when it has them afterwards.
    bool ensure(u32 part_count) { return part_count == _part_count || create(part_count); }
    // Frees the block; no parts.
    void release();
    // Exchanges the parts and blocks of the two poses.
    void swap(MultiPartPose& other);

    u32 part_count() const { return _part_count; }

    // Inline: playback and blending reach every part of a pose every frame.
    Matrix4& matrix(u32 part_i) { return part_i < _part_count ? _matrix[part_i] : refused_matrix(part_i); }
    Quaternion& rotation(u32 part_i) { return part_i < _part_count ? _rotation[part_i] : refused_rotation(part_i); }
    Vector3& translation(u32 part_i) {
        return part_i < _part_count ? _translation[part_i] : refused_translation(part_i);
    }
    const Matrix4& matrix(u32 part_i) const { return const_cast<MultiPartPose*>(this)->matrix(part_i); }
    const Quaternion& rotation(u32 part_i) const { return const_cast<MultiPartPose*>(this)->rotation(part_i); }
    const Vector3& translation(u32 part_i) const { return const_cast<MultiPartPose*>(this)->translation(part_i); }

    // Copies every part of src; false (nothing copied) when the part counts differ.
    bool copy(const MultiPartPose& src);
    // Copies every part's rotation and translation of src, not its matrices (for a pose whose matrices are
    // made from them afterwards); false (nothing copied) when the part counts differ.
    bool copy_transforms(const MultiPartPose& src);

    // blended = the normalised lerp of from towards to by t (clamped to [0, 1]; within 0.001 outside passes):
    // per part the target rotation negated when dot(from, to) <= 0, from + t (to - from) normalised when
    // longer than 1e-6, the translations lerped; matrices are not written. False, writing nothing, when the
    // part counts differ (the assertions "from._part_count == to._part_count" and
    // "blended->_part_count == from._part_count"). blended may be from or to.
    static bool blend(const MultiPartPose& from, const MultiPartPose& to, f32 t, MultiPartPose* blended);

    // The byte size of the block of part_count parts.
    static u64 block_size(u32 part_count);

private:
    bool index_ok(u32 part_i) const;
    // The copies: the block of src from byte offset on; false (nothing copied) when the part counts differ.
    bool copy_block_from(const MultiPartPose& src, u64 offset);
    // The assertion for an index past the parts, and the scratch value outside the block.
    Matrix4& refused_matrix(u32 part_i);
    Quaternion& refused_rotation(u32 part_i);
    Vector3& refused_translation(u32 part_i);

    u32 _part_count = 0;
    u32 _capacity = 0; // the parts the block holds
    Matrix4* _matrix = nullptr;
    Quaternion* _rotation = nullptr;
    Vector3* _translation = nullptr;
    void* _block = nullptr;
};
