// Render2D: the engine module that draws everything two-dimensional over the 3D frame ("Render2D").
//
// Drawing is deferred. Between begin() and end() the primitives append vertices to batches keyed by layer,
// kind, blend mode and texture; end() draws the batches in the order of their key with one draw call per
// batch that has primitives, through the video system's render. Layer 254 draws first and layer 0 last;
// within a layer image batches draw before line batches, then batches follow by blend mode and texture
// slot. Batches and their storage persist from frame to frame, so a frame like the last allocates nothing.
//
// Limits: at most MaxTexture distinct textures over the module's life (a further one is refused with an
// error naming the limit and its primitives are dropped); an image batch holds at most MaxVertices vertices
// a frame (a primitive that would pass it is dropped, with one warning a frame).
//
// Initialisation loads the module's own package from memory as "Render2D" (the 2D vertex declaration
// "VDecl/r2d.xyzuvc", vertex program "VProg/r2d.default" and fragment shader "FShader/r2d.default") and
// registers the enumeration "BlurType" and, once it succeeded, the font lists' pool ("Font10", unregistered
// again by uninitialisation). Main thread only; nothing locks.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Core/ct/CArray.h"
#include "Core/math/Color4.h"
#include "Core/math/Matrix3.h"
#include "Core/math/Vector3.h"
#include "Driver/video/video_TextureImage.h"
#include "Engine/Render2D/Drawable2D.h"
#include "Engine/Render2D/Primitive2D.h"
#include "Engine/Render2D/Text2D.h"

class FontRenderer;

class Render2D : public Module {
public:
    static constexpr u32 MaxTexture = 254;
    static constexpr u8 NoTexture = 255;
    static constexpr u32 MaxVertices = 16384;

    class ImageBatch;
    class LineBatch;

    // The module, made on the first call.
    static Render2D* Instance();
    ~Render2D() override;
    Render2D(const Render2D&) = delete;
    Render2D& operator=(const Render2D&) = delete;

    const char* name() const override { return "Render2D"; }

    // Opens a 2D frame: the viewport's depth range becomes 0 to 0. Asserts "_initialized" and
    // "!_render_in_progress"; inside an open frame it changes nothing.
    void begin();
    // Draws the queued frame with culling off and closes it, leaving depth writes on, the depth test
    // less-or-equal, blending off, counter-clockwise culling (the device's default), no texture on stage 0
    // and the viewport's depth range 0 to 1. Asserts "_initialized" and
    // "_render_in_progress"; without an open frame it draws nothing.
    void end();
    // Deletes every batch and empties the draw list; the texture slots stay. Asserts "!_render_in_progress".
    void clear();

    // The image batch of the combination, created when missing (and entered in the draw list only when a
    // primitive registers it). Null for a layer above Node2D::layerFarthest or a texture refused a slot.
    inline ImageBatch* insert_drawable(u32 layer, Texture_ref texture, u32 blend);
    // The line batch of the combination, created and entered in the draw list when missing; null for a
    // layer above Node2D::layerFarthest.
    LineBatch* line_batch(u32 layer, u32 blend);
    // The texture's slot, given on first use: NoTexture for the null handle, and for a texture refused
    // because MaxTexture textures have slots (logged once a frame).
    u8 texture_slot(Texture_ref texture);
    // Enters one of this module's image batches in the draw list under its key; every image primitive
    // calls it after adding its vertices.
    inline void register_drawable(ImageBatch* batch);

    // The depth of a layer: 0.5 + layer / 510.
    static f32 layer_depth(u32 layer) {
        return 0.5f + f32(layer) / f32(Node2D::layerFarthest - Node2D::layerNearest + 1) * 0.5f;
    }
    // A float colour as A8R8G8B8: each component clamped to [0, 1], times 255, truncated.
    static u32 pack_colour(f32 red, f32 green, f32 blue, f32 alpha);

    // ---- text (Render2D_text.cpp) ----
    // The drawing operations do nothing outside a frame, nor with a font handle that does not resolve (the
    // lookup that gave it has logged the missing font); each sets the font of the module's font renderer
    // (made by the first text call) and, while snapping, floors x and y. Texts given as UTF-16 have their
    // localization keys expanded and their colour tags parsed; formatted UTF-8 texts use neither.
    //
    // The text fitted into the style's box (shrunk uniformly, never grown) and placed by its alignments;
    // the first 511 characters after expansion.
    void text(const TextStyle2D& style, const char16_t* text);
    // Formats into 2048 bytes, converts at most 2047 characters, then text.
    void text_printf(const TextStyle2D& style, const char* format, ...) TV_PRINTF_FORMAT(3, 4);
    // Formats into 2048 bytes and lays out at most 1023 characters in whole pixels, unscaled.
    void print(Font2D font, f32 x, f32 y, u32 layer, const Vector2& box, u32 colour, u32 halign, u32 valign,
               const char* format, ...) TV_PRINTF_FORMAT(10, 11);
    // Whole pixels, unscaled; the first 255 characters after expansion.
    void text_w(Font2D font, f32 x, f32 y, u32 layer, const Vector2& box, u32 colour, u32 halign, u32 valign,
                const char16_t* text);
    // Formats into 2048 bytes, converts at most 1023 characters and fits them into the box.
    void print_in_box(Font2D font, f32 x, f32 y, u32 layer, f32 box_width, f32 box_height, u32 colour, u32 halign,
                      u32 valign, const char* format, ...) TV_PRINTF_FORMAT(11, 12);
    // Fitted into the box (which asserts "size.x > 0" and "size.y > 0" and draws nothing when empty); the
    // first 1023 characters after expansion.
    void text_in_box(Font2D font, f32 x, f32 y, u32 layer, f32 box_width, f32 box_height, u32 colour, u32 halign,
                     u32 valign, const char16_t* text);
    // The text's widest line and its lines' height in font pixels, in or outside a frame.
    Vector2 text_size_w(Font2D font, const char16_t* text);
    // The same for at most 1023 characters of the UTF-8 text, which should be shorter than 2048 bytes
    // (asserting "strlen(text) < CharBufferSize").
    Vector2 text_size(Font2D font, const char* text);

    // The colour-tag table, one for the program: emptied, and one tag appended (its name cut to 59
    // characters). Of two tags of one name the first wins.
    void clear_color_tags();
    void add_color_tag(const char* name, f32 red, f32 green, f32 blue, f32 alpha);
    // The tag parse: input to output (capacity units, terminator included) with the registered tags taken
    // out, and the colour ranges over the output's characters in ranges (emptied first). Returns the
    // output's length.
    static u32 parse_color_tags(const char16_t* input, char16_t* output, u32 capacity, Array<ColorRange2D>& ranges);
    // ---- drawing operations (Render2D_primitives.cpp) ----
    // Images come from a texture image's frame and add one quad each to the batch of (layer, the frame's
    // texture, blend). Those marked "in a frame" draw nothing outside begin() and end(); the others may be
    // queued before begin() and are drawn by the next end(). Non-finite positions, sizes or radii draw
    // nothing.
    using Frame = TextureImage::Frame;
    static constexpr u32 CircleTableSize = 128;

    // In a frame: the frame's pixels from (-0.5, -0.5) to (W - 0.5, H - 0.5) through the transform (its
    // translation floored while snapping).
    void image_rect(const Frame& frame, const Matrix3& transform, u32 layer, u32 colour, u32 blend);
    // The image over (x, y) to (x + w, y + h), mirrored as Mirror2D says.
    void image(const Frame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color4& colour, u32 blend, u32 mirror);
    // The image put into the box as the FitMode2D says; nothing for an empty box or a frame without size.
    void image_fit(const Frame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, const Color4& colour, u32 blend, u32 fit);
    // The image cut to the clip rectangle, its texture rectangle cut with it; nothing when it lies wholly
    // outside. Mirror 1 exchanges the frame's u corners, 2 its v corners, others nothing.
    void image_clipped(const Frame& frame, f32 x, f32 y, f32 w, f32 h, const Rect2D& clip, u8 layer,
                       const Color4& colour, u32 blend, u32 mirror);
    // The rectangle filled with whole tiles no larger than the image; stops when the batch is full.
    void tiled_image(const Frame& frame, const Rect2D& rect, u32 layer, const Color4& colour, u32 blend, u32 mirror);
    // A border of thickness t inside the floored rectangle: the corner image in the four corners (mirrored
    // outwards), the horizontal edge repeated along the top and bottom, the vertical edge along the sides.
    // Asserts that the rectangle is wider and higher than 2t; nothing when the inside is empty or an edge
    // frame has no size.
    void frame(const Frame& corner, const Frame& horizontal, const Frame& vertical, const Rect2D& rect, f32 thickness,
               u32 layer, const Color4& colour, u32 blend);
    // In a frame: a filled triangle of the driver's white texture.
    void triangle(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, u32 layer, u32 colour, u32 blend);
    // In a frame: the rectangle between two corners in any order, filled or as four lines; nothing when it
    // is less than a pixel wide or high.
    void rect(f32 x0, f32 y0, f32 x1, f32 y1, u32 layer, u32 colour, bool filled, u32 blend);
    void rect(const Vector2& corner, const Vector2& opposite, u32 layer, u32 colour, bool filled, u32 blend);
    // In a frame: a circle, filled or as lines, with the segments its radius needs; nothing below radius 0.5.
    void circle(const Vector2& centre, u32 layer, f32 radius, u32 colour, bool filled, u32 blend);

    // The smallest n >= 4 whose chords stay within a quarter pixel of a circle of the radius.
    static u32 segments_needed(f32 radius);
    // The segment count of a circle of the radius: from the table below 856.5 pixels, computed above.
    u32 circle_segment_count(f32 radius) const;
    const CircleSegments& circle_table_entry(u32 i) const { return _circle_table[i < CircleTableSize ? i : 0]; }

    // ---- text icons (Render2D_icons.cpp) ----
    // The tags usable inside texts, each drawn in its colour. At most MaxTextIcons of them; a tag is at most
    // MaxTextIconTag characters.
    static constexpr u32 MaxTextIcons = 32;
    static constexpr u32 MaxTextIconTag = 60;
    struct TextIcon {
        char tag[MaxTextIconTag + 1];
        Color4 colour;
    };
    void clear_text_icons() { _text_icons.clear(); }
    // Appends the tag with its colour (each component clamped to [0, 1]). False, with an error naming the limit,
    // for a null, empty or too long tag and when the table is full.
    bool add_text_icon(const char* tag, f32 r, f32 g, f32 b, f32 a);
    u32 text_icon_count() const { return _text_icons.count(); }
    // Null past the count.
    const TextIcon* text_icon(u32 i) const { return i < _text_icons.count() ? &_text_icons[i] : nullptr; }

    // While true, the primitives move their positions down to whole pixels.
    bool _pixel_snapping = false;

    // Introspection for tests and tools.
    bool in_frame() const { return _render_in_progress; }
    // Counts the frames begin() opened, wrapping; 0 before the first.
    u32 frame_number() const { return _frame_number; }
    u32 draw_list_count() const { return _draw_list.count(); }
    const Drawable2D* draw_list_entry(u32 i) const { return i < _draw_list.count() ? _draw_list[i].drawable : nullptr; }
    u32 image_batch_count() const { return _image_batches.count(); }
    u32 line_batch_count() const { return _line_batches.count(); }
    u32 texture_count() const { return _texture_list.count(); }
    VertexDecl_ref std_vdecl() const { return _std_vdecl; }
    VertexProg_ref std_vprog() const { return _std_vprog; }
    FragmentShader_ref std_fshader() const { return _std_fshader; }

protected:
    // Loads the package and looks up the three resources; true when all three resolve. "BlurType" is
    // registered either way.
    bool do_initialize(DataTree::Node* node) override;
    // Clears the batches and unloads the package; true.
    bool do_uninitialize() override;
    void do_update(f32) override {}

private:
    friend class ImageBatch;
    friend struct Render2DTestAccess; // the tests start from fresh texture slots
    CArray<TextIcon, MaxTextIcons> _text_icons;
    struct DrawEntry {
        u32 key;
        Drawable2D* drawable;
    };
    // Image batches by the (layer, texture handle, blend) a primitive names, so that a primitive usually needs
    // neither the texture's slot nor a search of the draw list. Emptied with the batches.
    struct BatchCacheEntry {
        u32 texture; // the handle's value
        u32 layer_blend;
        ImageBatch* batch;
    };
    // Sets of two entries, the one found or entered last first.
    static constexpr u32 BatchCacheSets = 64;
    static constexpr u32 BatchCacheSize = BatchCacheSets * 2;
    static u32 layer_blend_of(u32 layer, u32 blend) { return layer << 8 | (blend & 0xFFu); }
    // The first entry of the combination's set.
    static u32 cache_set(u32 texture, u32 layer_blend) {
        const u32 mixed = (texture ^ layer_blend * 0x9E3779B1u) * 0x85EBCA6Bu;
        return (mixed >> 26) * 2; // the top six bits pick one of BatchCacheSets sets
    }
    // Enters the batch first in the combination's set; the entry that was first becomes second.
    void cache_batch(u32 texture, u32 layer_blend, ImageBatch* batch) {
        BatchCacheEntry* set = _batch_cache + cache_set(texture, layer_blend);
        set[1] = set[0];
        set[0] = {texture, layer_blend, batch};
    }

    Render2D();
    // insert_drawable past its first cache entry; register_drawable of a batch not yet listed.
    ImageBatch* find_or_make_batch(u32 layer, Texture_ref texture, u32 blend);
    void list_batch(ImageBatch* batch);
    void flush();
    void restore_device_state();
    // The first draw-list entry whose key is not less than key.
    u32 lower_bound(u32 key) const;
    // The texture's slot in out; false when the texture is refused.
    bool find_slot(Texture_ref texture, u8& out);
    void report_full_batch(u32 layer);
    static void destroy_image_batch(ImageBatch* batch);
    // The font renderer set to the font, made on first use; null only when it cannot be made.
    FontRenderer* text_renderer(Font2D font);
    // Measures the text, scales it into the box and queues it through the font renderer.
    void draw_fitted(const TextStyle2D& style, const char16_t* text, const Array<ColorRange2D>* ranges);
    static void destroy_text_renderer(FontRenderer* renderer);
    void build_circle_table();
    // triangle(); false when nothing was queued.
    bool add_triangle(f32 x0, f32 y0, f32 x1, f32 y1, f32 x2, f32 y2, u32 layer, u32 colour, u32 blend);
    // image() without the finiteness checks; false when the batch refused the quad.
    bool add_image(const Frame& frame, f32 x, f32 y, f32 w, f32 h, u32 layer, u32 colour, u32 blend, u32 mirror);
    // One quad from the corners' stored positions and texture coordinates (top-left, top-right,
    // bottom-right, bottom-left), in image_rect's triangle order or in image's; false when refused.
    bool add_quad(const Frame& frame, u32 layer, u32 blend, u32 colour, const f32 (&x)[4], const f32 (&y)[4],
                  const f32 (&u)[4], const f32 (&v)[4], bool rect_order);

    bool _initialized = false;
    bool _render_in_progress = false;
    u32 _frame_number = 0;
    bool _full_reported = false;
    bool _texture_refusal_reported = false;
    VertexDecl_ref _std_vdecl;
    FragmentShader_ref _std_fshader;
    VertexProg_ref _std_vprog;
    Array<Texture_ref> _texture_list;
    Array<LineBatch*> _line_batches;
    Array<ImageBatch*> _image_batches;
    Array<DrawEntry> _draw_list;
    BatchCacheEntry _batch_cache[BatchCacheSize] = {};
    FontRenderer* _text_renderer = nullptr;
    CircleSegments _circle_table[CircleTableSize] = {};
};

// The triangles of one (layer, blend mode, texture) combination in a fixed storage of MaxVertices vertices.
class Render2D::ImageBatch : public Drawable2D {
public:
    ImageBatch(Render2D* owner, u32 layer, u32 blend, u8 slot)
        : Drawable2D(Image), _owner(owner), _blend(blend), _slot(slot), _layer(u8(layer)) {}

    Texture_ref texture() const override;
    u32 blend_mode() const override { return _blend; }
    u32 primitive_count() const override { return _frame_triangles; }
    const void* vertices() const override { return _frame_triangles ? _storage.data() : nullptr; }
    bool has_content() const override { return _has_content; }
    u32 hash() const override { return key_of(_layer, Image, _blend, _slot); }
    void after_draw() override {
        _retained = true;
        _frame_triangles = 0;
    }

    // Room for count more triangles this frame (3 x count vertices for the caller to write); null, with
    // one warning a frame, when they would take the batch past MaxVertices. A batch not yet drawn appends; a
    // retained one rewrites its storage from the start and grows only past its largest frame; both write at
    // the position this frame's count gives.
    Vertex2D* add_triangles(u32 count) {
        const u64 needed = (u64(_frame_triangles) + count) * 3;
        if (needed > _storage.count() && !grow_to(needed))
            return nullptr;
        Vertex2D* out = _storage.data() + _frame_triangles * 3;
        _frame_triangles += count;
        _has_content = true;
        return out;
    }

    // Where add_triangles would place the next triangles, and in triangles how many fit there; add_triangles
    // then takes the triangles written there as they are.
    Vertex2D* room(u32& triangles) {
        triangles = MaxVertices / 3 - _frame_triangles;
        return _storage.data() + _frame_triangles * 3;
    }

    Render2D* owner() const { return _owner; }
    u32 layer() const { return _layer; }
    u8 slot() const { return _slot; }
    bool retained() const { return _retained; }
    // The most triangles the storage has held.
    u32 triangles_allocated() const { return _triangles_allocated; }

private:
    friend class Render2D;
    bool grow_to(u64 vertices);

    Render2D* _owner;
    void* _block = nullptr; // the allocation the batch was placed in
    bool _listed = false;   // entered in the owner's draw list
    bool _retained = false;
    bool _has_content = false;
    u32 _blend;
    u8 _slot;
    CArray<Vertex2D, MaxVertices> _storage;
    u32 _triangles_allocated = 0;
    u32 _frame_triangles = 0;
    u8 _layer;
};

// The lines of one (layer, blend mode) combination, drawn with the driver's default shaders; the storage
// grows only past the largest frame so far.
class Render2D::LineBatch : public Drawable2D {
public:
    LineBatch(u32 layer, u32 blend) : Drawable2D(Line), _blend(blend), _layer(layer) {}

    Texture_ref texture() const override { return {}; }
    u32 blend_mode() const override { return _blend; }
    u32 primitive_count() const override { return _frame_lines; }
    const void* vertices() const override { return _frame_lines ? _storage.data() : nullptr; }
    bool has_content() const override { return true; }
    u32 hash() const override { return key_of(_layer, Line, _blend, NoTexture); }
    void after_draw() override {
        _retained = true;
        _frame_lines = 0;
    }

    // Room for vertex_count more vertices this frame (two a line) for the caller to write. Null for an odd
    // count (asserting "vertex_count % 2 == 0") and when the storage cannot grow.
    LineVertex2D* reserve(u32 vertex_count);

    u32 layer() const { return _layer; }
    bool retained() const { return _retained; }
    u32 lines_allocated() const { return _lines_allocated; }
    u32 capacity() const { return _storage.capacity(); }

private:
    bool _retained = false;
    u32 _blend;
    u32 _layer;
    Array<LineVertex2D> _storage;
    u32 _lines_allocated = 0;
    u32 _frame_lines = 0;
};

inline Render2D::ImageBatch* Render2D::insert_drawable(u32 layer, Texture_ref texture, u32 blend) {
    const u32 handle = texture.handle.value(), layer_blend = layer_blend_of(layer, blend);
    const BatchCacheEntry& first = _batch_cache[cache_set(handle, layer_blend)];
    if (first.batch && first.texture == handle && first.layer_blend == layer_blend && layer <= Node2D::layerFarthest)
        return first.batch;
    return find_or_make_batch(layer, texture, blend);
}

inline void Render2D::register_drawable(ImageBatch* batch) {
    if (batch && !batch->_listed)
        list_batch(batch);
}
