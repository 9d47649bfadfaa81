#include "Driver/video/video_Direct3D9.h"

#include "Core/str/StringUtil.h"

namespace Direct3D9 {

namespace {

struct ErrorText {
    HRESULT code;
    const char* text;
};

constexpr ErrorText s_texts[] = {
    {D3D_OK, "No error occurred"},
    {D3DOK_NOAUTOGEN,
     "This is a success code. However, the autogeneration of mipmaps is not supported for this format. This means "
     "that resource creation will succeed but the mipmap levels will not be automatically generated"},
    {E_NOTIMPL, "Not implemented"},
    {E_NOINTERFACE, "No object interface is available"},
    {E_FAIL, "An undetermined error occurred inside the Direct3D subsystem"},
    {E_OUTOFMEMORY, "Direct3D could not allocate sufficient memory to complete the call"},
    {E_INVALIDARG, "An invalid parameter was passed to the returning function"},
    {D3DERR_OUTOFVIDEOMEMORY, "Direct3D does not have enough display memory to perform the operation"},
    {D3DERR_WASSTILLDRAWING,
     "The previous blit operation that is transferring information to or from this surface is incomplete"},
    {D3DERR_WRONGTEXTUREFORMAT, "The pixel format of the texture surface is not valid"},
    {D3DERR_UNSUPPORTEDCOLOROPERATION,
     "The device does not support a specified texture-blending operation for color values"},
    {D3DERR_UNSUPPORTEDCOLORARG, "The device does not support a specified texture-blending argument for color values"},
    {D3DERR_UNSUPPORTEDALPHAOPERATION,
     "The device does not support a specified texture-blending operation for the alpha channel"},
    {D3DERR_UNSUPPORTEDALPHAARG,
     "The device does not support a specified texture-blending argument for the alpha channel"},
    {D3DERR_TOOMANYOPERATIONS,
     "The application is requesting more texture-filtering operations than the device supports"},
    {D3DERR_CONFLICTINGTEXTUREFILTER, "The current texture filters cannot be used together"},
    {D3DERR_UNSUPPORTEDFACTORVALUE,
     "The device does not support the specified texture factor value. Not used; provided only to support older "
     "drivers"},
    {D3DERR_CONFLICTINGRENDERSTATE, "The currently set render states cannot be used together"},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "The device does not support the specified texture filter"},
    {D3DERR_CONFLICTINGTEXTUREPALETTE, "The current textures cannot be used simultaneously"},
    {D3DERR_DRIVERINTERNALERROR,
     "Internal driver error. Applications should destroy and recreate the device when receiving this error. For "
     "hints on debugging this error, see Driver Internal Errors"},
    {D3DERR_NOTFOUND, "The requested item was not found"},
    {D3DERR_MOREDATA, "There is more data available than the specified buffer size can hold"},
    {D3DERR_DEVICELOST,
     "The device has been lost but cannot be reset at this time. Therefore, rendering is not possible"},
    {D3DERR_DEVICENOTRESET, "The device has been lost but can be reset at this time"},
    {D3DERR_NOTAVAILABLE, "This device does not support the queried technique"},
    {D3DERR_INVALIDDEVICE, "The requested device type is not valid"},
    {D3DERR_INVALIDCALL, "The method call is invalid. For example, a method's parameter may not be a valid pointer"},
    {D3DERR_DRIVERINVALIDCALL, "Not used"},
};

constexpr u32 UnknownTextSize = 1024;
thread_local char t_unknown_text[UnknownTextSize];

} // namespace

const char* error_text(HRESULT code) {
    for (const ErrorText& entry : s_texts)
        if (entry.code == code)
            return entry.text;
    StringUtil::format(t_unknown_text, UnknownTextSize, "unknown D3D9 error (%08X)\n", u32(code));
    return t_unknown_text;
}

} // namespace Direct3D9
