// The device the fuzz targets of the video loaders load into: one 16x16 windowed device on the Direct3D 9
// stand-in's null backend, made on first use and kept for the whole run.
#pragma once

#include "Platform/d3d9/d3d9_Control.h"

inline IDirect3DDevice9* fuzz_device() {
    static IDirect3DDevice9* device = [] {
        d3d9::select_backend(d3d9::backendNull);
        IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 16;
        p.BackBufferHeight = 16;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_DISCARD;
        p.Windowed = TRUE;
        IDirect3DDevice9* made = nullptr;
        if (d3d)
            d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &made);
        return made;
    }();
    return device;
}
