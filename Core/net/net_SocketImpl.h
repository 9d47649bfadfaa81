// The implementation behind a Socket: it owns one system socket and carries every socket
// operation. Failures are reported through the network error family (net_Error.h), translated
// into a network kind and message; each operation then returns its failure value (false, null, a
// negative count, or 0 for a time-out). Sending never raises SIGPIPE. A socket is used by one
// thread at a time; only the reference count is shared safely.
//
// Every socket the implementation creates gets send and receive time-outs of DefaultTimeout; a
// blocking connect is bounded by the send time-out and then fails with "Timeout\n" (kind 2).
// Accepted sockets inherit the listening socket's time-outs.
#pragma once

#include "Core/base/Rtti.h"
#include "Core/base/Timespan.h"
#include "Core/net/net_SocketAddress.h"

class SocketImpl : public RefCountedImpl, public NetErrorSource {
public:
    static constexpr int InvalidSocket = -1;
    // Send and receive time-out of every socket the implementation creates: 30 seconds.
    static constexpr i64 DefaultTimeout = 30 * TimeUnits::Second;

    // poll modes
    enum PollMode {
        pollRead = 1,
        pollWrite = 2,
        pollError = 4,
    };

    // No system socket yet (the first connect, bind or init creates one); blocking.
    SocketImpl();
    // Wraps an existing socket (an accepted one), taking ownership; its options stay as they are.
    explicit SocketImpl(int sockfd);
    // Closes the socket when valid.
    ~SocketImpl() override;

    // "SocketImpl", category "Socket".
    static const Rtti s_rtti;
    virtual const Rtti& rtti() const { return s_rtti; }

    // The operations marked * assert "_sockfd != (SOCKET)(~0)" when there is no socket and then
    // fail as the system does.

    // * Waits for a client; null on failure. The new implementation (count 1) belongs to the
    // caller; client is set to its address.
    virtual SocketImpl* accept(SocketAddress& client);
    // Connects within the time-out (non-blocking connect, then poll); "connect %s timed out"
    // (kind 2) when the peer does not answer in time. The socket is blocking afterwards.
    virtual bool connect(const SocketAddress& address, const Timespan& timeout);
    // Blocking connect to a raw IPv4 socket address; failures carry "failed to connect to
    // sockaddr\n" as their address text.
    virtual bool connect(const void* sockaddr, u32 length);
    // Blocking connect.
    virtual bool connect(const SocketAddress& address);
    // Starts a connect and returns at once: true when it succeeded or is in progress. The socket
    // stays non-blocking.
    virtual bool connect_nb(const SocketAddress& address);
    virtual bool bind(const SocketAddress& address, bool reuse_address);
    virtual bool listen(int backlog); // *
    virtual void close();
    virtual bool shutdown_receive(); // *
    virtual bool shutdown_send();    // *
    virtual bool shutdown();         // *
    // * The system's result: bytes sent, or negative after a reported failure.
    virtual int send_bytes(const void* data, int length, int flags);
    // * Bytes received; 0 when the peer closed, and 0 after a time-out, which is reported on this
    // source ("receive bytes timed out", kind 2, so ok() turns false); negative on other failures.
    virtual int receive_bytes(void* buffer, int length, int flags);
    virtual int send_to(const void* data, int length, const SocketAddress& address, int flags); // *
    // * As receive_bytes ("receive from timed out"); on success address is the sender.
    virtual int receive_from(void* buffer, int length, SocketAddress& address, int flags);
    virtual bool send_urgent(u8 data);
    // Bytes ready to be read, or -1.
    virtual int available();
    // True when the socket became ready for one of the PollMode bits of mode within the time-out.
    virtual bool poll(const Timespan& timeout, int mode);
    virtual bool set_send_buffer_size(int size);
    virtual int get_send_buffer_size();
    virtual bool set_receive_buffer_size(int size);
    virtual int get_receive_buffer_size();
    // Time-outs in whole milliseconds (a shorter positive one counts as 1 ms); 0 waits forever.
    virtual bool set_send_timeout(const Timespan& timeout);
    virtual Timespan get_send_timeout();
    virtual bool set_receive_timeout(const Timespan& timeout);
    virtual Timespan get_receive_timeout();
    virtual SocketAddress address();      // * the local address, or a copy of SocketAddress::none()
    virtual SocketAddress peer_address(); // * the peer's, likewise
    virtual bool set_option(int level, int option, const void* value, u32 length); // *
    virtual bool get_option(int level, int option, void* value, u32& length);      // *
    // Stores the flag in every case.
    virtual void set_blocking(bool blocking);
    virtual bool get_blocking() const { return _blocking; }
    // Creates a stream socket of the address family; the implementation must have none
    // ("_sockfd == (SOCKET)(~0)").
    virtual bool init(int af);

    int sockfd() const { return _sockfd; }

    // The error mapping: reports a system error code (errno) with its network kind and message;
    // "%s" in the message takes address_text.
    static void report_error(int code, const char* address_text);

protected:
    bool has_socket();
    bool create_if_needed(int af);

    int _sockfd = InvalidSocket;
    bool _blocking = true;
};

// The TCP kind: its send keeps sending until the whole block has gone.
class StreamSocketImpl : public SocketImpl {
public:
    StreamSocketImpl() = default;
    explicit StreamSocketImpl(int sockfd) : SocketImpl(sockfd) {}

    // "StreamSocketImpl", parent "SocketImpl", category "Socket".
    static const Rtti s_rtti;
    const Rtti& rtti() const override { return s_rtti; }

    // The full length once everything has gone; otherwise the first result of 0 or less.
    int send_bytes(const void* data, int length, int flags) override;
};
