// The basic types, handles and geometry records of the platform's window, message and drawing calls.
// Handles are opaque: only the calls that made them can use them. UTF-16 text is char16_t.
#pragma once

#include "Core/base/Types.h"

using BOOL = i32;
using BYTE = u8;
using WORD = u16;
using SHORT = i16;
using UINT = u32;
using LONG = i32;
using DWORD = u32;
using ULONG = u32;
using ATOM = u16;
using WCHAR = char16_t;
using COLORREF = DWORD;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;
using UINT_PTR = uintptr_t;
using HANDLE = void*;
using HGDIOBJ = void*;

constexpr BOOL FALSE = 0;
constexpr BOOL TRUE = 1;

struct WindowHandle;
struct InstanceHandle;
struct IconHandle;
struct CursorHandle;
struct MenuHandle;
struct DeviceContextHandle;
struct BrushHandle;
struct FontHandle;
struct BitmapHandle;
using HWND = WindowHandle*;
using HINSTANCE = InstanceHandle*;
using HMODULE = InstanceHandle*;
using HICON = IconHandle*;
using HCURSOR = CursorHandle*;
using HMENU = MenuHandle*;
using HDC = DeviceContextHandle*;
using HBRUSH = BrushHandle*;
using HFONT = FontHandle*;
using HBITMAP = BitmapHandle*;

using WNDPROC = LRESULT (*)(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

struct POINT {
    LONG x;
    LONG y;
};

struct RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};

constexpr WORD LOWORD(uintptr_t value) {
    return WORD(value & 0xFFFF);
}
constexpr WORD HIWORD(uintptr_t value) {
    return WORD((value >> 16) & 0xFFFF);
}
// The signed coordinates packed into the lParam of mouse messages.
constexpr i32 GET_X_LPARAM(LPARAM value) {
    return SHORT(LOWORD(uintptr_t(value)));
}
constexpr i32 GET_Y_LPARAM(LPARAM value) {
    return SHORT(HIWORD(uintptr_t(value)));
}
constexpr LPARAM MAKELPARAM(WORD low, WORD high) {
    return LPARAM(DWORD(low) | (DWORD(high) << 16));
}
constexpr WPARAM MAKEWPARAM(WORD low, WORD high) {
    return WPARAM(DWORD(low) | (DWORD(high) << 16));
}

// Colours are 0x00BBGGRR.
constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return COLORREF(r) | (COLORREF(g) << 8) | (COLORREF(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) {
    return BYTE(c & 0xFF);
}
constexpr BYTE GetGValue(COLORREF c) {
    return BYTE((c >> 8) & 0xFF);
}
constexpr BYTE GetBValue(COLORREF c) {
    return BYTE((c >> 16) & 0xFF);
}

// A numbered resource or atom in place of a name.
#define MAKEINTRESOURCEA(id) (reinterpret_cast<const char*>(uintptr_t(WORD(id))))
