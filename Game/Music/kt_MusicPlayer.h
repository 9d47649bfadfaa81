// MusicPlayer: the game's background music. It holds named tracks, each a music stream bound to its own open file
// (the stream loops at the end of the file), keeps one current track playing and switches to another at once
// (play_immediately) or by a linear cross-fade (play): over the fade the outgoing track's gain falls as 1 - t and
// the incoming track's rises as t, t the fraction of the fade's length that has passed. The game module owns one
// player and drives it:
//
//   world map entered     the node "/kt_MusicPlayerConfig" of "config/map-music.tc": remove_tracks, load,
//                         play_immediately("bgm")
//   level loaded          remove_tracks, load (the level data's child "kt_MusicPlayerConfig", or none),
//                         play_immediately("bgm")
//   map left, level ends  stop
//   enemies threaten      play("tense", outgoingPause, incomingRestart)
//   the threat is over    play("bgm", outgoingStop, incomingResume): the level's tune goes on where it paused
//
// Modes of play. Outgoing, applied when the fade ends: 1 pause (the stream keeps its file and position), 2 stop and
// detach, anything else leaves the track playing at the last gain the fade gave it. Incoming, applied when the fade
// starts: 1 resume from where the track paused, 2 start from the beginning of its file, anything else nothing (the
// track begins once it is current, by the restart rule). A request during a fade is dropped, not queued.
//
// Restart rule, every update: a current track that does not play is started from the beginning of its file at gain
// 1. During a fade it applies to the outgoing track only. It serves a track whose start the music worker has not
// carried out yet (restarting it then is harmless), an incoming track of mode 0 that has become current, and one
// whose resume had no effect. A file that does not decode is thus tried again every frame; its stream reports the
// failure once until it has played.
//
// An Updatable: enabled from construction, not run while the TimeLine is frozen (a fade then holds its gains, the
// streams play on), given scaled time. Semantics are compared by hash only. Assertions "_music", "_file" and
// "_music->is_attached()" (source "kt_MusicPlayer") skip the command they guard. Notes go to the channel
// "kt.MusicPlayer". Main thread only; the stream commands are never waited for.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Core/da/da_Tree.h"
#include "Game/Music/kt_MusicPlayerConfig.h"

class GainObject;
class InStream;

namespace ktw1 {

class MusicStreams;

class MusicPlayer : public Updatable {
public:
    static constexpr const char* Channel = "kt.MusicPlayer";
    enum OutgoingMode : i32 { outgoingPause = 1, outgoingStop = 2 };
    enum IncomingMode : i32 { incomingResume = 1, incomingRestart = 2 };
    // A track's fade-in below this selects the configuration's crossfade_duration.
    static constexpr f32 MinFadeIn = 0.001f;

    // Streams from streams (the audio device's when null, which must outlive the player). No tracks, the fade
    // length 0.8 s, nothing current.
    explicit MusicPlayer(MusicStreams* streams = nullptr);
    // remove_tracks, then leaves the update list.
    ~MusicPlayer() override;
    MusicPlayer(const MusicPlayer&) = delete;
    MusicPlayer& operator=(const MusicPlayer&) = delete;

    // Stops and destroys every track in list order (stop, then the track's destroy: stop, detach and the stream
    // and its file handed back); nothing current or fading; the outgoing mode becomes 2.
    void remove_tracks();
    // Nothing for a null node. Otherwise reads the configuration from the node (defaults first) and appends a
    // track per record, in order, whose file opens on the disk file system and for which a stream is had, noting
    // "added \"%s\" track \"%s\"\n" (semantics, file); a record without either is left out without a message, a
    // file path that is absolute or climbs out of the working directory with a warning. Keeps the tracks it has
    // and starts nothing.
    void load(const DataTree::Node* node);
    // Switches to the first track of the semantics at once: a running fade ends (its incoming track stopped when
    // it plays); the current track, when it is another one, is stopped when it plays, and the found one is
    // started at gain 1. The current track itself goes on as it is. Unknown semantics: nothing.
    void play_immediately(const ShortName& semantics);
    // Fades from the current track to the first track of the semantics over the track's fadein_duration (the
    // configuration's crossfade_duration when below MinFadeIn), the incoming track handled by incoming_mode and
    // then set to gain 0. With nothing current the track starts at once at gain 1, whatever the modes. Nothing for
    // the current track, during a fade, or for unknown semantics.
    void play(const ShortName& semantics, i32 outgoing_mode, i32 incoming_mode);
    // Stops the current and the incoming track; the tracks stay loaded and a later play starts at once.
    void stop();
    // dt in milliseconds: the fade advances by dt x 0.001 s and sets both gains, or ends (outgoing mode applied,
    // the incoming track current at gain 1); then the restart rule.
    void update(f32 dt) override;

    // The configuration last loaded, the number of tracks, whether a fade runs.
    const kt_MusicPlayerConfig& config() const { return _config; }
    u32 track_count() const { return _tracks.count(); }
    bool is_crossfading() const { return _crossfading; }

private:
    struct Track {
        ShortName semantics;
        f32 fadein_duration = 0.0f;
        GainObject* music = nullptr; // owned, handed back on destroy
        InStream* file = nullptr;    // owned, handed back with the stream
    };

    Track* find(const ShortName& semantics) const;
    // The track operations; each stream operation is one command.
    void start(Track* track);
    void stop_track(Track* track);
    void pause(Track* track);
    void resume(Track* track);
    static bool playing(const Track* track);
    static void set_gain(Track* track, f32 gain);
    void destroy(Track* track);

    MusicStreams* _streams;
    kt_MusicPlayerConfig _config{};
    Array<Track*> _tracks;
    bool _crossfading = false;
    f32 _crossfade_duration = 0.8f; // seconds
    f32 _crossfade_time = 0.0f;     // seconds
    Track* _current = nullptr;
    Track* _next = nullptr;
    i32 _outgoing_mode = outgoingStop;
};

} // namespace ktw1
