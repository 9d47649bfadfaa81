// The versioned resource base: the header and version check before a class sees its payload.
#include "Core/rc/rc_VersionedResource.h"

#include "ResourceTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Keeps its payload as text and counts the payloads it was handed.
class Tape : public VersionedResource {
public:
    explicit Tape(const char* name) : VersionedResource(name, "test::Tape", 9) {}
    std::string text;
    u32 payloads = 0;
    u32 header_size = 0;

protected:
    bool load_payload(InStream& stream, const ResourceHeader& header) override {
        ++payloads;
        header_size = header.payload_size;
        text.assign(stream.remaining(), '\0');
        stream.read(u32(text.size()), text.data());
        return text != "fail";
    }
};

// Keeps nothing: the base's own payload step.
class Empty : public VersionedResource {
public:
    explicit Empty(const char* name) : VersionedResource(name, "test::Empty", 2) {}
};

bool load(Resource& resource, const std::vector<u8>& bytes) {
    InMemStream stream(bytes.data(), u32(bytes.size()));
    return resource.load(stream);
}

TEST(VersionedResource, ThePayloadFollowsAHeaderOfTheClassVersion) {
    test::LogSession log;
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        bool loaded;
        const char* payload; // what the class was handed, or null when it was not called
        const char* error;   // the one log line, or null
    };
    std::vector<u8> short_header = test::record("", 9);
    short_header.pop_back();
    const std::vector<Case> cases = {
        {"right version", test::record("tape", 9), true, "tape", nullptr},
        {"payload refused", test::record("fail", 9), false, "fail", nullptr},
        {"older version", test::record("tape", 8), false, nullptr,
         "error|test::Tape|version mismatch in \"reel\": need 9, got 8; package must be rebuilt\n"},
        {"newer version", test::record("tape", 10), false, nullptr,
         "error|test::Tape|version mismatch in \"reel\": need 9, got 10; package must be rebuilt\n"},
        {"short header", short_header, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        log.clear();
        Tape tape("reel");
        EXPECT_EQ(load(tape, c.bytes), c.loaded) << c.what;
        EXPECT_EQ(tape.payloads, c.payload ? 1u : 0u) << c.what;
        if (c.payload) {
            EXPECT_EQ(tape.text, c.payload) << c.what;
            EXPECT_EQ(tape.header_size, 4u) << c.what;
        }
        EXPECT_EQ(log.lines(), c.error ? std::vector<std::string>{c.error} : std::vector<std::string>{}) << c.what;
    }

    Empty empty("nothing");
    EXPECT_TRUE(load(empty, test::record("ignored", 2)));
    EXPECT_FALSE(load(empty, test::record("", 3)));
    EXPECT_TRUE(empty.unload());
    EXPECT_TRUE(empty.release_device_objects());
    EXPECT_TRUE(empty.restore_device_objects());
}

} // namespace
