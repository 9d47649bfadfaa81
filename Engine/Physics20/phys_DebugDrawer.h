// PhysDebugDrawer: the physics library's debug-drawing interface over one dynamic vertex buffer ("phys-dd").
//
// The library's world drawing hands it lines, spheres and capsules in library units; it writes them as
// 16-byte vertices (x, y, z in world units, colour 0xAARRGGBB with alpha 0xFF) into the buffer, which it
// locks from offset 0 at the first line of a frame. flush unlocks the buffer and draws everything as one
// line list with the "DD/pc" shaders. A frame holds at most MaxLines lines: a line is written only while
// the cursor plus its 32 bytes stays strictly below the end of the buffer. Spheres (900 lines, from a unit
// sphere of 15 x 15 cells) and capsules (56 lines) are written whole or not at all. Everything else of the
// interface keeps the library's own drawing through the line operations; contact points, 3D text and the
// library's warnings are dropped. Colour channels are kept within [0, 1] with a tolerance of 0.001 (at or
// below -0.001 gives 0, at or above 1.001 gives 1), then multiplied by 255 and truncated.
//
// Without a buffer (before the first drawn frame, or when it could not be made) every write is ignored;
// a lock the device refuses drops the line and the next line tries again. The drawer owns its buffer,
// which must go before the render device that made it. Main thread only.
#pragma once

#include "Core/base/Types.h"

#include <LinearMath/btIDebugDraw.h>

class RenderDX9;
class VertexBufferDX9;
struct Matrix4;
struct Vector3;

class PhysDebugDrawer : public btIDebugDraw {
public:
    static constexpr u32 Capacity = 2097152;
    static constexpr u32 VertexSize = 16;
    static constexpr u32 LineSize = 2 * VertexSize;
    static constexpr u32 MaxLines = Capacity / LineSize - 1;
    static constexpr u32 SphereLines = 900;
    static constexpr u32 CapsuleLines = 56;

    PhysDebugDrawer() = default;
    // Releases the buffer.
    ~PhysDebugDrawer() override;
    PhysDebugDrawer(const PhysDebugDrawer&) = delete;
    PhysDebugDrawer& operator=(const PhysDebugDrawer&) = delete;

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& from_colour,
                  const btVector3& to_colour) override;
    void drawLine(const btVector3& from, const btVector3& to, const btVector3& colour) override;
    using btIDebugDraw::drawSphere;
    // The unit sphere's 900 lines scaled by radius and placed by the transform.
    void drawSphere(btScalar radius, const btTransform& transform, const btVector3& colour) override;
    void drawContactPoint(const btVector3&, const btVector3&, btScalar, int, const btVector3&) override {}
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    void setDebugMode(int mode) override { _debug_mode = mode; }
    int getDebugMode() const override { return _debug_mode; }
    // Two hemispherical caps of 8 meridians (three segments each) and 8 side lines, along the up axis
    // (0 x, 1 y, 2 z), placed by the transform.
    void drawCapsule(btScalar radius, btScalar half_height, int up_axis, const btTransform& transform,
                     const btVector3& colour) override;

    // Makes the buffer through the render device when there is none: Capacity bytes, dynamic. False when
    // none could be made (the assertion "_vb" when the device gives no buffer object); the next frame
    // tries again.
    bool create_buffer(RenderDX9& render);
    // Unlocks the buffer and draws the lines written since the last flush as a line list (constants 4-7
    // the identity, 12-15 view_proj, stream 0 with stride 16), then starts over. Nothing is drawn without
    // a buffer or without lines.
    void flush(const Matrix4& view_proj, RenderDX9& render);

    const VertexBufferDX9* vertex_buffer() const { return _vb; }
    // The vertices written since the last flush.
    u32 vertex_count() const { return _vertex_count; }

    // The unit-sphere table (SphereLines x 2 points) and the capsule's cap table (24 lines from the pole
    // (0, 1, 0) to the equator) and side table (8 lines from y = -1 to y = 1), each point x, y, z.
    static const f32* sphere_table();
    static const f32* capsule_cap_table();
    static const f32* capsule_side_table();

private:
    // The address of the next bytes when they fit before the end (locking first when unlocked), or null.
    u8* reserve(u32 bytes);
    void write(u8*& out, const Vector3& p, u32 colour);

    VertexBufferDX9* _vb = nullptr;
    u32 _capacity = 0;
    u8* _cursor = nullptr;
    u8* _end = nullptr;
    u32 _vertex_count = 0;
    i32 _debug_mode = 0;
};
