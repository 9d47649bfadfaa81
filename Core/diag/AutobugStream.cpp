#include "Core/diag/AutobugStream.h"

#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/ct/DynArray.h"
#include "Core/diag/FixedBlockPool.h"
#include "Core/mem/MemoryManager.h"
#include "Core/net/net_Socket.h"
#include "Core/net/net_Util.h"

#include <arpa/inet.h>
#include <atomic>
#include <cstring>
#include <new>
#include <sys/socket.h>

namespace {

std::atomic<u32> s_timeout_ms{AutobugStream::DefaultTimeoutMs};
std::atomic<u16> s_port{AutobugStream::ServerPort};

DynArray<Array<char>>& hosts() {
    static DynArray<Array<char>> list(MemoryManager::string_allocator());
    return list;
}

// The one socket every connection uses; the system socket is made afresh for each connection.
Socket& report_socket() {
    static Socket socket(new StreamSocketImpl());
    return socket;
}

// The bytes of a connection: a put area of 1,023 bytes over a 1,024-byte buffer, sent over the socket.
class SocketStreamBuffer : public StreamBuffer {
public:
    static constexpr u32 BufferSize = 1024;

    explicit SocketStreamBuffer(SocketImpl* socket) : _socket(socket) {
        _put = _buffer;
        _put_end = _buffer + BufferSize - 1;
    }
    // Sends what is pending and shuts the connection down in both directions.
    ~SocketStreamBuffer() override {
        sync();
        _socket->shutdown();
        _socket->close();
    }

    // Sends the pending put area; 0 when all was sent (or nothing was pending), else -1.
    int sync() {
        const u32 pending = u32(_put - _buffer);
        if (pending == 0)
            return 0;
        const int sent = write_raw(_buffer, pending);
        if (sent == int(pending)) {
            _put = _buffer;
            return 0;
        }
        if (sent > 0) {
            std::memmove(_buffer, _buffer + sent, pending - u32(sent));
            _put -= sent;
        }
        return -1;
    }

    int overflow(int byte) override {
        if (byte != -1)
            *_put++ = u8(byte);
        const u32 pending = u32(_put - _buffer);
        if (write_raw(_buffer, pending) != int(pending))
            return -1;
        _put = _buffer;
        return byte;
    }

    u32 write(const void* data, u32 count) override {
        const u8* bytes = static_cast<const u8*>(data);
        u32 taken = 0;
        while (taken < count) {
            if (_put < _put_end) {
                const u32 room = u32(_put_end - _put);
                const u32 n = count - taken < room ? count - taken : room;
                std::memcpy(_put, bytes + taken, n);
                _put += n;
                taken += n;
                continue;
            }
            if (overflow(bytes[taken]) == -1)
                break;
            ++taken;
        }
        return taken;
    }

    int write_text(const char* text) override {
        const u32 length = text ? u32(std::strlen(text)) : 0;
        return write(text, length) == length ? int(length) : -1;
    }

    u32 fill(u8 byte, u32 count) override {
        u32 taken = 0;
        while (taken < count) {
            const u8 chunk[64] = {byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte,
                                  byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte,
                                  byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte,
                                  byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte,
                                  byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte, byte};
            const u32 n = count - taken < 64 ? count - taken : 64;
            const u32 done = write(chunk, n);
            taken += done;
            if (done < n)
                break;
        }
        return taken;
    }

private:
    // Sends the bytes, then waits for one acknowledgment byte for every zero byte among them.
    int write_raw(const u8* data, u32 count) {
        const int sent = _socket->send_bytes(data, int(count), 0);
        u32 zeros = 0;
        for (u32 i = 0; sent > 0 && i < u32(sent); ++i)
            zeros += data[i] == 0;
        for (u32 i = 0; i < zeros; ++i) {
            u8 ack = 0;
            if (_socket->receive_bytes(&ack, 1, 0) != 1) {
                Log::error("AutobugStream",
                           "We couldn't read an acknowledgment byte. The bug may be incomplete on the server.\n");
                break;
            }
        }
        return sent;
    }

    u8 _buffer[BufferSize];
    SocketImpl* _socket;
};

FixedBlockStaticHolder& connection_pool();
FixedBlockStaticHolder& writer_pool();

// One connection: the stream buffer and its OutStream face.
class BugReportConnection : public BasicStream {
public:
    explicit BugReportConnection(SocketImpl* socket) : StreamAdaptor(&_socket_buffer), _socket_buffer(socket) {}

    static void* operator new(size_t) noexcept { return connection_pool().allocate(); }
    static void operator delete(void* block) { connection_pool().release(block); }

private:
    SocketStreamBuffer _socket_buffer;
};

// Passes everything to the inner stream; write letter-encodes, printf does nothing.
class LetterEncodedStream : public OutStream {
public:
    static constexpr u32 BufferSize = 1024;

    explicit LetterEncodedStream(OutStream* inner) : _inner(inner) {}

    static void* operator new(size_t) noexcept { return writer_pool().allocate(); }
    static void operator delete(void* block) { writer_pool().release(block); }

    u32 size() const override { return _inner->size(); }
    u32 position() const override { return _inner->position(); }
    bool eof() const override { return _inner->eof(); }
    void seek(u32 pos) override { _inner->seek(pos); }
    u32 skip(u32 n) override { return _inner->skip(n); }
    void back(u32 n) override { _inner->back(n); }
    u32 write_int8(i8 v) override { return _inner->write_int8(v); }
    u32 write_uint16(u16 v) override { return _inner->write_uint16(v); }
    u32 write_uint32(u32 v) override { return _inner->write_uint32(v); }
    u32 write_uint16_swapped(u16 v) override { return _inner->write_uint16_swapped(v); }
    u32 write_uint32_swapped(u32 v) override { return _inner->write_uint32_swapped(v); }
    u32 write_uint64(u64 v) override { return _inner->write_uint64(v); }
    u32 write_uint64_swapped(u64 v) override { return _inner->write_uint64_swapped(v); }
    u32 write_float(f32 v) override { return _inner->write_float(v); }
    u32 write_float_swapped(f32 v) override { return _inner->write_float_swapped(v); }
    u32 fill(u32 count, u8 byte) override { return _inner->fill(count, byte); }
    int printf(const char*, ...) override { return 0; }

    u32 write(const void* data, u32 size) override {
        const u8* bytes = static_cast<const u8*>(data);
        char letters[BufferSize];
        u32 used = 0;
        for (u32 i = 0; i < size; ++i) {
            AutobugStream::letter_encode(bytes + i, 1, letters + used);
            used += 2;
            if (used == BufferSize) {
                _inner->write(letters, used);
                used = 0;
            }
        }
        if (used)
            _inner->write(letters, used);
        return size;
    }

private:
    OutStream* _inner;
};

FixedBlockStaticHolder& connection_pool() {
    static FixedBlockStaticHolder holder(sizeof(BugReportConnection), "AutobugStream.cpp", __LINE__);
    return holder;
}

FixedBlockStaticHolder& writer_pool() {
    static FixedBlockStaticHolder holder(sizeof(LetterEncodedStream), "AutobugStream.cpp", __LINE__);
    return holder;
}

// A fresh system socket with the time-outs, connected to the host; false when it does not connect.
bool connect_to(SocketImpl* socket, const char* host) {
    u8 address[16];
    if (!NetUtil::resolve_ipv4(host, 1, address))
        return false;
    const u16 port = htons(AutobugStream::port());
    std::memcpy(address + 2, &port, 2);
    socket->close();
    if (!socket->init(AF_INET))
        return false;
    const u64 micro = u64(AutobugStream::timeout()) * u64(TimeUnits::Millisecond);
    const Timespan limit(u32(micro), u32(micro >> 32));
    socket->set_send_timeout(limit);
    socket->set_receive_timeout(limit);
    if (socket->connect(address, sizeof(address)))
        return true;
    socket->close();
    return false;
}

} // namespace

namespace AutobugStream {

void add_host(const char* host) {
    if (!host || !host[0])
        return;
    Array<char> copy(MemoryManager::string_allocator());
    if (copy.append(u32(std::strlen(host)) + 1, host) == Array<char>::npos)
        return;
    hosts().push_back(static_cast<Array<char>&&>(copy));
}

void clear_hosts() {
    hosts().clear();
}

u32 host_count() {
    return hosts().count();
}

void set_port(u16 port) {
    s_port.store(port);
}

u16 port() {
    return s_port.load();
}

void set_timeout(u32 milliseconds) {
    s_timeout_ms.store(milliseconds ? milliseconds : 1);
}

u32 timeout() {
    return s_timeout_ms.load();
}

OutStream* connect() {
    SocketImpl* socket = report_socket().impl();
    if (!socket)
        return nullptr;
    for (const Array<char>& host : hosts()) {
        if (!connect_to(socket, host.data()))
            continue;
        if (OutStream* connection = new BugReportConnection(socket))
            return connection;
        Log::error("AutobugStream", "no free connection block (limit %u)\n", FixedBlockStaticHolder::DefaultBlockCount);
        socket->close();
    }
    return nullptr;
}

OutStream* open_encoded(OutStream* inner) {
    if (!inner)
        return nullptr;
    OutStream* writer = new LetterEncodedStream(inner);
    if (!writer)
        Log::error("AutobugStream", "no free writer block (limit %u)\n", FixedBlockStaticHolder::DefaultBlockCount);
    return writer;
}

void letter_encode(const void* data, u32 count, char* out) {
    const u8* bytes = static_cast<const u8*>(data);
    for (u32 i = 0; i < count; ++i) {
        out[2 * i] = char('a' + (bytes[i] & 15));
        out[2 * i + 1] = char('a' + (bytes[i] >> 4));
    }
}

} // namespace AutobugStream
