// The texts of Direct3D 9 result codes.
#include "Driver/video/video_Direct3D9.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct KnownText {
    u32 code;
    const char* text;
};

// The documented descriptions, byte for byte.
const KnownText s_known[] = {
    {0x00000000, "No error occurred"},
    {0x0876086F, "This is a success code. However, the autogeneration of mipmaps is not supported for this format. "
                 "This means that resource creation will succeed but the mipmap levels will not be automatically "
                 "generated"},
    {0x80004001, "Not implemented"},
    {0x80004002, "No object interface is available"},
    {0x80004005, "An undetermined error occurred inside the Direct3D subsystem"},
    {0x8007000E, "Direct3D could not allocate sufficient memory to complete the call"},
    {0x80070057, "An invalid parameter was passed to the returning function"},
    {0x8876017C, "Direct3D does not have enough display memory to perform the operation"},
    {0x8876021C, "The previous blit operation that is transferring information to or from this surface is incomplete"},
    {0x88760818, "The pixel format of the texture surface is not valid"},
    {0x88760819, "The device does not support a specified texture-blending operation for color values"},
    {0x8876081A, "The device does not support a specified texture-blending argument for color values"},
    {0x8876081B, "The device does not support a specified texture-blending operation for the alpha channel"},
    {0x8876081C, "The device does not support a specified texture-blending argument for the alpha channel"},
    {0x8876081D, "The application is requesting more texture-filtering operations than the device supports"},
    {0x8876081E, "The current texture filters cannot be used together"},
    {0x8876081F, "The device does not support the specified texture factor value. Not used; provided only to support "
                 "older drivers"},
    {0x88760821, "The currently set render states cannot be used together"},
    {0x88760822, "The device does not support the specified texture filter"},
    {0x88760826, "The current textures cannot be used simultaneously"},
    {0x88760827, "Internal driver error. Applications should destroy and recreate the device when receiving this "
                 "error. For hints on debugging this error, see Driver Internal Errors"},
    {0x88760866, "The requested item was not found"},
    {0x88760867, "There is more data available than the specified buffer size can hold"},
    {0x88760868, "The device has been lost but cannot be reset at this time. Therefore, rendering is not possible"},
    {0x88760869, "The device has been lost but can be reset at this time"},
    {0x8876086A, "This device does not support the queried technique"},
    {0x8876086B, "The requested device type is not valid"},
    {0x8876086C, "The method call is invalid. For example, a method's parameter may not be a valid pointer"},
    {0x8876086D, "Not used"},
};

TEST(Direct3D9ErrorText, EveryKnownCodeGivesItsDocumentedText) {
    static_assert(sizeof(s_known) / sizeof(s_known[0]) == 29, "the 29 known codes");
    for (const KnownText& known : s_known)
        EXPECT_STREQ(Direct3D9::error_text(HRESULT(known.code)), known.text) << std::hex << known.code;
}

TEST(Direct3D9ErrorText, AnyOtherCodeGivesTheFallbackWithEightUpperCaseDigits) {
    const struct {
        u32 code;
        const char* text;
    } cases[] = {
        {0x00000001, "unknown D3D9 error (00000001)\n"}, // S_FALSE
        {0x8876086E, "unknown D3D9 error (8876086E)\n"}, // next to a known code
        {0xFFFFFFFF, "unknown D3D9 error (FFFFFFFF)\n"},
        {0x0000ABCD, "unknown D3D9 error (0000ABCD)\n"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(Direct3D9::error_text(HRESULT(c.code)), c.text);
}

TEST(Direct3D9ErrorText, TheNextUnknownCodeOfTheSameThreadOverwritesTheFallback) {
    const char* first = Direct3D9::error_text(HRESULT(0x12345678));
    ASSERT_STREQ(first, "unknown D3D9 error (12345678)\n");
    // A known code leaves the fallback as it was.
    Direct3D9::error_text(E_FAIL);
    EXPECT_STREQ(first, "unknown D3D9 error (12345678)\n");
    const char* second = Direct3D9::error_text(HRESULT(0x00000002));
    EXPECT_EQ(second, first);
    EXPECT_STREQ(first, "unknown D3D9 error (00000002)\n");

    // Another thread's unknown codes have a buffer of their own.
    std::string other;
    std::thread thread([&other] { other = Direct3D9::error_text(HRESULT(0x0BADC0DE)); });
    thread.join();
    EXPECT_EQ(other, "unknown D3D9 error (0BADC0DE)\n");
    EXPECT_STREQ(first, "unknown D3D9 error (00000002)\n");
}

} // namespace
