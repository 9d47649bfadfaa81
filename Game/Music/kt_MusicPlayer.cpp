#include "Game/Music/kt_MusicPlayer.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_Volume.h"
#include "Game/Music/kt_MusicStreams.h"

#include <new>

namespace ktw1 {

namespace {

constexpr const char* Source = "kt_MusicPlayer";

bool check(bool condition, const char* text, int line) {
    return Debug::check(condition, text, "", Source, line, false);
}

// The track's file, opened on the disk file system when its path stays inside the working directory. A file
// that is not there is passed over quietly (the file system would report the failed open).
InStream* open_track_file(const char* path) {
    if (StringUtil::is_absolute_path(path) || !StringUtil::path_stays_inside(path)) {
        Log::warning(MusicPlayer::Channel, "track file \"%s\" lies outside the working directory, leaving it out\n",
                     path);
        return nullptr;
    }
    FileSystem* disk = FileSystem::Instance(0);
    return *path && disk->exists(path) ? disk->open_input(path) : nullptr;
}

} // namespace

MusicPlayer::MusicPlayer(MusicStreams* streams) : _streams(streams ? streams : &MusicStreams::audio_device()) {
    set_enabled(true);
    _config.reset();
}

MusicPlayer::~MusicPlayer() {
    remove_tracks();
}

// ---- tracks ----

void MusicPlayer::remove_tracks() {
    for (Track* track : _tracks) {
        stop_track(track);
        destroy(track);
    }
    _tracks.clear();
    _current = nullptr;
    _next = nullptr;
    _crossfading = false;
    _outgoing_mode = outgoingStop;
}

void MusicPlayer::load(const DataTree::Node* node) {
    if (!node)
        return;
    _config.reset();
    kt_MusicPlayerConfig::attribute_table().load(node, &_config);
    _crossfade_duration = _config.crossfade_duration;
    for (const kt_MusicPlayerConfig::Track& record : _config.track) {
        InStream* file = open_track_file(record.file.text());
        if (!file)
            continue;
        GainObject* music = _streams->create_stream();
        if (!music) {
            FileSystem::Instance(0)->close(file);
            continue;
        }
        music->set_source_name(record.file.text());
        Track* track = new (std::nothrow) Track{record.semantics, record.fadein_duration, music, file};
        if (!track || _tracks.push_back(track) == Array<Track*>::npos) {
            delete track;
            _streams->destroy_stream(music, file);
            continue;
        }
        Log::note(Channel, "added \"%s\" track \"%s\"\n", record.semantics.text(), record.file.text());
    }
}

MusicPlayer::Track* MusicPlayer::find(const ShortName& semantics) const {
    for (Track* track : _tracks)
        if (track->semantics.hash() == semantics.hash())
            return track;
    return nullptr;
}

// ---- switching ----

void MusicPlayer::play_immediately(const ShortName& semantics) {
    Track* found = find(semantics);
    if (!found)
        return;
    if (_next && playing(_next))
        stop_track(_next);
    _crossfading = false;
    if (!_current) {
        _current = found;
        start(found);
        set_gain(found, 1.0f);
    } else if (found != _current) {
        if (playing(_current))
            stop_track(_current);
        _current = found;
        start(found);
        set_gain(found, 1.0f);
    }
    _next = nullptr;
}

void MusicPlayer::play(const ShortName& semantics, i32 outgoing_mode, i32 incoming_mode) {
    Track* found = find(semantics);
    if (!found || found == _current || _crossfading)
        return;
    if (!_current) {
        _current = found;
        start(found);
        set_gain(found, 1.0f);
        return;
    }
    _crossfading = true;
    _next = found;
    _outgoing_mode = outgoing_mode;
    _crossfade_time = 0.0f;
    _crossfade_duration = found->fadein_duration >= MinFadeIn ? found->fadein_duration : _config.crossfade_duration;
    if (incoming_mode == incomingRestart) {
        start(found);
        set_gain(found, 1.0f);
    } else if (incoming_mode == incomingResume) {
        resume(found);
        set_gain(found, 1.0f);
    }
    // Commands are carried out in order, so this gain follows any of the mode's: the track begins silent.
    set_gain(found, 0.0f);
}

void MusicPlayer::stop() {
    if (_current) {
        stop_track(_current);
        _current = nullptr;
    }
    if (_next) {
        stop_track(_next);
        _next = nullptr;
    }
    _crossfading = false;
}

void MusicPlayer::update(f32 dt) {
    if (_crossfading && _current && _next) {
        _crossfade_time += dt * 0.001f;
        if (_crossfade_duration > _crossfade_time) {
            const f32 t = _crossfade_time / _crossfade_duration;
            set_gain(_current, 1.0f - t);
            set_gain(_next, t);
        } else {
            if (_outgoing_mode == outgoingStop)
                stop_track(_current);
            else if (_outgoing_mode == outgoingPause)
                pause(_current);
            _current = _next;
            _next = nullptr;
            set_gain(_current, 1.0f);
            _crossfading = false;
        }
    }
    // The restart rule.
    if (_current && !playing(_current)) {
        start(_current);
        set_gain(_current, 1.0f);
    }
}

// ---- track operations ----

void MusicPlayer::start(Track* track) {
    const bool has_music = check(track->music != nullptr, "_music", __LINE__);
    const bool has_file = check(track->file != nullptr, "_file", __LINE__);
    if (!has_music || !has_file)
        return;
    if (track->music->is_attached())
        track->music->detach();
    // The attach rewinds the file on the music worker, which may still be reading it: no seek here.
    track->music->attach(track->file);
    track->music->play();
}

void MusicPlayer::stop_track(Track* track) {
    if (!check(track->music != nullptr, "_music", __LINE__))
        return;
    track->music->stop();
    track->music->detach();
}

void MusicPlayer::pause(Track* track) {
    if (check(track->music != nullptr, "_music", __LINE__))
        track->music->pause();
}

void MusicPlayer::resume(Track* track) {
    if (!check(track->music != nullptr, "_music", __LINE__))
        return;
    const bool has_file = check(track->file != nullptr, "_file", __LINE__);
    const bool attached = check(track->music->is_attached(), "_music->is_attached()", __LINE__);
    // Not attached: the track begins from the beginning once it is current, by the restart rule.
    if (has_file && attached)
        track->music->play();
}

bool MusicPlayer::playing(const Track* track) {
    return track->music && track->music->is_playing();
}

void MusicPlayer::set_gain(Track* track, f32 gain) {
    if (track->music)
        track->music->set_gain(gain);
}

void MusicPlayer::destroy(Track* track) {
    if (track->music) {
        track->music->stop();
        track->music->detach();
        _streams->destroy_stream(track->music, track->file);
        track->music = nullptr;
        track->file = nullptr;
    } else if (track->file) {
        FileSystem::Instance(0)->close(track->file);
        track->file = nullptr;
    }
    delete track;
}

} // namespace ktw1
