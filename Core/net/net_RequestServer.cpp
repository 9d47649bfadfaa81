#include "Core/net/net_RequestServer.h"

#include "Core/app/SimpleConfig.h"
#include "Core/base/Log.h"
#include "Core/da/RemoteRequest.h"
#include "Core/io/io_MemStream.h"
#include "Core/net/net_Util.h"
#include "Core/str/FixedString.h"
#include "Core/str/StringUtil.h"

#include <cstring>

namespace {

constexpr const char* Channel = "RequestServer";
constexpr int Backlog = 8;

// The status the handler in hand gave its answer; only the server's thread sets and reads it.
thread_local u32 t_answer_status = 0;
thread_local bool t_serving = false;

Timespan span_of(i64 us) {
    return Timespan(u32(u64(us)), u32(u64(us) >> 32));
}

const char* reason_of(u32 status) {
    switch (status) {
    case RequestServer::statusOk:
        return "OK";
    case RequestServer::statusBadRequest:
        return "Bad Request";
    case RequestServer::statusNotFound:
        return "Not Found";
    case RequestServer::statusUnavailable:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// The end of the head: the offset after the blank line (CR LF CR LF or LF LF), or 0 when not there yet.
u32 head_end(const char* bytes, u32 count) {
    for (u32 i = 0; i + 1 < count; ++i) {
        if (bytes[i] == '\n' && bytes[i + 1] == '\n')
            return i + 2;
        if (i + 3 < count && std::memcmp(bytes + i, "\r\n\r\n", 4) == 0)
            return i + 4;
    }
    return 0;
}

} // namespace

RequestServer::RequestServer() : _thread("RequestSrv") {}

RequestServer::~RequestServer() {
    stop();
}

void RequestServer::set_answer_status(u32 status) {
    if (t_serving)
        t_answer_status = status;
}

bool RequestServer::url_decode(const char* text, u32 length, char* out, u32 size) {
    u32 n = 0;
    for (u32 i = 0; i < length; ++i) {
        char c = text[i];
        if (c == '+') {
            c = ' ';
        } else if (c == '%') {
            const int high = i + 2 < length ? StringUtil::hex_digit(text[i + 1]) : -1;
            const int low = high >= 0 ? StringUtil::hex_digit(text[i + 2]) : -1;
            if (low < 0)
                return false;
            c = char(high * 16 + low);
            i += 2;
        }
        if (c == 0 || n + 1 >= size)
            return false;
        out[n++] = c;
    }
    out[n] = 0;
    return true;
}

RequestServer::Status RequestServer::parse_head(const char* head, char (&name)[MaxNameLength + 1],
                                                SimpleConfig& params) {
    name[0] = 0;
    const char* line_end = std::strpbrk(head, "\r\n");
    const u32 line_length = line_end ? u32(line_end - head) : u32(std::strlen(head));
    // "GET /target HTTP/1.x", separated by single blanks.
    if (line_length < 5 || std::strncmp(head, "GET /", 5) != 0)
        return statusBadRequest;
    const char* target = head + 4;
    const char* blank = static_cast<const char*>(std::memchr(target, ' ', line_length - 4));
    if (!blank)
        return statusBadRequest;
    const char* version = blank + 1;
    const u32 version_length = u32(head + line_length - version);
    if (version_length != 8 || std::strncmp(version, "HTTP/1.", 7) != 0 || version[7] < '0' || version[7] > '9')
        return statusBadRequest;
    const char* path = target + 1;
    const char* query = static_cast<const char*>(std::memchr(path, '?', u32(blank - path)));
    const char* path_end = query ? query : blank;
    if (path_end == path || !url_decode(path, u32(path_end - path), name, sizeof(name)))
        return statusBadRequest;
    if (!query)
        return statusOk;
    for (const char* at = query + 1; at < blank;) {
        const char* amp = static_cast<const char*>(std::memchr(at, '&', u32(blank - at)));
        const char* end = amp ? amp : blank;
        const char* equals = static_cast<const char*>(std::memchr(at, '=', u32(end - at)));
        const char* key_end = equals ? equals : end;
        char key[FixedString<64>::Capacity + 1];
        char value[FixedString<256>::Capacity + 1];
        if (!url_decode(at, u32(key_end - at), key, sizeof(key)))
            return statusBadRequest;
        if (equals && !url_decode(equals + 1, u32(end - equals - 1), value, sizeof(value)))
            return statusBadRequest;
        if (!equals)
            value[0] = 0;
        // An empty piece ("a=1&&b=2") names nothing.
        if (key[0])
            params.set(key, value);
        else if (key_end != at || equals)
            return statusBadRequest;
        at = end + 1;
    }
    return statusOk;
}

bool RequestServer::start(const char* address, u16 port, const char* thread_name) {
    if (_thread.is_running()) {
        Log::error(Channel, "already running, not started again\n");
        return false;
    }
    if (port == 0) {
        Log::error(Channel, "no port given, not started\n");
        return false;
    }
    u8 bytes[IPv4SocketAddressSize];
    if (!NetUtil::resolve_ipv4(address ? address : "", 1, bytes)) {
        Log::error(Channel, "can't resolve \"%s\", not started\n", address ? address : "");
        return false;
    }
    bytes[2] = u8(port >> 8);
    bytes[3] = u8(port);
    const SocketAddress where(bytes, IPv4SocketAddressSize);
    _listener.reset(new StreamSocketImpl());
    if (!_listener || !_listener->bind(where, true) || !_listener->listen(Backlog)) {
        Log::error(Channel, "can't listen on %s:%u, not started\n", address, port);
        _listener.reset();
        return false;
    }
    _listener->set_send_timeout(span_of(SocketTimeout));
    _listener->set_receive_timeout(span_of(SocketTimeout));
    _port = port;
    _stopping = false;
    _thread.set_name(thread_name);
    _thread.start(this);
    if (!_thread.is_running()) {
        Log::error(Channel, "can't start the server thread\n");
        _listener.reset();
        _port = 0;
        return false;
    }
    Log::note(Channel, "serving requests on %s:%u\n", address, port);
    return true;
}

void RequestServer::stop() {
    if (!_listener)
        return;
    _stopping = true;
    _thread.wait_for_exit();
    _listener.reset();
    Log::note(Channel, "stopped serving on port %u\n", _port);
    _port = 0;
}

void RequestServer::run() {
    t_serving = true;
    while (!_stopping.load()) {
        if (!_listener->poll(span_of(AcceptPollStep), SocketImpl::pollRead))
            continue;
        if (_stopping.load())
            break;
        SocketAddress client_address;
        SocketImpl* client = _listener->accept(client_address);
        if (!client) {
            // Out of descriptors and the like: the failure is reported; try again after a step.
            Thread::sleep(u32(AcceptPollStep / TimeUnits::Millisecond));
            continue;
        }
        // Accepted sockets inherit the listener's time-outs.
        serve(*client);
        client->close();
        client->release();
    }
    t_serving = false;
}

void RequestServer::answer(SocketImpl& client, u32 status, const char* content_type, const void* body, u32 size) {
    char head[256];
    const int length = StringUtil::format(head, sizeof(head),
                                          "HTTP/1.0 %u %s\r\nContent-Type: %s\r\nContent-Length: %u\r\n"
                                          "Connection: close\r\n\r\n",
                                          status, reason_of(status), content_type, size);
    if (client.send_bytes(head, length, 0) == length && size > 0)
        client.send_bytes(body, int(size), 0);
    client.shutdown_send();
}

void RequestServer::serve(SocketImpl& client) {
    char head[MaxHeadSize + 1];
    u32 count = 0;
    u32 end = 0;
    while (end == 0 && count < MaxHeadSize) {
        const int got = client.receive_bytes(head + count, int(MaxHeadSize - count), 0);
        if (got <= 0)
            break;
        count += u32(got);
        end = head_end(head, count);
    }
    if (end == 0) {
        static const char text[] = "incomplete or too large request\n";
        answer(client, statusBadRequest, "text/plain", text, sizeof(text) - 1);
        return;
    }
    head[end] = 0;
    char name[MaxNameLength + 1];
    SimpleConfig params;
    if (parse_head(head, name, params) != statusOk) {
        static const char text[] = "malformed request\n";
        answer(client, statusBadRequest, "text/plain", text, sizeof(text) - 1);
        return;
    }
    const char* content_type = "application/json";
    RemoteRequest::Handler handler = RemoteRequest::find_json_handler(name);
    if (!handler) {
        handler = RemoteRequest::find_http_handler(name);
        content_type = "text/plain";
    }
    if (!handler) {
        static const char text[] = "unknown request\n";
        answer(client, statusNotFound, "text/plain", text, sizeof(text) - 1);
        return;
    }
    GrowOutMemStream response;
    t_answer_status = statusOk;
    handler(params, &response);
    answer(client, t_answer_status, content_type, response.data(), response.size());
}
