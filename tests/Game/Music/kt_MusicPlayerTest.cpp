// The music player on recording streams: the exact commands of each switching case, the loads (missing files,
// paths outside the working directory, no stream, appending, no node), the assertions that skip a command, and the
// linear fade's gains against music_ref.py (the fade rules in single precision) over direct updates and over the
// update pass with a frozen and a scaled TimeLine.
#include "MusicTestSupport.h"

#include <cmath>

namespace {

using ktw1::MusicPlayer;
using music_test::RecordingStreams;
using Log_ = std::vector<std::string>;

struct MusicPlayerTest : music_test::MusicTest {
    // A configuration of the fade length and tracks {semantics, file name in the folder, fadein_duration}, each file
    // written unless its name starts with "missing".
    struct TrackRow {
        std::string semantics, file;
        f32 fadein;
    };
    std::string config(f32 crossfade, const std::vector<TrackRow>& tracks) {
        std::string text = "kt_MusicPlayerConfig {\n    crossfade_duration = " + std::to_string(crossfade) + "\n";
        for (const TrackRow& t : tracks) {
            const std::string path = t.file.rfind("missing", 0) == 0 ? root + "/" + t.file : file(t.file);
            text += "    track { semantics = \"" + t.semantics + "\" file = \"" + path +
                    "\" fadein_duration = " + std::to_string(t.fadein) + " }\n";
        }
        return text + "}\n";
    }
    void load(MusicPlayer& player, const std::string& text) {
        music_test::ConfigNode parsed(text);
        ASSERT_NE(parsed.node, nullptr);
        player.load(parsed.node);
    }
    // The standard pair: "bgm" and "tense" (fade-in 2 s, the configured length 0.8 s otherwise).
    void load_pair(MusicPlayer& player, f32 tense_fadein = 2.0f) {
        load(player, config(0.8f, {{"bgm", "bgm.ogg", 0.0f}, {"tense", "tense.ogg", tense_fadein}}));
    }
    // Each update's commands against the model's lines of the case: two gains (outgoing, incoming) while the fade
    // runs; at "end" the outgoing track paused and the incoming one at gain 1. update runs one update and answers
    // its commands; the number of updates it took.
    template <class Update> u32 expect_fade(const std::string& ref_case, Update update) {
        const std::vector<std::string> model = music_test::ref_lines("fade " + ref_case);
        EXPECT_FALSE(model.empty());
        u32 n = 0;
        for (const std::string& line : model) {
            SCOPED_TRACE(ref_case + " update " + std::to_string(n + 1));
            const music_test::CommandLog::Taken commands = update();
            ++n;
            if (line == "end") {
                EXPECT_EQ(commands.lines, (Log_{"bgm pause", "tense gain 1"}));
                return n;
            }
            const std::vector<std::string> f = test::split_tabs(line);
            const auto& g = commands.gains;
            EXPECT_EQ(commands.lines.size(), 2u);
            if (g.size() != 2 || f.size() != 2)
                return n;
            EXPECT_EQ(g[0].stream, "bgm");
            EXPECT_EQ(g[1].stream, "tense");
            EXPECT_FLOAT_EQ(g[0].value, std::stof(f[0]));
            EXPECT_FLOAT_EQ(g[1].value, std::stof(f[1]));
        }
        ADD_FAILURE() << "the model's fade of " << ref_case << " has no end";
        return n;
    }
};

// ---- switching: exact commands ----

TEST_F(MusicPlayerTest, PlayWithNothingCurrentStartsAtOnceAndTheSameSemanticsAgainDoesNothing) {
    RecordingStreams streams({"bgm", "tense"});
    MusicPlayer player(&streams);
    load_pair(player);
    EXPECT_EQ(streams.log.take(), (Log_{"bgm created", "tense created"}));
    player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
    EXPECT_EQ(streams.log.take(), (Log_{"tense attach", "tense play", "tense gain 1"})) << "the modes are not used";
    EXPECT_FALSE(player.is_crossfading());
    player.play("tense", 2, 2);
    player.play_immediately("tense");
    player.update(16.0f);
    EXPECT_EQ(streams.log.take(), Log_{}) << "the current track goes on";

    // Unknown semantics change nothing either way.
    player.play("calm", 2, 2);
    player.play_immediately("calm");
    EXPECT_EQ(streams.log.take(), Log_{});
}

TEST_F(MusicPlayerTest, PlayImmediatelySwitchesAtOnceAndStopThenPlayStartsAtOnce) {
    RecordingStreams streams({"bgm", "tense"});
    MusicPlayer player(&streams);
    load_pair(player);
    streams.log.take();
    player.play_immediately("bgm");
    EXPECT_EQ(streams.log.take(), (Log_{"bgm attach", "bgm play", "bgm gain 1"}));
    player.play_immediately("tense");
    EXPECT_EQ(streams.log.take(), (Log_{"bgm stop", "bgm detach", "tense attach", "tense play", "tense gain 1"}));
    // An attached stream is detached before its file is attached again.
    player.play_immediately("bgm");
    EXPECT_EQ(streams.log.take(), (Log_{"tense stop", "tense detach", "bgm attach", "bgm play", "bgm gain 1"}));
    streams[0]->attached = true;
    streams[0]->playing = false;
    player.update(16.0f);
    EXPECT_EQ(streams.log.take(), (Log_{"bgm detach", "bgm attach", "bgm play", "bgm gain 1"}))
        << "a current track that stopped starts again from its beginning";

    player.stop();
    EXPECT_EQ(streams.log.take(), (Log_{"bgm stop", "bgm detach"}));
    player.update(16.0f);
    player.stop();
    EXPECT_EQ(streams.log.take(), Log_{}) << "nothing current";
    player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
    EXPECT_EQ(streams.log.take(), (Log_{"tense attach", "tense play", "tense gain 1"})) << "at once, no fade";
    EXPECT_FALSE(player.is_crossfading());
}

TEST_F(MusicPlayerTest, TenseThenBgmPausesAndResumesTheLevelsTune) {
    RecordingStreams streams({"bgm", "tense"});
    MusicPlayer player(&streams);
    load(player, config(0.8f, {{"bgm", "bgm.ogg", 0.5f}, {"tense", "tense.ogg", 1.5f}}));
    player.play_immediately("bgm");
    streams.log.take();

    player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
    EXPECT_EQ(streams.log.take(), (Log_{"tense attach", "tense play", "tense gain 1", "tense gain 0"}));
    EXPECT_TRUE(player.is_crossfading());
    player.update(750.0f);
    EXPECT_EQ(streams.log.take(), (Log_{"bgm gain 0.5", "tense gain 0.5"}));
    player.update(750.0f);
    EXPECT_EQ(streams.log.take(), (Log_{"bgm pause", "tense gain 1"}));
    EXPECT_FALSE(player.is_crossfading());
    EXPECT_TRUE(streams[0]->attached) << "a paused track keeps its file";

    player.play("bgm", MusicPlayer::outgoingStop, MusicPlayer::incomingResume);
    EXPECT_EQ(streams.log.take(), (Log_{"bgm play", "bgm gain 1", "bgm gain 0"}));
    EXPECT_EQ(asserts.count(), 0u);
    player.update(250.0f);
    EXPECT_EQ(streams.log.take(), (Log_{"tense gain 0.5", "bgm gain 0.5"}));
    player.update(250.0f);
    EXPECT_EQ(streams.log.take(), (Log_{"tense stop", "tense detach", "bgm gain 1"}));
    EXPECT_FALSE(streams[1]->attached);
}

TEST_F(MusicPlayerTest, RequestsDuringAFadeAreDroppedAndTheOutgoingTrackEndsItAtOnce) {
    RecordingStreams streams({"bgm", "tense", "calm"});
    MusicPlayer player(&streams);
    load(player, config(0.8f, {{"bgm", "bgm.ogg", 0.0f}, {"tense", "tense.ogg", 2.0f}, {"calm", "calm.ogg", 0.0f}}));
    player.play_immediately("bgm");
    player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
    player.update(500.0f);
    EXPECT_EQ(streams.log.take_all().gains.back().value, 0.25f);

    // Another request is dropped, not queued: nothing now, nothing when the fade goes on.
    player.play("calm", MusicPlayer::outgoingStop, MusicPlayer::incomingRestart);
    player.play("bgm", MusicPlayer::outgoingStop, MusicPlayer::incomingRestart);
    EXPECT_EQ(streams.log.take(), Log_{});

    // The outgoing track at once: the incoming one stops, the outgoing one goes on at the gain it reached.
    player.play_immediately("bgm");
    EXPECT_EQ(streams.log.take(), (Log_{"tense stop", "tense detach"}));
    EXPECT_FALSE(player.is_crossfading());
    player.update(500.0f);
    EXPECT_EQ(streams.log.take(), Log_{});
    EXPECT_EQ(streams[0]->gain(), 0.75f);

    // After the fade the same request starts a new one.
    player.play("calm", MusicPlayer::outgoingStop, MusicPlayer::incomingRestart);
    EXPECT_EQ(streams.log.take(), (Log_{"calm attach", "calm play", "calm gain 1", "calm gain 0"}));
    EXPECT_TRUE(player.is_crossfading());
    // The incoming track at once: the fade ends with the incoming track stopped, then started again.
    player.play_immediately("calm");
    EXPECT_EQ(streams.log.take(),
              (Log_{"calm stop", "calm detach", "bgm stop", "bgm detach", "calm attach", "calm play", "calm gain 1"}));
}

TEST_F(MusicPlayerTest, FadeLengthsComeFromTheIncomingTrackFromAThousandthOfASecond) {
    // crossfade_duration 2 s: a fade-in of 0.0005 s takes it; 0.001 s is the track's own; 0 ends at the first update.
    struct Case {
        const char* name;
        f32 fadein;
        Log_ first_update;
    };
    const Case cases[] = {
        {"0.0005 s", 0.0005f, {"bgm gain 0.75", "tense gain 0.25"}},
        {"0.001 s", 0.001f, {"bgm pause", "tense gain 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingStreams streams({"bgm", "tense"});
        MusicPlayer player(&streams);
        load(player, config(2.0f, {{"bgm", "bgm.ogg", 0.0f}, {"tense", "tense.ogg", c.fadein}}));
        player.play_immediately("bgm");
        player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
        streams.log.take();
        player.update(500.0f);
        EXPECT_EQ(streams.log.take(), c.first_update);
    }
    // Length 0: even an update of 0 ms ends the fade; an outgoing mode of 0 leaves the track playing as it was.
    RecordingStreams streams({"bgm", "tense"});
    MusicPlayer player(&streams);
    load(player, config(0.0f, {{"bgm", "bgm.ogg", 0.0f}, {"tense", "tense.ogg", 0.0f}}));
    player.play_immediately("bgm");
    player.play("tense", 0, MusicPlayer::incomingRestart);
    streams.log.take();
    player.update(0.0f);
    EXPECT_EQ(streams.log.take(), (Log_{"tense gain 1"}));
    EXPECT_TRUE(streams[0]->playing);
}

TEST_F(MusicPlayerTest, AnIncomingTrackNotStartedBeginsWhenItBecomesCurrent) {
    // Mode 0: nothing at the start; the restart rule starts it once current.
    RecordingStreams streams({"bgm", "tense"});
    MusicPlayer player(&streams);
    load_pair(player, 0.1f);
    player.play_immediately("bgm");
    streams.log.take();
    player.play("tense", MusicPlayer::outgoingStop, 0);
    EXPECT_EQ(streams.log.take(), (Log_{"tense gain 0"}));
    player.update(50.0f);
    EXPECT_EQ(streams.log.take(), (Log_{"bgm gain 0.5", "tense gain 0.5"})) << "it waits while the fade runs";
    player.update(50.0f);
    EXPECT_EQ(streams.log.take(),
              (Log_{"bgm stop", "bgm detach", "tense gain 1", "tense attach", "tense play", "tense gain 1"}));

    // A resume of a track that was never paused: the assertion, no play, and the same restart at the fade's end.
    player.play("bgm", MusicPlayer::outgoingPause, MusicPlayer::incomingResume);
    EXPECT_EQ(streams.log.take(), (Log_{"bgm gain 1", "bgm gain 0"}));
    ASSERT_EQ(asserts.count(), 1u);
    EXPECT_EQ(asserts.failures()[0].expression, "_music->is_attached()");
    EXPECT_EQ(asserts.failures()[0].file, "kt_MusicPlayer");
    player.update(1000.0f);
    EXPECT_EQ(streams.log.take(), (Log_{"tense pause", "bgm gain 1", "bgm attach", "bgm play", "bgm gain 1"}));
}

// ---- loading ----

TEST_F(MusicPlayerTest, LoadMakesATrackPerRecordWhoseFileOpensAndKeepsTheTracksItHas) {
    RecordingStreams streams({"bgm", "first tense", "second tense", "more bgm"});
    MusicPlayer player(&streams);
    player.load(nullptr);
    EXPECT_EQ(player.track_count(), 0u);
    const std::string outside = "../" + root + "/bgm.ogg";
    load(player, config(1.25f, {{"bgm", "bgm.ogg", 0.0f},
                                {"missing", "missing.ogg", 0.0f},
                                {"tense", "tense.ogg", 0.0f},
                                {"tense", "tense2.ogg", 0.0f}}));
    EXPECT_EQ(player.track_count(), 3u);
    EXPECT_EQ(player.config().track.count(), 4u);
    EXPECT_EQ(player.config().crossfade_duration, 1.25f);
    EXPECT_TRUE(complaints().empty()) << "a missing file is left out without a message: " << complaints().front();
    EXPECT_EQ(lines("note", "kt.MusicPlayer"), (Log_{"added \"bgm\" track \"" + root + "/bgm.ogg\"\n",
                                                     "added \"tense\" track \"" + root + "/tense.ogg\"\n",
                                                     "added \"tense\" track \"" + root + "/tense2.ogg\"\n"}));
    // Of two tracks of one semantics the first plays.
    streams.log.take();
    player.play_immediately("tense");
    EXPECT_EQ(streams.log.take(), (Log_{"first tense attach", "first tense play", "first tense gain 1"}));

    // No node: nothing changes. A second load appends and leaves what plays alone.
    player.load(nullptr);
    EXPECT_EQ(player.track_count(), 3u);
    log.clear();
    load(player, "kt_MusicPlayerConfig { track { semantics = \"bgm\" file = \"" + file("more.ogg") +
                     "\" }  track { semantics = \"calm\" file = \"/" + root +
                     "/bgm.ogg\" }  track { semantics = "
                     "\"calm\" file = \"" +
                     outside + "\" } }\n");
    EXPECT_EQ(player.track_count(), 4u);
    EXPECT_EQ(player.config().crossfade_duration, 0.8f) << "the defaults first";
    EXPECT_EQ(streams.log.take(), (Log_{"more bgm created"}));
    EXPECT_EQ(lines("warning", "kt.MusicPlayer"),
              (Log_{"track file \"/" + root + "/bgm.ogg\" lies outside the working directory, leaving it out\n",
                    "track file \"" + outside + "\" lies outside the working directory, leaving it out\n"}));
    player.play_immediately("bgm");
    EXPECT_EQ(streams.log.take(),
              (Log_{"first tense stop", "first tense detach", "bgm attach", "bgm play", "bgm gain 1"}))
        << "the earlier bgm";
    player.play_immediately("calm");
    EXPECT_EQ(streams.log.take(), Log_{});

    // No stream to be had: the track is left out (its file closed).
    streams.refuse = true;
    load(player, config(0.8f, {{"late", "late.ogg", 0.0f}}));
    EXPECT_EQ(player.track_count(), 4u);

    // remove_tracks stops and destroys each in list order and leaves nothing current.
    streams.log.take();
    player.remove_tracks();
    EXPECT_EQ(player.track_count(), 0u);
    const Log_ removed = streams.log.take();
    const char* order[] = {"bgm", "first tense", "second tense", "more bgm"};
    ASSERT_EQ(removed.size(), 20u);
    for (u32 i = 0; i < 4; ++i) {
        const std::string n = order[i];
        EXPECT_EQ(Log_(removed.begin() + 5 * i, removed.begin() + 5 * i + 5),
                  (Log_{n + " stop", n + " detach", n + " stop", n + " detach", n + " destroyed"}));
    }
    player.update(16.0f);
    player.play_immediately("bgm");
    EXPECT_EQ(streams.log.take(), Log_{});
}

TEST_F(MusicPlayerTest, ADestroyedPlayerHandsEveryStreamBack) {
    RecordingStreams streams({"bgm", "tense"});
    {
        MusicPlayer player(&streams);
        load_pair(player);
        player.play_immediately("bgm");
        player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
    }
    EXPECT_TRUE(streams.live.empty());
    // Without an initialised audio system the device gives no streams: no tracks, no message.
    log.clear();
    MusicPlayer silent;
    load_pair(silent);
    EXPECT_EQ(silent.track_count(), 0u);
    EXPECT_TRUE(complaints().empty());
}

// ---- the fade against the model ----

TEST_F(MusicPlayerTest, FadeGainsFollowTheLinearModel) {
    struct Case {
        const char* ref;
        f32 fadein, dt;
    };
    for (const Case& c : {Case{"2s-100ms", 2.0f, 100.0f}, Case{"2s-16ms", 2.0f, 16.0f}, Case{"1.5s-33ms", 1.5f, 33.0f},
                          Case{"0.001s-16ms", 0.001f, 16.0f}}) {
        RecordingStreams streams({"bgm", "tense"});
        MusicPlayer player(&streams);
        load_pair(player, c.fadein);
        player.play_immediately("bgm");
        player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
        streams.log.take();
        expect_fade(c.ref, [&] {
            player.update(c.dt);
            return streams.log.take_all();
        });
    }
}

TEST_F(MusicPlayerTest, TheUpdatePassHoldsTheFadeWhileFrozenAndScalesIt) {
    // The frame loop of the main loop over the update pass: real 20 ms frames, the accumulator in single precision.
    struct Case {
        const char* ref;
        f32 scale;
        u32 frozen_first, frozen_last; // frames
    };
    for (const Case& c : {Case{"scale-0.5", 0.5f, 0, 0}, Case{"frozen", 1.0f, 11, 60}}) {
        SCOPED_TRACE(c.ref);
        RecordingStreams streams({"bgm", "tense"});
        MusicPlayer player(&streams);
        load_pair(player, 2.0f);
        player.play_immediately("bgm");
        player.play("tense", MusicPlayer::outgoingPause, MusicPlayer::incomingRestart);
        streams.log.take();
        TimeLine* timeline = TimeLine::Instance();
        timeline->set_scale(c.scale);
        f32 accumulator = 0.0f;
        u32 frame = 0;
        const u32 updates = expect_fade(c.ref, [&] {
            // Frames until one runs the player: a frame without a step, or a frozen one, gives no command.
            for (;;) {
                ++frame;
                timeline->freeze(frame >= c.frozen_first && frame <= c.frozen_last);
                accumulator = f32(timeline->accumulate(accumulator, 20.0, 100.0));
                if (accumulator <= 5.0f)
                    continue;
                const u32 dt = u32(accumulator);
                Updatable::update_all(f32(dt));
                accumulator -= f32(dt);
                music_test::CommandLog::Taken commands = streams.log.take_all();
                if (!timeline->is_frozen())
                    return commands;
                EXPECT_EQ(commands.lines, Log_{}) << "frozen frame " << frame;
            }
        });
        EXPECT_GT(updates, 1u);
        const f32 real_ms = std::stof(music_test::ref_lines("real-ms " + std::string(c.ref)).at(0));
        EXPECT_EQ(f32(frame) * 20.0f, real_ms);
        // A fade of 2 s takes 2 s / scale of real time, and the frozen second on top, within a frame.
        const f32 expected = 2000.0f / c.scale + 20.0f * f32(c.frozen_last - c.frozen_first + (c.frozen_first ? 1 : 0));
        EXPECT_NEAR(real_ms, expected, 20.0f);
        timeline->freeze(false);
    }
}

} // namespace
