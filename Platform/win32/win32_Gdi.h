// The drawing calls of the platform that the engine uses for its splash, over SDL2 surfaces: solid
// fills, one-colour text (SDL2_ttf with the DejaVu fonts), BMP files and copies between device contexts.
// A window's device context draws into the SDL window surface, which is shown on ReleaseDC; a memory
// device context draws into the bitmap selected into it. Main thread only.
//
// Text: every face is drawn with DejaVu Sans (DejaVu Sans Bold from weight 600), whose em height in
// pixels is the magnitude of a negative lfHeight (a positive one is the line height). When the font
// file cannot be opened the error is logged and DrawTextA draws nothing and returns 0.
//
// Failures return 0, FALSE or null and set errno: EINVAL (bad argument or unsupported mode), EBADF
// (invalid handle), EBUSY (object still selected), ENOSPC (table full), ENOENT (file), EIO (SDL failed).
#pragma once

#include "Core/base/Types.h"
#include "Platform/win32/win32_Types.h"

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int BLACK_BRUSH = 4;
constexpr int ANSI_VAR_FONT = 12;

// Background modes for text.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// DrawTextA formats. DT_VCENTER and DT_BOTTOM apply only with DT_SINGLELINE; otherwise lines break at
// '\n'. Without DT_NOPREFIX an '&' is removed ("&&" gives '&'); without DT_NOCLIP the text is clipped to
// the rectangle.
constexpr UINT DT_TOP = 0x0000;
constexpr UINT DT_LEFT = 0x0000;
constexpr UINT DT_CENTER = 0x0001;
constexpr UINT DT_RIGHT = 0x0002;
constexpr UINT DT_VCENTER = 0x0004;
constexpr UINT DT_BOTTOM = 0x0008;
constexpr UINT DT_SINGLELINE = 0x0020;
constexpr UINT DT_NOCLIP = 0x0100;
constexpr UINT DT_NOPREFIX = 0x0800;

// Raster operation: the only one offered.
constexpr DWORD SRCCOPY = 0x00CC0020;

// LoadImageA.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;

// LOGFONTW fields.
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_BOLD = 700;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE ANTIALIASED_QUALITY = 4;
constexpr int LF_FACESIZE = 32;

constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    void* bmBits;
};

// CreateDIBSection: the one layout offered is 32 bits per pixel, BI_RGB, top-down (a negative height), with the
// colours given directly (DIB_RGB_COLORS); each pixel is four bytes blue, green, red, unused.
constexpr DWORD BI_RGB = 0;
constexpr UINT DIB_RGB_COLORS = 0;

struct BITMAPINFOHEADER {
    DWORD biSize; // 40
    LONG biWidth;
    LONG biHeight; // negative: the first row is the top one
    WORD biPlanes; // 1
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

// The window's own device context; its settings (colours, mode, font) persist between calls for windows
// of a class with CS_OWNDC or CS_CLASSDC. Null for the desktop and invalid windows.
HDC GetDC(HWND window);
// Shows what was drawn into the window; 1 when the context belongs to the window, else 0.
int ReleaseDC(HWND window, HDC dc);
// A memory device context (dc may be null) with a 1 x 1 bitmap selected.
HDC CreateCompatibleDC(HDC dc);
// Frees a memory device context; the objects selected into it become free to delete.
BOOL DeleteDC(HDC dc);

HGDIOBJ GetStockObject(int index);
HBRUSH CreateSolidBrush(COLORREF colour);
// Italic, underline and strike-out are honoured; escapement, orientation and the face name are not.
HFONT CreateFontIndirectW(const LOGFONTW* font);
// Selects a brush, a font or a bitmap (memory device contexts only; a bitmap is selected into at most
// one) and returns the object of that kind it replaces; null on failure.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Stock objects are never deleted (TRUE); an object still selected into a context is refused.
BOOL DeleteObject(HGDIOBJ object);
// Fills *out with the description of a bitmap (BITMAP); the W form also describes fonts (LOGFONTW).
// With out null, the size needed; otherwise the bytes written, 0 when size is too small.
int GetObjectA(HGDIOBJ object, int size, void* out);
int GetObjectW(HGDIOBJ object, int size, void* out);

int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetTextColor(HDC dc, COLORREF colour);
int SetBkMode(HDC dc, int mode);
// Draws count characters of 8-bit (UTF-8) text (-1: up to the terminator) in the rectangle with the
// context's font and text colour; returns the height of the text drawn.
int DrawTextA(HDC dc, const char* text, int count, RECT* rect, UINT format);

// IMAGE_BITMAP from a BMP file (LR_LOADFROMFILE) at its own size (width and height 0); the image
// is an HBITMAP. Executable resources are not offered.
HANDLE LoadImageA(HINSTANCE instance, const char* name, UINT type, int width, int height, UINT flags);
// Copies (SRCCOPY) a source rectangle onto a destination rectangle, stretched when the sizes differ.
// Negative sizes (mirroring) and the same context as source and destination are refused.
// A bitmap of the header's size whose pixels the caller writes through *bits (rows of width x 4 bytes, no
// padding), selectable into a memory device context like any bitmap. The context, the section handle and the
// offset are ignored (no file mapping is offered). Null (errno EINVAL, *bits null) for another layout, a zero or
// oversized side, or a null bits pointer.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, int src_width,
                int src_height, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int src_x, int src_y, DWORD rop);
