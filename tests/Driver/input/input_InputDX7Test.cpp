// The DirectInput object's creation and destruction with their log lines, and the texts of the result codes:
// every code of the table has its own line, the texts the documentation is quoted for, the closing sentence
// of the codes equal to a standard COM code, and the fallback for any other code.
#include "Driver/input/input_InputDX7.h"

#include "Platform/dinput/dinput_Control.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

bool dx7_logged(const std::vector<std::string>& lines, const std::string& line) {
    for (const std::string& l : lines)
        if (l == line)
            return true;
    return false;
}

class InputDX7Test : public testing::Test {
protected:
    void SetUp() override { dinput::select_source(dinput::sourceScripted); }
    void TearDown() override {
        InputDX7::destroy();
        dinput::script::reset();
        dinput::select_source(dinput::sourceSdl);
    }
    test::LogSession log;
};

TEST_F(InputDX7Test, CreateAndDestroyLogTheirNotes) {
    ASSERT_TRUE(InputDX7::create());
    IDirectInput7A* object = InputDX7::object();
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(InputDX7::create());
    EXPECT_EQ(InputDX7::object(), object);
    EXPECT_EQ(dinput::script::call_count(0, dinput::methodDirectInputCreateEx), 1u);
    EXPECT_TRUE(dx7_logged(log.lines(), "note|Input-DX7|DInput7 created, using version 7.0\n"));
    EXPECT_TRUE(InputDX7::destroy());
    EXPECT_EQ(InputDX7::object(), nullptr);
    EXPECT_TRUE(dx7_logged(log.lines(), "note|Input-DX7|DInput destroyed\n"));
    log.clear();
    EXPECT_TRUE(InputDX7::destroy());
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(InputDX7Test, AFailedCreationLogsTheResultText) {
    ASSERT_TRUE(dinput::script::inject(0, dinput::methodDirectInputCreateEx, DIERR_OUTOFMEMORY));
    EXPECT_FALSE(InputDX7::create());
    EXPECT_EQ(InputDX7::object(), nullptr);
    EXPECT_TRUE(dx7_logged(log.lines(), std::string("error|Input-DX7|FAILED to create direct input object:\n") +
                                            InputDX7::error_text(DIERR_OUTOFMEMORY) + "\n"));
}

TEST(InputDX7Text, EveryCodeHasItsOwnLine) {
    const HRESULT codes[] = {
        0x00000000,           0x00000001,           0x00000002,           0x00000003,           0x00000004,
        0x00000008,           0x0000000C,           HRESULT(0x8000000Au), HRESULT(0x80004001u), HRESULT(0x80004002u),
        HRESULT(0x80004005u), HRESULT(0x80040110u), HRESULT(0x80040154u), HRESULT(0x80040201u), HRESULT(0x80040202u),
        HRESULT(0x80040203u), HRESULT(0x80040204u), HRESULT(0x80040205u), HRESULT(0x80040206u), HRESULT(0x80040207u),
        HRESULT(0x80040208u), HRESULT(0x80040209u), HRESULT(0x8004020Au), HRESULT(0x80070002u), HRESULT(0x80070005u),
        HRESULT(0x80070006u), HRESULT(0x8007000Cu), HRESULT(0x8007000Eu), HRESULT(0x80070015u), HRESULT(0x8007001Eu),
        HRESULT(0x80070057u), HRESULT(0x80070077u), HRESULT(0x800700AAu), HRESULT(0x8007047Eu), HRESULT(0x80070481u),
        HRESULT(0x800704DFu),
    };
    std::set<std::string> texts;
    for (HRESULT code : codes) {
        const std::string text = InputDX7::error_text(code);
        EXPECT_EQ(text.find("Unrecongnized"), std::string::npos) << std::hex << u32(code);
        EXPECT_EQ(text.find('\n'), std::string::npos) << text;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), sizeof(codes) / sizeof(codes[0]));

    EXPECT_STREQ(InputDX7::error_text(E_PENDING), "Data is not yet available.");
    EXPECT_STREQ(InputDX7::error_text(DIERR_ALREADYINITIALIZED), "This object is already initialized");
    EXPECT_NE(std::string(InputDX7::error_text(DI_BUFFEROVERFLOW)).find("overflow"), std::string::npos);
    EXPECT_NE(std::string(InputDX7::error_text(DIERR_HANDLEEXISTS)).find("event notification"), std::string::npos);
    EXPECT_NE(std::string(InputDX7::error_text(E_HANDLE)).find("top-level window"), std::string::npos);

    // The codes that equal a standard COM code, and the name each text closes with.
    const std::pair<HRESULT, const char*> com[] = {
        {DI_OK, "S_OK"},
        {DI_BUFFEROVERFLOW, "S_FALSE"},
        {DIERR_UNSUPPORTED, "E_NOTIMPL"},
        {DIERR_NOINTERFACE, "E_NOINTERFACE"},
        {DIERR_GENERIC, "E_FAIL"},
        {DIERR_NOAGGREGATION, "CLASS_E_NOAGGREGATION"},
        {DIERR_DEVICENOTREG, "REGDB_E_CLASSNOTREG"},
        {DIERR_HANDLEEXISTS, "E_ACCESSDENIED"},
        {DIERR_OUTOFMEMORY, "E_OUTOFMEMORY"},
        {DIERR_INVALIDPARAM, "E_INVALIDARG"},
    };
    u32 closing = 0;
    for (HRESULT code : codes) {
        const std::string text = InputDX7::error_text(code);
        closing += text.find("standard COM return value.") != std::string::npos;
    }
    EXPECT_EQ(closing, sizeof(com) / sizeof(com[0]));
    for (const auto& [code, name] : com) {
        const std::string text = InputDX7::error_text(code);
        const std::string ending = std::string(" This value is equal to the ") + name + " standard COM return value.";
        ASSERT_GE(text.size(), ending.size()) << name;
        EXPECT_EQ(text.substr(text.size() - ending.size()), ending) << name;
    }
}

TEST(InputDX7Text, OtherCodesPrintTheirValueInUpperCaseHex) {
    EXPECT_STREQ(InputDX7::error_text(HRESULT(0xDEADBEEFu)), "Unrecongnized DInput error [DEADBEEF]");
    EXPECT_STREQ(InputDX7::error_text(0x0000000A), "Unrecongnized DInput error [0000000A]");
    EXPECT_STREQ(InputDX7::error_text(HRESULT(0x8007000Du)), "Unrecongnized DInput error [8007000D]");
}

} // namespace
