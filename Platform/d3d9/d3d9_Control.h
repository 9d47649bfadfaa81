// What tests and tools control of the Direct3D 9 stand-in: the backend that Direct3DCreate9 uses, failures
// injected into chosen calls, a scripted device loss, and the count of objects reported as leaked.
// Everything here is process-wide and belongs to the main thread, like the devices themselves.
#pragma once

#include "Platform/d3d9/d3d9_Interfaces.h"

namespace d3d9 {

// The backends, in the order of the backend table (d3d9_Direct3D.cpp).
enum BackendKind : u32 {
    backendNull = 0, // records calls, keeps contents; every test runs on it
    backendOpenGL,   // OpenGL 3.3 on Mesa, rendering into the device window (d3d9_GLBackend.h)
    backendCount
};

// Applies to Direct3D objects created afterwards; the default is backendNull.
void select_backend(BackendKind kind);
BackendKind selected_backend();
const char* backend_name(BackendKind kind);

// The calls that can be logged and failed, by interface. Trivial getters of the objects (GetDesc,
// GetLevelDesc, GetType, GetLevelCount, GetDevice, GetDeclaration, GetFunction) and the IUnknown calls
// are neither.
#define TV_D3D9_METHODS(X)                                                                                             \
    X(Direct3DCreate9, "Direct3DCreate9")                                                                              \
    X(GetAdapterCount, "Direct3D9::GetAdapterCount")                                                                   \
    X(GetAdapterIdentifier, "Direct3D9::GetAdapterIdentifier")                                                         \
    X(GetAdapterModeCount, "Direct3D9::GetAdapterModeCount")                                                           \
    X(EnumAdapterModes, "Direct3D9::EnumAdapterModes")                                                                 \
    X(GetAdapterDisplayMode, "Direct3D9::GetAdapterDisplayMode")                                                       \
    X(GetAdapterCaps, "Direct3D9::GetDeviceCaps")                                                                      \
    X(CreateDevice, "Direct3D9::CreateDevice")                                                                         \
    X(TestCooperativeLevel, "TestCooperativeLevel")                                                                    \
    X(GetDirect3D, "GetDirect3D")                                                                                      \
    X(GetDeviceCaps, "GetDeviceCaps")                                                                                  \
    X(Reset, "Reset")                                                                                                  \
    X(Present, "Present")                                                                                              \
    X(CreateTexture, "CreateTexture")                                                                                  \
    X(CreateCubeTexture, "CreateCubeTexture")                                                                          \
    X(CreateVertexBuffer, "CreateVertexBuffer")                                                                        \
    X(CreateIndexBuffer, "CreateIndexBuffer")                                                                          \
    X(CreateDepthStencilSurface, "CreateDepthStencilSurface")                                                          \
    X(StretchRect, "StretchRect")                                                                                      \
    X(GetRenderTargetData, "GetRenderTargetData")                                                                      \
    X(SetRenderTarget, "SetRenderTarget")                                                                              \
    X(GetRenderTarget, "GetRenderTarget")                                                                              \
    X(SetDepthStencilSurface, "SetDepthStencilSurface")                                                                \
    X(GetDepthStencilSurface, "GetDepthStencilSurface")                                                                \
    X(BeginScene, "BeginScene")                                                                                        \
    X(EndScene, "EndScene")                                                                                            \
    X(Clear, "Clear")                                                                                                  \
    X(SetViewport, "SetViewport")                                                                                      \
    X(GetViewport, "GetViewport")                                                                                      \
    X(SetScissorRect, "SetScissorRect")                                                                                \
    X(GetScissorRect, "GetScissorRect")                                                                                \
    X(SetRenderState, "SetRenderState")                                                                                \
    X(GetRenderState, "GetRenderState")                                                                                \
    X(SetSamplerState, "SetSamplerState")                                                                              \
    X(GetSamplerState, "GetSamplerState")                                                                              \
    X(SetTextureStageState, "SetTextureStageState")                                                                    \
    X(GetTextureStageState, "GetTextureStageState")                                                                    \
    X(SetTexture, "SetTexture")                                                                                        \
    X(GetTexture, "GetTexture")                                                                                        \
    X(BeginStateBlock, "BeginStateBlock")                                                                              \
    X(EndStateBlock, "EndStateBlock")                                                                                  \
    X(CreateVertexDeclaration, "CreateVertexDeclaration")                                                              \
    X(SetVertexDeclaration, "SetVertexDeclaration")                                                                    \
    X(GetVertexDeclaration, "GetVertexDeclaration")                                                                    \
    X(CreateVertexShader, "CreateVertexShader")                                                                        \
    X(SetVertexShader, "SetVertexShader")                                                                              \
    X(GetVertexShader, "GetVertexShader")                                                                              \
    X(SetVertexShaderConstantF, "SetVertexShaderConstantF")                                                            \
    X(GetVertexShaderConstantF, "GetVertexShaderConstantF")                                                            \
    X(CreatePixelShader, "CreatePixelShader")                                                                          \
    X(SetPixelShader, "SetPixelShader")                                                                                \
    X(GetPixelShader, "GetPixelShader")                                                                                \
    X(SetPixelShaderConstantF, "SetPixelShaderConstantF")                                                              \
    X(GetPixelShaderConstantF, "GetPixelShaderConstantF")                                                              \
    X(SetStreamSource, "SetStreamSource")                                                                              \
    X(GetStreamSource, "GetStreamSource")                                                                              \
    X(SetIndices, "SetIndices")                                                                                        \
    X(GetIndices, "GetIndices")                                                                                        \
    X(DrawPrimitive, "DrawPrimitive")                                                                                  \
    X(DrawIndexedPrimitive, "DrawIndexedPrimitive")                                                                    \
    X(DrawPrimitiveUP, "DrawPrimitiveUP")                                                                              \
    X(DrawIndexedPrimitiveUP, "DrawIndexedPrimitiveUP")                                                                \
    X(PreLoad, "Resource9::PreLoad")                                                                                   \
    X(SetAutoGenFilterType, "BaseTexture9::SetAutoGenFilterType")                                                      \
    X(TextureGetSurfaceLevel, "Texture9::GetSurfaceLevel")                                                             \
    X(TextureLockRect, "Texture9::LockRect")                                                                           \
    X(TextureUnlockRect, "Texture9::UnlockRect")                                                                       \
    X(CubeGetCubeMapSurface, "CubeTexture9::GetCubeMapSurface")                                                        \
    X(CubeLockRect, "CubeTexture9::LockRect")                                                                          \
    X(CubeUnlockRect, "CubeTexture9::UnlockRect")                                                                      \
    X(SurfaceLockRect, "Surface9::LockRect")                                                                           \
    X(SurfaceUnlockRect, "Surface9::UnlockRect")                                                                       \
    X(VertexBufferLock, "VertexBuffer9::Lock")                                                                         \
    X(VertexBufferUnlock, "VertexBuffer9::Unlock")                                                                     \
    X(IndexBufferLock, "IndexBuffer9::Lock")                                                                           \
    X(IndexBufferUnlock, "IndexBuffer9::Unlock")                                                                       \
    X(StateBlockApply, "StateBlock9::Apply")

enum Method : u32 {
#define TV_D3D9_METHOD_ENUM(name, text) method##name,
    TV_D3D9_METHODS(TV_D3D9_METHOD_ENUM)
#undef TV_D3D9_METHOD_ENUM
        methodCount
};

// The name the call log uses ("SetRenderState", "VertexBuffer9::Lock"); "?" outside the list.
const char* method_name(Method method);

// After the method's next `after` calls, which run as usual, its next count calls return code (a failure
// code: E_FAIL, E_OUTOFMEMORY, D3DERR_OUTOFVIDEOMEMORY, ...) before anything else happens: no check, no
// effect, null out-pointers. A failed Direct3DCreate9 returns null. Replaces what was pending for the
// method. False, with a warning, for a success code and for the three calls that cannot fail
// (GetAdapterCount, GetAdapterModeCount, PreLoad).
bool inject_failure(Method method, u32 count, HRESULT code, u32 after = 0);
// The injected failures of the method still to come, those still waiting behind `after` included.
u32 pending_failures(Method method);
void clear_failures();

// Scripts a device loss: the next Present returns D3DERR_DEVICELOST and presents nothing; from then on
// TestCooperativeLevel answers D3DERR_DEVICELOST lost_answers times and then D3DERR_DEVICENOTRESET until a
// Reset succeeds (a Reset before that returns D3DERR_DEVICELOST). While the device is lost, Present returns
// D3DERR_DEVICELOST and the other calls succeed without reaching the backend.
void script_device_loss(IDirect3DDevice9* device, u32 lost_answers);

// A debug switch: while on, every draw and clear tells its backend that the whole device state changed,
// so that a change the core fails to mark shows as a difference. Off by default, on from the start when the
// environment variable TARVOS_D3D9_SEND_ALL_STATE is "1".
void set_send_all_state(bool on);
bool send_all_state();

// Asks for a capture of the next frame presented on the OpenGL backend: that Present writes the frame it shows
// into a PNG at path (cut to 1023 characters) and logs it. A second request before that Present replaces the first;
// null or "" withdraws it. The null backend presents nothing and leaves the request waiting.
void request_frame_capture(const char* path);

// Objects reported as leaked since the process started: those still referenced when their device went.
u32 leaked_objects();

// The text of a result code's documented name ("D3D_OK", "D3DERR_INVALIDCALL"), or null when unnamed.
const char* result_name(HRESULT code);

} // namespace d3d9
