#include "Platform/win32/win32_Internal.h"

#include <SDL_ttf.h>
#include <cerrno>
#include <cstring>

using namespace win32;
using namespace win32::detail;

namespace {

constexpr u32 MaxObjects = 64;
constexpr u32 MaxDCs = 32;
constexpr u32 MaxText = 1024;
constexpr const char* FontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* FontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr LONG DefaultFontHeight = -12;

enum ObjectKind : u8 {
    objectNone,
    objectBrush,
    objectFont,
    objectBitmap,
};

struct Object {
    ObjectKind kind;
    bool stock;
    u16 generation;
    u32 selected; // number of device contexts holding it
    COLORREF colour;
    LOGFONTW font;
    TTF_Font* ttf;
    SDL_Surface* surface;
};

// The stock objects sit at fixed places at the start of the table.
enum StockSlot : u32 {
    stockWhiteBrush,
    stockBlackBrush,
    stockFont,
    stockBitmap, // the 1 x 1 bitmap of a new memory device context
    stockCount,
};

struct DC {
    bool used;
    u16 generation;
    i32 window; // None for a memory device context
    COLORREF text_colour;
    int background_mode;
    COLORREF background_colour;
    u32 brush;
    u32 font;
    u32 bitmap;
};

Object s_objects[MaxObjects];
DC s_dcs[MaxDCs];
bool s_stock_ready = false;
bool s_ttf_ready = false;

void make_stock() {
    if (s_stock_ready)
        return;
    s_stock_ready = true;
    s_objects[stockWhiteBrush] = Object{objectBrush, true, 1, 0, RGB(255, 255, 255), {}, nullptr, nullptr};
    s_objects[stockBlackBrush] = Object{objectBrush, true, 1, 0, RGB(0, 0, 0), {}, nullptr, nullptr};
    Object font{objectFont, true, 1, 0, 0, {}, nullptr, nullptr};
    font.font.lfHeight = DefaultFontHeight;
    font.font.lfWeight = FW_NORMAL;
    const char16_t face[] = u"DejaVu Sans";
    std::memcpy(font.font.lfFaceName, face, sizeof(face));
    s_objects[stockFont] = font;
    s_objects[stockBitmap] = Object{objectBitmap, true, 1, 0, 0, {}, nullptr, nullptr};
    s_objects[stockBitmap].surface = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGB888);
}

HGDIOBJ object_handle(u32 index) {
    return make_handle<HGDIOBJ>(kindObject, index, s_objects[index].generation);
}

Object* find_object(HGDIOBJ handle, u32* index = nullptr) {
    make_stock();
    u32 i = 0;
    u16 generation = 0;
    if (!split_handle(handle, kindObject, i, generation) || i >= MaxObjects || s_objects[i].kind == objectNone ||
        s_objects[i].generation != generation)
        return fail(EBADF, static_cast<Object*>(nullptr));
    if (index)
        *index = i;
    return &s_objects[i];
}

HGDIOBJ new_object(const Object& object) {
    make_stock();
    for (u32 i = stockCount; i < MaxObjects; ++i) {
        Object& o = s_objects[i];
        if (o.kind != objectNone)
            continue;
        const u16 generation = u16(o.generation + 1 ? o.generation + 1 : 1);
        o = object;
        o.generation = generation;
        return object_handle(i);
    }
    log_error("drawing object table full (%u objects)\n", MaxObjects);
    return fail(ENOSPC, HGDIOBJ(nullptr));
}

void free_object(Object& o) {
    if (o.ttf)
        TTF_CloseFont(o.ttf);
    if (o.surface)
        SDL_FreeSurface(o.surface);
    const u16 generation = o.generation;
    o = Object{};
    o.generation = generation;
}

HDC dc_handle(u32 index) {
    return make_handle<HDC>(kindDC, index, s_dcs[index].generation);
}

DC* find_dc(HDC handle, u32* index = nullptr) {
    u32 i = 0;
    u16 generation = 0;
    if (!split_handle(handle, kindDC, i, generation) || i >= MaxDCs || !s_dcs[i].used ||
        s_dcs[i].generation != generation)
        return fail(EBADF, static_cast<DC*>(nullptr));
    if (index)
        *index = i;
    return &s_dcs[i];
}

void reset_dc(DC& dc) {
    dc.text_colour = RGB(0, 0, 0);
    dc.background_mode = OPAQUE;
    dc.background_colour = RGB(255, 255, 255);
    dc.brush = stockWhiteBrush;
    dc.font = stockFont;
}

HDC new_dc(i32 window) {
    make_stock();
    for (u32 i = 0; i < MaxDCs; ++i) {
        DC& dc = s_dcs[i];
        if (dc.used)
            continue;
        const u16 generation = u16(dc.generation + 1 ? dc.generation + 1 : 1);
        dc = DC{true, generation, window, 0, 0, 0, 0, 0, stockBitmap};
        reset_dc(dc);
        s_objects[dc.brush].selected++;
        s_objects[dc.font].selected++;
        s_objects[dc.bitmap].selected++;
        return dc_handle(i);
    }
    log_error("device context table full (%u contexts)\n", MaxDCs);
    return fail(ENOSPC, HDC(nullptr));
}

void free_dc(DC& dc) {
    s_objects[dc.brush].selected--;
    s_objects[dc.font].selected--;
    s_objects[dc.bitmap].selected--;
    const u16 generation = dc.generation;
    dc = DC{};
    dc.generation = generation;
}

// The surface a device context draws into; null (errno EIO) when SDL has none.
SDL_Surface* target(const DC& dc) {
    if (dc.window == None)
        return s_objects[dc.bitmap].surface;
    SDL_Surface* surface = SDL_GetWindowSurface(g_windows[dc.window].sdl);
    if (!surface)
        log_error("no surface for window drawing: %s\n", SDL_GetError());
    return surface ? surface : fail(EIO, static_cast<SDL_Surface*>(nullptr));
}

Uint32 map(const SDL_Surface* surface, COLORREF c) {
    return SDL_MapRGB(surface->format, GetRValue(c), GetGValue(c), GetBValue(c));
}

TTF_Font* open_font(Object& font) {
    if (font.ttf)
        return font.ttf;
    if (!s_ttf_ready) {
        if (TTF_Init() != 0) {
            log_error("cannot start SDL_ttf: %s\n", TTF_GetError());
            return fail(EIO, static_cast<TTF_Font*>(nullptr));
        }
        s_ttf_ready = true;
    }
    const LOGFONTW& lf = font.font;
    const char* path = lf.lfWeight >= 600 ? FontBold : FontRegular;
    const LONG height = lf.lfHeight == 0 ? -DefaultFontHeight : lf.lfHeight < 0 ? -lf.lfHeight : lf.lfHeight;
    TTF_Font* ttf = TTF_OpenFont(path, int(height));
    if (ttf && lf.lfHeight > 0 && TTF_FontHeight(ttf) > 0 && TTF_FontHeight(ttf) != height) {
        // A positive height is the line height: scale the em size to it.
        const int size = int(height * height / TTF_FontHeight(ttf));
        TTF_CloseFont(ttf);
        ttf = TTF_OpenFont(path, size > 0 ? size : 1);
    }
    if (!ttf) {
        log_error("cannot open font \"%s\": %s\n", path, TTF_GetError());
        return fail(ENOENT, static_cast<TTF_Font*>(nullptr));
    }
    int style = TTF_STYLE_NORMAL;
    if (lf.lfItalic)
        style |= TTF_STYLE_ITALIC;
    if (lf.lfUnderline)
        style |= TTF_STYLE_UNDERLINE;
    if (lf.lfStrikeOut)
        style |= TTF_STYLE_STRIKETHROUGH;
    TTF_SetFontStyle(ttf, style);
    font.ttf = ttf;
    return ttf;
}

// Draws one line; false when SDL_ttf fails.
bool draw_line(SDL_Surface* surface, TTF_Font* ttf, const DC& dc, const char* line, const RECT& rect, int y,
               UINT format) {
    int width = 0, height = 0;
    if (!*line)
        return true;
    if (TTF_SizeUTF8(ttf, line, &width, &height) != 0)
        return false;
    int x = rect.left;
    if (format & DT_CENTER)
        x = rect.left + (rect.right - rect.left - width) / 2;
    else if (format & DT_RIGHT)
        x = rect.right - width;
    const SDL_Color colour{GetRValue(dc.text_colour), GetGValue(dc.text_colour), GetBValue(dc.text_colour), 255};
    SDL_Surface* text = TTF_RenderUTF8_Blended(ttf, line, colour);
    if (!text)
        return false;
    SDL_Rect at{x, y, text->w, text->h};
    if (dc.background_mode == OPAQUE)
        SDL_FillRect(surface, &at, map(surface, dc.background_colour));
    SDL_BlitSurface(text, nullptr, surface, &at);
    SDL_FreeSurface(text);
    return true;
}

} // namespace

namespace win32::detail {

void release_window_dc(Window& window) {
    DC* dc = window.dc ? find_dc(window.dc) : nullptr;
    if (dc)
        free_dc(*dc);
    window.dc = nullptr;
}

void shutdown_gdi() {
    for (DC& dc : s_dcs)
        if (dc.used)
            free_dc(dc);
    for (Object& o : s_objects)
        if (o.kind != objectNone)
            free_object(o);
    s_stock_ready = false;
    if (s_ttf_ready)
        TTF_Quit();
    s_ttf_ready = false;
}

} // namespace win32::detail

HDC GetDC(HWND window) {
    u32 index = 0;
    Window* w = find_window(window, &index);
    if (!w)
        return nullptr;
    if (DC* dc = w->dc ? find_dc(w->dc) : nullptr) {
        if (!(g_classes[w->window_class].style & (CS_OWNDC | CS_CLASSDC))) {
            s_objects[dc->brush].selected--;
            s_objects[dc->font].selected--;
            reset_dc(*dc);
            s_objects[dc->brush].selected++;
            s_objects[dc->font].selected++;
        }
        return w->dc;
    }
    w->dc = new_dc(i32(index));
    return w->dc;
}

int ReleaseDC(HWND window, HDC dc) {
    Window* w = find_window(window);
    if (!w || !dc || w->dc != dc)
        return fail(EINVAL, 0);
    if (SDL_UpdateWindowSurface(w->sdl) != 0)
        log_error("cannot show window drawing: %s\n", SDL_GetError());
    return 1;
}

HDC CreateCompatibleDC(HDC dc) {
    if (dc && !find_dc(dc))
        return nullptr;
    return new_dc(None);
}

BOOL DeleteDC(HDC handle) {
    DC* dc = find_dc(handle);
    if (!dc)
        return FALSE;
    if (dc->window != None)
        return fail(EINVAL, FALSE);
    free_dc(*dc);
    return TRUE;
}

HGDIOBJ GetStockObject(int index) {
    make_stock();
    switch (index) {
    case WHITE_BRUSH:
        return object_handle(stockWhiteBrush);
    case BLACK_BRUSH:
        return object_handle(stockBlackBrush);
    case ANSI_VAR_FONT:
        return object_handle(stockFont);
    default:
        return fail(EINVAL, HGDIOBJ(nullptr));
    }
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    return static_cast<HBRUSH>(new_object(Object{objectBrush, false, 0, 0, colour, {}, nullptr, nullptr}));
}

HFONT CreateFontIndirectW(const LOGFONTW* font) {
    if (!font)
        return fail(EINVAL, HFONT(nullptr));
    Object o{objectFont, false, 0, 0, 0, *font, nullptr, nullptr};
    return static_cast<HFONT>(new_object(o));
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    DC* dc = find_dc(handle);
    u32 index = 0;
    Object* o = dc ? find_object(object, &index) : nullptr;
    if (!o)
        return nullptr;
    u32* slot = nullptr;
    switch (o->kind) {
    case objectBrush:
        slot = &dc->brush;
        break;
    case objectFont:
        slot = &dc->font;
        break;
    case objectBitmap:
        if (dc->window != None || (o->selected > 0 && !o->stock && dc->bitmap != index))
            return fail(EINVAL, HGDIOBJ(nullptr));
        slot = &dc->bitmap;
        break;
    default:
        return fail(EINVAL, HGDIOBJ(nullptr));
    }
    const u32 previous = *slot;
    s_objects[previous].selected--;
    *slot = index;
    o->selected++;
    return object_handle(previous);
}

BOOL DeleteObject(HGDIOBJ object) {
    Object* o = find_object(object);
    if (!o)
        return FALSE;
    if (o->stock)
        return TRUE;
    if (o->selected > 0)
        return fail(EBUSY, FALSE);
    free_object(*o);
    return TRUE;
}

namespace {

int describe(HGDIOBJ object, int size, void* out, bool wide) {
    Object* o = find_object(object);
    if (!o)
        return 0;
    if (o->kind == objectBitmap && o->surface) {
        if (!out)
            return int(sizeof(BITMAP));
        if (size < int(sizeof(BITMAP)))
            return fail(EINVAL, 0);
        const BITMAP bitmap{0, o->surface->w, o->surface->h, o->surface->w * 4, 1, 32, nullptr};
        std::memcpy(out, &bitmap, sizeof(bitmap));
        return int(sizeof(bitmap));
    }
    if (o->kind == objectFont && wide) {
        if (!out)
            return int(sizeof(LOGFONTW));
        if (size < int(sizeof(LOGFONTW)))
            return fail(EINVAL, 0);
        std::memcpy(out, &o->font, sizeof(LOGFONTW));
        return int(sizeof(LOGFONTW));
    }
    return fail(EINVAL, 0);
}

} // namespace

int GetObjectA(HGDIOBJ object, int size, void* out) {
    return describe(object, size, out, false);
}

int GetObjectW(HGDIOBJ object, int size, void* out) {
    return describe(object, size, out, true);
}

int FillRect(HDC handle, const RECT* rect, HBRUSH brush) {
    DC* dc = find_dc(handle);
    Object* b = dc ? find_object(brush) : nullptr;
    if (!b)
        return 0;
    if (!rect || b->kind != objectBrush)
        return fail(EINVAL, 0);
    SDL_Surface* surface = target(*dc);
    if (!surface)
        return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top)
        return 1;
    SDL_Rect area{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
    return SDL_FillRect(surface, &area, map(surface, b->colour)) == 0 ? 1 : fail(EIO, 0);
}

COLORREF SetTextColor(HDC handle, COLORREF colour) {
    DC* dc = find_dc(handle);
    if (!dc)
        return CLR_INVALID;
    const COLORREF previous = dc->text_colour;
    dc->text_colour = colour;
    return previous;
}

int SetBkMode(HDC handle, int mode) {
    DC* dc = find_dc(handle);
    if (!dc)
        return 0;
    if (mode != TRANSPARENT && mode != OPAQUE)
        return fail(EINVAL, 0);
    const int previous = dc->background_mode;
    dc->background_mode = mode;
    return previous;
}

int DrawTextA(HDC handle, const char* text, int count, RECT* rect, UINT format) {
    DC* dc = find_dc(handle);
    if (!dc)
        return 0;
    if (!text || !rect)
        return fail(EINVAL, 0);
    // The text without its prefix marks, cut into lines at '\n' unless it is a single line.
    char buffer[MaxText];
    u32 used = 0;
    const u32 length = count < 0 ? u32(std::strlen(text)) : u32(count);
    for (u32 i = 0; i < length && text[i] && used + 1 < MaxText; ++i) {
        const char c = text[i];
        if (c == '&' && !(format & DT_NOPREFIX)) {
            if (i + 1 < length && text[i + 1] == '&')
                buffer[used++] = text[++i];
            continue;
        }
        if (c == '\r')
            continue;
        buffer[used++] = c == '\n' && (format & DT_SINGLELINE) ? ' ' : c;
    }
    buffer[used] = 0;

    SDL_Surface* surface = target(*dc);
    TTF_Font* ttf = surface ? open_font(s_objects[dc->font]) : nullptr;
    if (!ttf)
        return 0;
    const int line_height = TTF_FontHeight(ttf);
    u32 lines = 1;
    for (u32 i = 0; i < used; ++i)
        lines += buffer[i] == '\n';
    int y = rect->top;
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - line_height) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - line_height;
    }
    if (!(format & DT_NOCLIP)) {
        const SDL_Rect clip{rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top};
        SDL_SetClipRect(surface, &clip);
    }
    bool drawn = true;
    char* line = buffer;
    for (u32 i = 0; i < lines && drawn; ++i) {
        char* end = std::strchr(line, '\n');
        if (end)
            *end = 0;
        drawn = draw_line(surface, ttf, *dc, line, *rect, y + int(i) * line_height, format);
        line = end ? end + 1 : line + std::strlen(line);
    }
    SDL_SetClipRect(surface, nullptr);
    if (!drawn) {
        log_error("cannot draw text: %s\n", TTF_GetError());
        return fail(EIO, 0);
    }
    return (format & (DT_VCENTER | DT_BOTTOM)) && (format & DT_SINGLELINE) ? y - rect->top + line_height
                                                                           : int(lines) * line_height;
}

HANDLE LoadImageA(HINSTANCE, const char* name, UINT type, int width, int height, UINT flags) {
    if (!name || type != IMAGE_BITMAP || width != 0 || height != 0)
        return fail(EINVAL, HANDLE(nullptr));
    if (!(flags & LR_LOADFROMFILE))
        return fail(ENOENT, HANDLE(nullptr));
    SDL_Surface* loaded = SDL_LoadBMP(name);
    if (!loaded)
        return fail(ENOENT, HANDLE(nullptr));
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    if (!surface)
        return fail(EIO, HANDLE(nullptr));
    Object o{objectBitmap, false, 0, 0, 0, {}, nullptr, surface};
    const HGDIOBJ bitmap = new_object(o);
    if (!bitmap)
        SDL_FreeSurface(surface);
    return bitmap;
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE, DWORD) {
    constexpr LONG MaxSide = 16384;
    if (bits)
        *bits = nullptr;
    if (!info || !bits || usage != DIB_RGB_COLORS)
        return fail(EINVAL, HBITMAP(nullptr));
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1 || h.biBitCount != 32 || h.biCompression != BI_RGB ||
        h.biWidth <= 0 || h.biWidth > MaxSide || h.biHeight >= 0 || h.biHeight < -MaxSide)
        return fail(EINVAL, HBITMAP(nullptr));
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, h.biWidth, -h.biHeight, 32, SDL_PIXELFORMAT_RGB888);
    if (!surface)
        return fail(EIO, HBITMAP(nullptr));
    if (surface->pitch != h.biWidth * 4) {
        SDL_FreeSurface(surface);
        return fail(EIO, HBITMAP(nullptr));
    }
    Object o{objectBitmap, false, 0, 0, 0, {}, nullptr, surface};
    const HGDIOBJ bitmap = new_object(o);
    if (!bitmap) {
        SDL_FreeSurface(surface);
        return nullptr;
    }
    *bits = surface->pixels;
    return static_cast<HBITMAP>(bitmap);
}

BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop) {
    DC* to = find_dc(dst);
    DC* from = to ? find_dc(src) : nullptr;
    if (!from)
        return FALSE;
    if (rop != SRCCOPY || width < 0 || height < 0 || src_width < 0 || src_height < 0 || to == from)
        return fail(EINVAL, FALSE);
    SDL_Surface* target_surface = target(*to);
    SDL_Surface* source_surface = target_surface ? target(*from) : nullptr;
    if (!source_surface)
        return FALSE;
    if (width == 0 || height == 0 || src_width == 0 || src_height == 0)
        return TRUE;
    SDL_Rect source{src_x, src_y, src_width, src_height};
    SDL_Rect dest{x, y, width, height};
    SDL_SetSurfaceBlendMode(source_surface, SDL_BLENDMODE_NONE);
    const int result = width == src_width && height == src_height
                           ? SDL_BlitSurface(source_surface, &source, target_surface, &dest)
                           : SDL_BlitScaled(source_surface, &source, target_surface, &dest);
    return result == 0 ? TRUE : fail(EIO, FALSE);
}

BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop) {
    return StretchBlt(dst, x, y, width, height, src, src_x, src_y, width, height, rop);
}
