// TextureAtlas: a compiled resource (class "TextureAtlas", payload version 6) that names a set of page
// textures and many small images, each a rectangle of one page in texture coordinates. Images are found
// by name, or by a wildcard pattern that selects a sequence of frames in name order (TextureImage's
// "atlas.image" names resolve through find and get_frames).
//
// Payload (little-endian), after the 20-byte record header:
//   "IMGS"
//   the page and image names as a stored NameTable (u32 text bytes, u32 count, the padded names)
//   u32 P, then P u32 name indices: the texture of each page
//   u32 I, then I entries of 28 bytes: u32 name index, u32 page index, f32 first u, first v, second u,
//       second v, u32 rotated (nonzero: rotated)
// Every count is checked against the bytes that remain before anything is read or allocated; a damaged
// payload fails the load with an error on the channel "TextureAtlas" (a wrong magic fails silently). An
// image on a page that does not exist is an assertion failure ("i < _used") and is left out; a name
// index past the names gives no name (a page of it no texture, an image of it no name to be found by).
//
// The page textures are looked up by name when the atlas loads and belong to the texture pool: an atlas
// loaded before its pages holds null page references. Reloading refills every table in place and keeps
// the atlas's handle. Main thread only.
#pragma once

#include "Core/ct/Array.h"
#include "Core/ct/Handle.h"
#include "Core/io/NameTable.h"
#include "Core/rc/rc_VersionedResource.h"
#include "Driver/video/video_TextureImage.h"

class TextureAtlas : public VersionedResource {
public:
    static constexpr const char* ClassName = "TextureAtlas";
    static constexpr u8 FormatVersion = 6;
    // "IMGS" as the payload stores it.
    static constexpr u32 Magic = 'I' | 'M' << 8 | 'G' << 16 | u32('S') << 24;
    static constexpr u32 ImageEntrySize = 28;

    // Takes a handle in the global handle table for the atlas.
    explicit TextureAtlas(const char* name);
    ~TextureAtlas() override;

    // The handle of the loaded atlas of that name (through the resource cache, whose warning names a
    // missing one), or the null handle.
    static Handle find(const char* name);
    // Creates the "TextureAtlas" pool once and registers it with the ResourceCache; the video system
    // calls it when it initializes.
    static void register_pool();
    // Unregisters the pool (which destroys its atlases) and deletes it; nothing when there is none.
    static void unregister_pool();
    static bool is_pool_registered();

    // The texture of that name in the texture pool (VideoSystem::get_texture), or the null reference (the
    // cache warns).
    static Texture_ref texture_named(const char* name);

    // Empties img and appends the first frame of every image whose name matches the pattern, in the
    // byte order of the names, and returns the number of names that matched; with none, 0 and img as
    // it was. An image without frames gives a frame of zeros (with TextureImage's warning).
    u32 get_frames(const char* pattern, Array<TextureImage::Frame>* img) const;

    // The atlas, its pages with their sizes and its images with their sizes in pixels, as raw log text.
    void dump(u32 detail) override;

    Handle handle() const { return _handle; }
    u32 page_count() const { return _pages.count(); }
    Texture_ref page(u32 i) const { return _pages[i]; }
    u32 image_count() const { return _images.count(); }

protected:
    bool do_load(InStream& stream) override;
    bool load_payload(InStream& stream, const ResourceHeader& header) override;

private:
    struct Image {
        u32 hash;
        TextureImage* image;
    };
    struct ImageName {
        u32 hash;
        const char* name;
    };

    void clear();
    bool fail(const char* what, u32 count, u32 remaining);
    bool read_pages(InStream& stream);
    bool read_images(InStream& stream);
    // Enters the image (owned from now on, also when it cannot be entered) under the hash, replacing an
    // image of the same hash, and its name beside it; false when memory ran out.
    bool enter_image(u32 hash, const char* text, TextureImage* image);
    const TextureImage* image_of(u32 hash) const;
    const char* name_of(u32 hash) const;
    u32 page_index_of(Texture_ref texture) const;

    Handle _handle;
    NameTable _names;
    Array<Image> _images;          // ascending by hash
    Array<ImageName> _image_names; // ascending by hash
    Array<u32> _page_names;
    Array<Texture_ref> _pages;
};
