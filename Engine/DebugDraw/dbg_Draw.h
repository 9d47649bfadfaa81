// DbgDraw: immediate-mode debug drawing. Wire lines, arrows, boxes, spheres and curves in world space, and lines,
// rectangle outlines, filled rectangles and fixed-cell text in screen pixels (origin at the top-left of the render
// window's client area, y downwards), written at once as finished vertices into five batches, each a pair of dynamic
// vertex buffers used in alternate frames, and drawn by render once per frame with one draw call per batch.
//
// A primitive is placed whole or not at all: it is dropped while its batch has no buffer or waits for growth, and
// when it does not fit strictly before the end of the locked buffer; such an overflow asks for the batch's buffers
// to be doubled, which the second render after it does (the batch draws nothing until then). Sizes never shrink.
//
// Colours are ARGB (alpha in the top byte). Everything belongs to the main thread; the state is one process-wide
// object. The shaders and the two fonts come from the built-in package "DD".
#pragma once

#include "Core/base/Types.h"
#include "Core/math/Matrix4.h"
#include "Core/math/Vector3.h"

class Curve;
class RenderDX9;
class VertexBufferDX9;

namespace DbgDraw {

// Loads "DD" and creates the batches' buffers; nothing when done already.
void initialize(RenderDX9* device);
// Deletes every batch's buffers; the next initialize or render creates them again at their first sizes.
void uninitialize();
// Unlocks, draws and empties every batch and runs the growth of those that overflowed; initialises first
// when needed.
void render(RenderDX9* device, const Matrix4& view, const Matrix4& projection);

void select_normal_font();
void select_small_font();

void line(const Vector3& from, const Vector3& to, u32 colour);
void arrow(const Vector3& from, const Vector3& to, u32 colour);
void box(const Vector3& half_extents, const Matrix4& transform, u32 colour);
void sphere(const Matrix4& transform, f32 radius, u32 colour);
void curve(const Curve& curve, u32 colour, f32 step);

void line_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void rect_2d(int x0, int y0, int x1, int y1, u32 colour);
void rect_2d(f32 x0, f32 y0, f32 x1, f32 y1, u32 colour);
void fill_rect_2d(int x0, int y0, int x1, int y1, u32 colour);
// printf-formatted text from the top-left corner of its first cell, at most 255 characters; the length the
// formatting reported, or 0 when nothing was drawn.
int text(int x, int y, u32 colour, const char* format, ...) TV_PRINTF_FORMAT(4, 5);

// The batches, in the order of the state object.
enum BatchId : u32 { batchLine3D, batchTri2D, batchLine2D, batchTextNormal, batchTextSmall, batchCount };

// What the tests look at of a batch.
struct BatchView {
    const char* name;
    VertexBufferDX9* buffers[2];
    u32 current;
    u32 size;
    u32 count;
    bool growth_pending;
    u32 growth_delay;
};
BatchView batch_view(BatchId id);
bool is_initialized();
bool small_font_selected();

} // namespace DbgDraw
