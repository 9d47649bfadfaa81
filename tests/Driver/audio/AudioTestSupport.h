// Helpers of the audio tests: outputs on OpenAL Soft's loopback device (no sound card needed), one that
// records the names the device asks for, small configuration trees and waits on the music worker.
#pragma once

#include "Core/da/da_Tree.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_MusicStreamOGG.h"
#include "Driver/audio/audio_Output.h"
#include "TestSupport.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace audio_test {

// Answers the device's names with loopback devices for the names it is told to open, records every name
// asked ("(default)" for null) and what it handed out. The devices are opened beforehand, so that a device
// the tested code closes cannot be replaced by a new one at the same address.
class RecordingOutput : public AudioOutput {
public:
    std::vector<std::string> asked;
    std::vector<ALCdevice*> opened;
    // Without the loopback format the context cannot be created.
    bool with_format = true;

    RecordingOutput() = default;
    // Opens a device for each of the names (null entries: "(default)").
    explicit RecordingOutput(const std::vector<std::string>& names) {
        for (const std::string& name : names)
            _ready.emplace_back(name, audio_output(outputLoopback)->open(nullptr));
    }
    // Closes the devices never handed out.
    ~RecordingOutput() override {
        for (auto& [name, device] : _ready)
            if (device)
                alcCloseDevice(device);
    }

    ALCdevice* open(const char* name) override {
        const std::string key = name ? name : "(default)";
        asked.push_back(key);
        for (auto& [wanted, device] : _ready) {
            if (wanted == key && device) {
                opened.push_back(device);
                device = nullptr;
                return opened.back();
            }
        }
        return nullptr;
    }
    u32 format_attributes(ALCint* out) const override {
        return with_format ? audio_output(outputLoopback)->format_attributes(out) : 0;
    }

private:
    std::vector<std::pair<std::string, ALCdevice*>> _ready;
};

// A log session and the loopback output selected for the test's lifetime.
class LoopbackTest : public ::testing::Test {
protected:
    LoopbackTest() { select_audio_output(audio_output(outputLoopback)); }
    ~LoopbackTest() override { select_audio_output(nullptr); }

    // The root's child "audio" with the attributes: numbers, or "true"/"false" for bools.
    DataTree::Node* audio_node(const std::vector<std::pair<const char*, const char*>>& attributes) {
        tree.clear();
        tree.create_root();
        const u32 id = u32(tree.add_node(0, "audio"));
        for (const auto& [key, value] : attributes) {
            DataTree::Attribute* attribute = tree.add_attribute(id, key);
            if (std::strcmp(value, "true") == 0 || std::strcmp(value, "false") == 0)
                attribute->set_bool(std::strcmp(value, "true") == 0);
            else
                attribute->set_number(std::stof(value));
        }
        return tree.node(id);
    }

    // The error lines of the channel, texts only.
    std::vector<std::string> errors(const std::string& channel) {
        std::vector<std::string> out;
        const std::string prefix = "error|" + channel + "|";
        for (const std::string& line : log.lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }

    // Whether the condition came true within 5 s, polled every millisecond.
    static bool wait_for(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    // Until the music worker has finished two more rounds, so one whole round ran after the call.
    static void settle() {
        const u64 start = MusicStreamOGG::worker_rounds();
        ASSERT_TRUE(wait_for([&] { return MusicStreamOGG::worker_rounds() >= start + 2; })) << "the worker is stuck";
    }

    // The context attribute of the device as OpenAL reports it, or -1.
    static ALCint context_attribute(ALCdevice* device, ALCint key) {
        ALCint size = 0;
        alcGetIntegerv(device, ALC_ATTRIBUTES_SIZE, 1, &size);
        std::vector<ALCint> values(size_t(size > 0 ? size : 1), 0);
        alcGetIntegerv(device, ALC_ALL_ATTRIBUTES, size, values.data());
        for (ALCint i = 0; i + 1 < size; i += 2)
            if (values[size_t(i)] == key)
                return values[size_t(i) + 1];
        return -1;
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    DataTree tree;
};

} // namespace audio_test
