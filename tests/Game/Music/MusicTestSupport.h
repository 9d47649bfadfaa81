// What the music player's tests share: streams that record every command the player gives (carrying them out on
// a small model of a stream, or passing them on to the audio device's streams), configuration nodes parsed from
// text, a fixture with a log, an assertion recorder and a folder of its own, and the sections music_ref.py prints
// (the documented fade and writer rules in Python).
#pragma once

#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_Stream.h"
#include "Driver/audio/audio_Volume.h"
#include "Game/Music/kt_MusicPlayer.h"
#include "Game/Music/kt_MusicStreams.h"

#include "ReferenceScript.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace music_test {

// A section of music_ref.py's output; a missing one fails the test.
inline const std::string& ref_section(const std::string& name) {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_MUSIC_REF_SCRIPT);
    const auto it = sections.find(name);
    EXPECT_NE(it, sections.end()) << name;
    static const std::string none;
    return it != sections.end() ? it->second : none;
}

// The lines of a section.
inline std::vector<std::string> ref_lines(const std::string& name) {
    std::vector<std::string> out;
    std::string line;
    for (char c : ref_section(name)) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return out;
}

// The commands streams received, "<stream> <command>" in order, a gain as "<stream> gain <value>" (%g), and the gains'
// exact values.
struct CommandLog {
    struct Gain {
        std::string stream;
        f32 value;
    };
    struct Taken {
        std::vector<std::string> lines;
        std::vector<Gain> gains;
    };
    std::vector<std::string> lines;
    std::vector<Gain> gains;

    void add(const std::string& stream, const std::string& command) { lines.push_back(stream + " " + command); }
    void add_gain(const std::string& stream, f32 value) {
        char text[32];
        std::snprintf(text, sizeof(text), "gain %g", value);
        add(stream, text);
        gains.push_back({stream, value});
    }
    // What was recorded since the last take, and a fresh start.
    Taken take_all() {
        Taken out;
        out.lines.swap(lines);
        out.gains.swap(gains);
        return out;
    }
    std::vector<std::string> take() { return take_all().lines; }
};

// A stream that records each command and then carries it out on inner (an audio device stream) or, without one,
// on a model of a stream that does at once what a device stream does later: attach attaches when decodes is set,
// play plays an attached stream, stop and pause end playing, detach ends both.
class RecordingStream : public GainObject {
public:
    RecordingStream(std::string name, CommandLog& log, GainObject* inner = nullptr)
        : name(std::move(name)), _log(log), _inner(inner) {}

    bool is_playing() override { return _inner ? _inner->is_playing() : playing; }
    bool is_attached() override { return _inner ? _inner->is_attached() : attached; }
    bool play() override {
        _log.add(name, "play");
        if (_inner)
            return _inner->play();
        playing = attached;
        return true;
    }
    bool stop() override {
        _log.add(name, "stop");
        if (_inner)
            return _inner->stop();
        playing = false;
        return true;
    }
    bool pause() override {
        _log.add(name, "pause");
        if (_inner)
            return _inner->pause();
        playing = false;
        return true;
    }
    bool attach(InStream* stream) override {
        _log.add(name, "attach");
        if (_inner)
            return _inner->attach(stream);
        attached = decodes && stream;
        playing = false;
        return true;
    }
    void set_source_name(const char* source) override {
        if (_inner)
            _inner->set_source_name(source);
    }
    bool detach() override {
        _log.add(name, "detach");
        if (_inner)
            return _inner->detach();
        attached = playing = false;
        return true;
    }
    bool restart() override {
        _log.add(name, "restart");
        return _inner ? _inner->restart() : true;
    }
    void apply_gain(f32 value) override {
        _log.add_gain(name, value);
        if (_inner)
            _inner->set_gain(value);
    }

    GainObject* inner() const { return _inner; }

    std::string name;
    bool attached = false;
    bool playing = false;
    bool decodes = true;

private:
    CommandLog& _log;
    GainObject* _inner;
};

// Recording streams named in creation order (names[i], then "s<i>"), over the audio device's streams when
// forward is set. Logs "<name> created" and "<name> destroyed"; a destroyed stream's file is closed on the disk
// file system (the model) or by the device.
class RecordingStreams : public ktw1::MusicStreams {
public:
    explicit RecordingStreams(std::vector<std::string> names, bool forward = false)
        : _names(std::move(names)), _forward(forward) {}
    ~RecordingStreams() override { EXPECT_TRUE(live.empty()) << "every stream comes back"; }

    GainObject* create_stream() override {
        if (refuse)
            return nullptr;
        GainObject* inner = nullptr;
        if (_forward && !(inner = ktw1::MusicStreams::audio_device().create_stream()))
            return nullptr;
        const size_t i = made.size();
        const std::string name = i < _names.size() ? _names[i] : "s" + std::to_string(i);
        made.push_back(new RecordingStream(name, log, inner));
        live.push_back(made.back());
        log.add(name, "created");
        return made.back();
    }
    void destroy_stream(GainObject* stream, InStream* file) override {
        RecordingStream* recording = static_cast<RecordingStream*>(stream);
        log.add(recording->name, "destroyed");
        std::erase(live, recording);
        if (recording->inner())
            ktw1::MusicStreams::audio_device().destroy_stream(recording->inner(), file);
        else if (file)
            FileSystem::Instance(0)->close(file);
        // The stream's name stays known to the test through made.
        retired.emplace_back(recording);
    }

    // The stream made n-th, live or destroyed.
    RecordingStream* operator[](size_t n) const { return n < made.size() ? made[n] : nullptr; }

    CommandLog log;
    bool refuse = false;
    std::vector<RecordingStream*> made;
    std::vector<RecordingStream*> live;

private:
    std::vector<std::string> _names;
    bool _forward;
    std::vector<std::unique_ptr<RecordingStream>> retired;
};

// A parsed configuration text and its node of the name under the root (null when missing).
struct ConfigNode {
    DataTree tree;
    const DataTree::Node* node = nullptr;

    explicit ConfigNode(const std::string& text, const char* name = "kt_MusicPlayerConfig") {
        InMemStream stream(text.data(), u32(text.size()));
        EXPECT_TRUE(DataUtility::parse_stream(&stream, &tree)) << text;
        const DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
        node = root ? root->find_child(name) : nullptr;
    }
};

// A test with the log recorded, assertion failures recorded and a folder of its own under the working directory,
// removed afterwards; the TimeLine runs at scale 1 before and after.
class MusicTest : public testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "music-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        root = pattern;
        reset_time();
        log.clear();
    }
    void TearDown() override {
        reset_time();
        std::filesystem::remove_all(root);
    }
    static void reset_time() {
        TimeLine::Instance()->freeze(false);
        TimeLine::Instance()->set_scale(1.0f);
    }

    // Writes the text into the folder; the file's path, relative to the working directory.
    std::string file(const std::string& name, const std::string& text = "music") {
        const std::string path = root + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    // The recorded lines of a kind ("note", "warning", "error") and channel, texts only.
    std::vector<std::string> lines(const std::string& kind, const std::string& channel) {
        std::vector<std::string> out;
        const std::string prefix = kind + "|" + channel + "|";
        for (const std::string& line : log.lines())
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line.substr(prefix.size()));
        return out;
    }
    // Every warning and error recorded.
    std::vector<std::string> complaints() {
        std::vector<std::string> out;
        for (const std::string& line : log.lines())
            if (line.rfind("warning|", 0) == 0 || line.rfind("error|", 0) == 0)
                out.push_back(line);
        return out;
    }

    test::LogSession log;
    test::AssertRecorder asserts;
    std::string root;
};

} // namespace music_test
