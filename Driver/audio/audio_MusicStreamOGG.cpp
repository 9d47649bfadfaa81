#include "Driver/audio/audio_MusicStreamOGG.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/mt/mt_EventWin32.h"
#include "Core/mt/mt_SemaphoreWin32.h"
#include "Core/mt/mt_ThreadPool.h"
#include "Driver/audio/audio_BufferAL.h"
#include "Driver/audio/audio_DeviceAL.h"
#include "Driver/audio/audio_SourceAL.h"
#include "Driver/audio/audio_System.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr const char* Channel = "MusicStreamOGG";
// The command phase of a round ends when this long (plus one millisecond) passes without a command.
constexpr u32 CommandWaitMs = 2;
// AudioSource::state of a stopped source.
constexpr u32 SourceStopped = 3;

struct RingEntry {
    GainObject* object = nullptr;
    u32 serial = 0;
    u32 code = 0;
    uintptr_t value = 0;
};

std::atomic<u32> s_next_serial{1};

u32 gain_bits(f32 gain) {
    u32 bits = 0;
    std::memcpy(&bits, &gain, sizeof(bits));
    return bits;
}

f32 bits_gain(uintptr_t value) {
    const u32 bits = u32(value);
    f32 gain = 0.0f;
    std::memcpy(&gain, &bits, sizeof(gain));
    return gain;
}

AudioDeviceAL* device() {
    return static_cast<AudioDeviceAL*>(AudioSystem::Instance()->device());
}

template <class T> bool remove_from(Array<T*>& list, const T* item) {
    for (T*& entry : list) {
        if (entry == item) {
            list.erase(&entry);
            return true;
        }
    }
    return false;
}

} // namespace

// The one music worker of the process: the command ring, the hand-over lists and the pool task.
struct MusicWorker : public Runnable {
    SemaphoreWin32 items{0, i32(MusicStreamOGG::RingSize)};
    SemaphoreWin32 free{i32(MusicStreamOGG::RingSize), i32(MusicStreamOGG::RingSize)};
    u32 read = 0;
    u32 write = 0;
    RingEntry ring[MusicStreamOGG::RingSize];
    // Posts come from the main thread; the lock keeps the ring whole should another thread post too.
    Mutex post_lock;
    std::atomic<bool> stop{true};
    std::atomic<bool> running{false};
    // Entries posted and not yet taken by the worker.
    std::atomic<u32> pending{0};
    EventWin32 finished{false};
    Mutex lock;
    bool exit_handler = false; // guarded by lock
    std::atomic<u64> rounds{0};
    // Guarded by the gain registry's lock.
    Array<MusicStreamOGG*> created;
    Array<MusicStreamOGG*> destroyed;
    // The worker's own.
    Array<MusicStreamOGG*> active;

    void run() override {
        loop();
        lock.lock();
        running.store(false);
        finished.signal();
        lock.unlock();
    }

    bool post(GainObject* object, u32 serial, u32 code, uintptr_t value) {
        // A running worker frees an entry soon; a stopped one frees none, so its ring's pending count decides
        // without the semaphore's wait (an entry is then free at once, or the ring is full).
        const bool taken = running.load() ? free.try_wait(0) || free.try_wait(MusicStreamOGG::FullRingWaitMs)
                                          : pending.load() < MusicStreamOGG::RingSize && free.try_wait(0);
        if (!taken) {
            Log::error(Channel, "command ring full, dropping command %u\n", code);
            return false;
        }
        post_lock.lock();
        RingEntry& entry = ring[write];
        entry.object = object;
        entry.serial = serial;
        entry.code = code;
        entry.value = value;
        write = (write + 1) % MusicStreamOGG::RingSize;
        pending.fetch_add(1);
        post_lock.unlock();
        items.signal(1);
        return true;
    }

    // The stream the entry names while it lives, else null. A stream is named by address and serial, so
    // that a new stream at the address of a deleted one does not take over its commands.
    MusicStreamOGG* live(const GainObject* object, u32 serial) {
        MusicStreamOGG* found = nullptr;
        bool decided = false;
        GainObject::lock_registry();
        for (MusicStreamOGG* stream : created) {
            if (stream == object) {
                found = stream->_serial == serial ? stream : nullptr;
                decided = true;
                break;
            }
        }
        for (u32 i = 0; !decided && i < destroyed.count(); ++i)
            decided = destroyed[i] == object;
        GainObject::unlock_registry();
        if (decided)
            return found;
        for (MusicStreamOGG* stream : active)
            if (stream == object)
                return stream->_serial == serial ? stream : nullptr;
        return nullptr;
    }

    void run_commands() {
        while (items.try_wait(CommandWaitMs)) {
            const RingEntry entry = ring[read];
            read = (read + 1) % MusicStreamOGG::RingSize;
            pending.fetch_sub(1);
            free.signal(1);
            if (!entry.object)
                break;
            MusicStreamOGG* stream = live(entry.object, entry.serial);
            if (!stream)
                continue;
            if (entry.code == MusicStreamOGG::commandDestroy) {
                destroy(stream, reinterpret_cast<InStream*>(entry.value));
                continue;
            }
            stream->carry_out(entry.code, entry.value);
        }
    }

    void destroy(MusicStreamOGG* stream, InStream* file) {
        stream->release_voice();
        delete stream;
        remove_from(active, stream);
        if (!file)
            return;
        FileSystem* files = FileSystem::Instance(0);
        if (files)
            files->close(file);
        else
            Log::error(Channel, "no file system to close the stream of a destroyed music stream\n");
    }

    void hand_over() {
        GainObject::lock_registry();
        for (MusicStreamOGG* stream : destroyed)
            remove_from(active, stream);
        destroyed.clear();
        for (MusicStreamOGG* stream : created)
            ASSERT(active.push_back(stream) != Array<MusicStreamOGG*>::npos);
        created.clear();
        GainObject::unlock_registry();
    }

    void loop() {
        while (!stop.load()) {
            run_commands();
            hand_over();
            for (MusicStreamOGG* stream : active)
                if (stream->_source)
                    stream->service();
            rounds.fetch_add(1);
        }
        for (MusicStreamOGG* stream : active)
            stream->release_voice();
        GainObject::lock_registry();
        for (MusicStreamOGG* stream : created)
            stream->release_voice();
        GainObject::unlock_registry();
    }
};

namespace {

// Lives until the process ends: streams may be destroyed by exit handlers.
MusicWorker& worker() {
    static MusicWorker* instance = new MusicWorker();
    return *instance;
}

void stop_worker_at_exit() {
    MusicStreamOGG::suspend();
}

// Commands for the deferred gains of the registry, posted after its lock is left.
void post_deferred_gain(GainObject* object, u32 serial, f32 gain) {
    worker().post(object, serial, MusicStreamOGG::commandVolume, gain_bits(gain));
}

} // namespace

MusicStreamOGG::MusicStreamOGG() : _serial(s_next_serial.fetch_add(1)) {
    MusicWorker& w = worker();
    lock_registry();
    ASSERT(w.created.push_back(this) != Array<MusicStreamOGG*>::npos);
    unlock_registry();
}

MusicStreamOGG::~MusicStreamOGG() {
    MusicWorker& w = worker();
    lock_registry();
    // A stream the worker has not taken up yet only leaves the list of new ones.
    if (!remove_from(w.created, this))
        ASSERT(w.destroyed.push_back(this) != Array<MusicStreamOGG*>::npos);
    unlock_registry();
}

bool MusicStreamOGG::post(u32 code, uintptr_t value) {
    return worker().post(this, _serial, code, value);
}

bool MusicStreamOGG::play() {
    return post(commandPlay, 0);
}

bool MusicStreamOGG::stop() {
    return post(commandStop, 0);
}

bool MusicStreamOGG::pause() {
    return post(commandPause, 0);
}

bool MusicStreamOGG::attach(InStream* stream) {
    return post(commandAttach, reinterpret_cast<uintptr_t>(stream));
}

bool MusicStreamOGG::detach() {
    return post(commandDetach, 0);
}

bool MusicStreamOGG::restart() {
    return post(commandRestart, 0);
}

void MusicStreamOGG::apply_gain(f32 gain) {
    post(commandVolume, gain_bits(gain));
}

bool MusicStreamOGG::defer_gain(DeferredGain& out) {
    out.post = &post_deferred_gain;
    out.serial = _serial;
    return true;
}

bool MusicStreamOGG::post_destroy(InStream* file) {
    return post(commandDestroy, reinterpret_cast<uintptr_t>(file));
}

bool MusicStreamOGG::resume() {
    ThreadPool& pool = ThreadPool::default_pool();
    MusicWorker& w = worker();
    w.lock.lock();
    if (!w.exit_handler) {
        // Registered after the pool exists, so it runs before the pool shuts down at exit.
        w.exit_handler = true;
        std::atexit(&stop_worker_at_exit);
    }
    if (!w.running.load()) {
        w.finished.reset();
        w.stop.store(false);
        w.running.store(true);
        if (!pool.run(&w)) {
            Log::error(Channel, "no thread for the music worker\n");
            w.stop.store(true);
            w.running.store(false);
            w.finished.signal();
        }
    }
    w.lock.unlock();
    return true;
}

bool MusicStreamOGG::suspend() {
    MusicWorker& w = worker();
    w.lock.lock();
    w.stop.store(true);
    const bool running = w.running.load();
    w.lock.unlock();
    if (running)
        w.finished.wait();
    return true;
}

bool MusicStreamOGG::is_worker_running() {
    return worker().running.load();
}

u64 MusicStreamOGG::worker_rounds() {
    return worker().rounds.load();
}

bool MusicStreamOGG::end_command_phase() {
    // An entry without a stream ends the command phase that takes it.
    return worker().post(nullptr, 0, 0, 0);
}

void MusicStreamOGG::carry_out(u32 code, uintptr_t value) {
    switch (code) {
    case commandAttach:
        on_attach(reinterpret_cast<InStream*>(value));
        break;
    case commandDetach:
        on_detach();
        break;
    case commandPlay:
        on_play();
        break;
    case commandStop:
        release_voice();
        break;
    case commandPause:
        on_pause();
        break;
    case commandRestart:
        on_restart();
        break;
    case commandVolume:
        on_volume(bits_gain(value));
        break;
    default:
        break;
    }
}

void MusicStreamOGG::forget_input() {
    _ogg.close();
    _input = nullptr;
    _next_buffer = 0;
    _state.store(stateIdle);
    _attached.store(false);
}

void MusicStreamOGG::open_input(InStream* stream) {
    stream->seek(0);
    if (!_ogg.open(stream, BlockSize, !_open_failure_reported)) {
        // A refused file leaves the decoder half made; nothing of it is kept.
        _ogg.close();
        if (!_open_failure_reported && _source_name.length())
            Log::error(Channel, "failed to initialize OGG stream \"%s\"\n", _source_name.text());
        else if (!_open_failure_reported)
            Log::error(Channel, "failed to initialize OGG stream\n");
        _open_failure_reported = true;
        return;
    }
    _input = stream;
    _state.store(stateReady);
    _attached.store(true);
}

void MusicStreamOGG::on_attach(InStream* stream) {
    if (!stream)
        return;
    if (_attached.load()) {
        if (_source && _source->is_playing())
            release_voice();
        forget_input();
    }
    open_input(stream);
}

void MusicStreamOGG::on_detach() {
    if (_source && _source->is_playing())
        release_voice();
    forget_input();
}

void MusicStreamOGG::on_play() {
    if (_state.load() == statePlaying || !_attached.load())
        return;
    start_voice();
}

void MusicStreamOGG::start_voice() {
    if (!_source) {
        AudioDeviceAL* d = device();
        _source = d ? static_cast<AudioSourceAL*>(d->create_source()) : nullptr;
        if (!_source)
            return;
        // Only the worker touches the voice: volume changes reach it as commands, not through the
        // registry of voices, which the main thread walks.
        AudioSource::unregister(_source);
    }
    if (prepare_voice())
        _state.store(_state.load() == statePaused ? stateResumePending : stateReady);
}

void MusicStreamOGG::on_pause() {
    if (!_source)
        return;
    _source->pause();
    _state.store(statePaused);
}

void MusicStreamOGG::on_restart() {
    if (!_attached.load())
        return;
    if (_source && _source->is_playing())
        release_voice();
    InStream* input = _input;
    if (!Debug::check(input != nullptr, "stream", "", "audio_MusicStreamOGG_Win32.cpp", __LINE__, false)) {
        forget_input();
        return;
    }
    forget_input();
    open_input(input);
    if (_state.load() != statePlaying && _attached.load())
        start_voice();
}

void MusicStreamOGG::on_volume(f32 gain) {
    const f32 x = Audio::clamp_volume(gain);
    _volume = x;
    if (_source && _source->is_valid())
        _source->set_gain(x);
}

bool MusicStreamOGG::prepare_voice() {
    _source->set_category(AudioSource::categoryMusic);
    AudioDeviceAL* d = device();
    if (!d)
        return false;
    _source->set_gain(_volume);
    _source->set_looping(false);
    // The buffers take the file's rate (OpenAL resamples to the device); a file of another rate than the
    // buffers' recreates them.
    const u32 rate = _ogg.sample_rate();
    if (_buffer1 && _buffer1->sample_rate() != rate) {
        _source->stop();
        _source->unqueue_all();
        delete_buffers();
    }
    static const char* const Names[2] = {"MusicStreamOGG:MusicBuffer1", "MusicStreamOGG:MusicBuffer2"};
    AudioBufferAL** buffers[2] = {&_buffer1, &_buffer2};
    bool created = true;
    for (u32 i = 0; i < 2; ++i) {
        if (*buffers[i])
            continue;
        *buffers[i] = static_cast<AudioBufferAL*>(d->create_buffer(Names[i]));
        created = *buffers[i] && (*buffers[i])->create(rate, d->bits(), 2, BlockSize) && created;
    }
    return created && _buffer1 && _buffer2;
}

void MusicStreamOGG::delete_buffers() {
    delete _buffer2;
    delete _buffer1;
    _buffer2 = nullptr;
    _buffer1 = nullptr;
}

void MusicStreamOGG::release_voice() {
    if (!_source)
        return;
    const bool stopped = _source->stop();
    if (_source->queued_count() != 0 && stopped) {
        if (_buffer2 && _source->unqueue_buffer_object(_buffer2) && _buffer1)
            _source->unqueue_buffer_object(_buffer1);
    }
    delete_buffers();
    AudioDeviceAL* d = device();
    if (d)
        d->delete_source(_source);
    else
        delete _source;
    _source = nullptr;
    _dry_replay = false;
    _state.store(stateIdle);
    _ogg.rewind();
}

bool MusicStreamOGG::decode_into(AudioBufferAL* buffer) {
    if (!_ogg.fill_looping())
        _ogg.rewind();
    _blocks_decoded.fetch_add(1);
    return buffer->upload(_ogg.data(), buffer->data_size());
}

void MusicStreamOGG::refill_dry() {
    // Buffers filled here that the source has not taken up yet (its play failed) are played as they are:
    // decoding again each round would run through the file without a sample heard.
    if (!_dry_replay) {
        _source->unqueue_all();
        if (!decode_into(_buffer1) || !decode_into(_buffer2))
            return;
        _next_buffer = 1;
        _source->queue_buffer_object(_buffer1);
        _source->queue_buffer_object(_buffer2);
    }
    _source->play();
    _dry_replay = !_source->is_playing();
}

void MusicStreamOGG::prime() {
    if (!_buffer1 || !_buffer2 || !_ogg.data())
        return;
    // Buffers still queued from a paused stream that was detached go first.
    if (_source->queued_count() != 0) {
        _source->stop();
        _source->unqueue_all();
    }
    // A file shorter than two blocks is repeated into them, as a refill goes on across the file's end.
    if (!decode_into(_buffer1) || !decode_into(_buffer2))
        return;
    _next_buffer = 1;
    _dry_replay = false;
    _source->queue_buffer_object(_buffer1);
    _source->queue_buffer_object(_buffer2);
    _source->play();
    _state.store(statePlaying);
    _open_failure_reported = false;
}

void MusicStreamOGG::service() {
    const u32 state = _state.load();
    if (state == stateReady) {
        prime();
    } else if (state == stateResumePending) {
        _source->play();
        _state.store(statePlaying);
    }
    if (_state.load() != statePlaying)
        return;
    // The source stops by itself when it has played every queued buffer before the worker came back (its
    // threads held up longer than the queue lasts). Its buffers are all played then, and all processed.
    if (_source->state() == SourceStopped) {
        refill_dry();
        return;
    }
    _dry_replay = false;
    if (_source->processed_count() == 0)
        return;
    AudioBufferAL* buffer = _next_buffer == 1 ? _buffer1 : _buffer2;
    _source->unqueue_buffer_object(buffer);
    decode_into(buffer);
    _source->queue_buffer_object(buffer);
    _next_buffer = 1 - _next_buffer;
}
