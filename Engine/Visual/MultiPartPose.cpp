#include "Engine/Visual/MultiPartPose.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/math/Math.h"
#include "Core/mem/Allocator.h"
#include "Core/mem/MemoryManager.h"

#include <cstring>
#include <new>
#include <utility>

namespace {

u64 padded16(u64 bytes) {
    return (bytes + 15) & ~u64(15);
}

// What an index past the parts reaches: never inside the block.
template <class T> T& scratch() {
    static T value;
    value = T();
    return value;
}

} // namespace

u64 MultiPartPose::block_size(u32 part_count) {
    return u64(part_count) * (sizeof(Matrix4) + sizeof(Quaternion)) + padded16(u64(part_count) * sizeof(Vector3));
}

void MultiPartPose::release() {
    if (_block)
        MemoryManager::std_allocator()->free(_block);
    _block = nullptr;
    _matrix = nullptr;
    _rotation = nullptr;
    _translation = nullptr;
    _part_count = 0;
    _capacity = 0;
}

void MultiPartPose::clear() {
    _matrix = nullptr;
    _rotation = nullptr;
    _translation = nullptr;
    _part_count = 0;
}

void MultiPartPose::swap(MultiPartPose& other) {
    std::swap(_part_count, other._part_count);
    std::swap(_capacity, other._capacity);
    std::swap(_matrix, other._matrix);
    std::swap(_rotation, other._rotation);
    std::swap(_translation, other._translation);
    std::swap(_block, other._block);
}

bool MultiPartPose::create(u32 part_count) {
    clear();
    if (part_count == 0)
        return true;
    // A block made for more parts holds the arrays of fewer as well: they are carved by the new count.
    if (part_count > _capacity) {
        release();
        const u64 bytes = block_size(part_count);
        void* fresh = bytes <= 0xFFFFFFF0u ? MemoryManager::std_allocator()->alloc_aligned(u32(bytes), 16) : nullptr;
        if (!fresh) {
            Log::error("MultiPartPose", "no memory for a pose of %u parts\n", part_count);
            return false;
        }
        _block = fresh;
        _capacity = part_count;
    }
    void* block = _block;
    u8* at = static_cast<u8*>(block);
    _matrix = reinterpret_cast<Matrix4*>(at);
    _rotation = reinterpret_cast<Quaternion*>(at + u64(part_count) * sizeof(Matrix4));
    _translation = reinterpret_cast<Vector3*>(at + u64(part_count) * (sizeof(Matrix4) + sizeof(Quaternion)));
    for (u32 i = 0; i < part_count; ++i) {
        new (&_matrix[i]) Matrix4();
        new (&_rotation[i]) Quaternion();
        new (&_translation[i]) Vector3();
    }
    _part_count = part_count;
    return true;
}

bool MultiPartPose::index_ok(u32 part_i) const {
    return ASSERT_MSG(part_i < _part_count, "part_i < _part_count");
}

Matrix4& MultiPartPose::refused_matrix(u32 part_i) {
    return index_ok(part_i) ? _matrix[part_i] : scratch<Matrix4>();
}

Quaternion& MultiPartPose::refused_rotation(u32 part_i) {
    return index_ok(part_i) ? _rotation[part_i] : scratch<Quaternion>();
}

Vector3& MultiPartPose::refused_translation(u32 part_i) {
    return index_ok(part_i) ? _translation[part_i] : scratch<Vector3>();
}

bool MultiPartPose::copy(const MultiPartPose& src) {
    return copy_block_from(src, 0);
}

bool MultiPartPose::copy_transforms(const MultiPartPose& src) {
    // The rotations and the translations follow the matrices in the block, one run.
    return copy_block_from(src, u64(_part_count) * sizeof(Matrix4));
}

bool MultiPartPose::copy_block_from(const MultiPartPose& src, u64 offset) {
    if (&src == this)
        return true;
    if (!ASSERT_MSG(_part_count == src._part_count, "this->_part_count == src._part_count"))
        return false;
    if (_part_count == 0)
        return true;
    std::memcpy(static_cast<u8*>(_block) + offset, static_cast<const u8*>(src._block) + offset,
                size_t(block_size(_part_count) - offset));
    return true;
}

bool MultiPartPose::blend(const MultiPartPose& from, const MultiPartPose& to, f32 t, MultiPartPose* blended) {
    if (!ASSERT(blended) || !ASSERT_MSG(from._part_count == to._part_count, "from._part_count == to._part_count") ||
        !ASSERT_MSG(blended->_part_count == from._part_count, "blended->_part_count == from._part_count"))
        return false;
    const f32 s = Mathf::clamp(t, 0.0f, 1.0f);
    for (u32 i = 0; i < from._part_count; ++i) {
        const Quaternion& a = from._rotation[i];
        Quaternion b = to._rotation[i];
        if (a.dot(b) <= 0.0f)
            b = Quaternion(-b.x, -b.y, -b.z, -b.w);
        Quaternion q(a.x + s * (b.x - a.x), a.y + s * (b.y - a.y), a.z + s * (b.z - a.z), a.w + s * (b.w - a.w));
        const f32 len = q.length();
        if (len > Mathf::Epsilon)
            q = Quaternion(q.x / len, q.y / len, q.z / len, q.w / len);
        const Vector3 p = from._translation[i] + (to._translation[i] - from._translation[i]) * s;
        blended->_rotation[i] = q;
        blended->_translation[i] = p;
    }
    return true;
}
