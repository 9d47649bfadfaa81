// RequestServer: answers the named remote requests (RemoteRequest) over TCP, one request per connection,
// on a thread of its own.
//
//     GET /script-env/thread-locals?tid=3&level=0 HTTP/1.1
//
// The path names the request and the URL-decoded query parameters become a SimpleConfig; the JSON and then
// the HTTP registry is searched, and the handler's text is the body of a 200 answer. An unknown name gets
// 404, a malformed request 400. The request line and headers are bounded (MaxHeadSize); every socket has
// send and receive time-outs (SocketTimeout), and the listening socket is polled so that stop() returns
// within one poll step. Messages go to the channel "RequestServer".
#pragma once

#include "Core/base/Types.h"
#include "Core/mt/mt_Thread.h"
#include "Core/net/net_SocketImpl.h"

#include <atomic>

class SimpleConfig;

class RequestServer : public Runnable {
public:
    static constexpr u32 MaxHeadSize = 8192;  // request line and headers, both blank lines included
    static constexpr u32 MaxNameLength = 507; // characters of a request name
    static constexpr i64 SocketTimeout = 5 * TimeUnits::Second;
    static constexpr i64 AcceptPollStep = 100 * TimeUnits::Millisecond;

    // Outcome of reading a request head.
    enum Status : u32 { statusOk = 200, statusBadRequest = 400, statusNotFound = 404, statusUnavailable = 503 };

    RequestServer();
    // Stops the server when it runs.
    ~RequestServer() override;
    RequestServer(const RequestServer&) = delete;
    RequestServer& operator=(const RequestServer&) = delete;

    // Listens on the IPv4 address (numeric or a host name) and port and starts the thread, named
    // thread_name. False, with a logged error, when the address does not resolve, the port is 0, the socket
    // cannot be bound or the thread cannot start; a running server is left alone (false too).
    bool start(const char* address, u16 port, const char* thread_name);
    // Ends the thread after the request in hand and closes the listening socket; waits for the thread.
    void stop();
    bool is_running() const { return _thread.is_running(); }
    // The port listened on, 0 when not listening.
    u16 port() const { return _port; }

    // A handler running on the server's thread may give its answer another status than 200 (its text is
    // still sent). Elsewhere it changes nothing.
    static void set_answer_status(u32 status);

    // Reads a request head (the bytes up to the blank line, terminated): the request name (URL-decoded,
    // without its leading '/') into name and the parameters into params. statusOk or statusBadRequest.
    static Status parse_head(const char* head, char (&name)[MaxNameLength + 1], SimpleConfig& params);
    // The text of %XX escapes and '+' decoded into out (at most size - 1 characters); false for a bad
    // escape, a zero byte or a text that does not fit.
    static bool url_decode(const char* text, u32 length, char* out, u32 size);

    void run() override;

private:
    void serve(SocketImpl& client);
    static void answer(SocketImpl& client, u32 status, const char* content_type, const void* body, u32 size);

    RefCountedHandle<SocketImpl> _listener;
    Thread _thread;
    std::atomic<bool> _stopping{false};
    u16 _port = 0;
};
