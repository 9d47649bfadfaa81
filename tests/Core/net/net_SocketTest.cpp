#include "Core/net/net_Socket.h"
#include "Core/str/StringUtil.h"

#include "NetTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Records network errors for the lifetime of a test and resolves them, so nothing is logged.
class NetErrors : public ErrorHandler {
public:
    NetErrors() { NetErrorHandlerRegistry::instance().add_handler(0xFFFFFFFFu, this); }
    ~NetErrors() override { NetErrorHandlerRegistry::instance().remove_handler(this); }
    int handle(const char* kind_name, const char* text) override {
        calls.push_back(std::string(kind_name) + "|" + text);
        return resultStop;
    }
    int handle_fatal(const char*, const char*) override { return resultPass; }
    std::vector<std::string> calls;
};

Timespan ms(i64 n) {
    const i64 us = n * TimeUnits::Millisecond;
    return Timespan(u32(u64(us)), u32(u64(us) >> 32));
}

SocketAddress loopback(u16 port) {
    sockaddr_in a;
    std::memset(&a, 0, sizeof a);
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return SocketAddress(&a, sizeof a);
}

u16 port_of(const SocketAddress& a) {
    return ntohs(a.impl()->port());
}

// A listening stream socket on 127.0.0.1 with a port of the system's choosing.
struct Listener {
    Socket socket{new StreamSocketImpl};
    u16 port = 0;
    explicit Listener(int backlog = 8) {
        EXPECT_TRUE(socket.impl()->bind(loopback(0), true));
        EXPECT_TRUE(socket.impl()->listen(backlog));
        port = port_of(socket.impl()->address());
    }
    SocketImpl* accept() {
        SocketAddress client;
        return socket.impl()->accept(client);
    }
};

// A port where nothing listens: bound once, then closed.
u16 closed_port() {
    Listener l;
    const u16 port = l.port;
    l.socket.impl()->close();
    return port;
}

TEST(NetSocket, TypeRecords) {
    StreamSocketImpl stream;
    EXPECT_STREQ(stream.rtti().name(), "StreamSocketImpl");
    EXPECT_EQ(stream.rtti().parent(), &SocketImpl::s_rtti);
    EXPECT_STREQ(SocketImpl::s_rtti.name(), "SocketImpl");
    EXPECT_EQ(SocketImpl::s_rtti.parent(), nullptr);
    EXPECT_EQ(SocketImpl::s_rtti.id(), StringUtil::hash("SocketImpl"));
    EXPECT_EQ(StreamSocketImpl::s_rtti.category(), StringUtil::hash("Socket"));
    EXPECT_EQ(StreamSocketImpl::s_rtti.size(), u32(sizeof(StreamSocketImpl)));
    bool found = false;
    for (u32 i = 0; i < Rtti::stats_count(); ++i) {
        const Rtti::Stats s = Rtti::stats(i);
        if (s.category != StringUtil::hash("Socket"))
            continue;
        found = true;
        EXPECT_EQ(s.deepest_chain, 2u);
        EXPECT_EQ(s.largest_size, u32(sizeof(StreamSocketImpl)));
    }
    EXPECT_TRUE(found);
}

TEST(NetSocket, RefusedConnectReportsItsKindAndMessage) {
    NetErrors errors;
    const u16 port = closed_port();
    const SocketAddress target = loopback(port);
    {
        StreamSocketImpl impl;
        EXPECT_FALSE(impl.connect(target.addr(), target.length()));
        EXPECT_EQ(errors.calls, std::vector<std::string>{
                                    "ConnectionRefusedError|Connection refused failed to connect to sockaddr\n\n"});
    }
    errors.calls.clear();
    {
        StreamSocketImpl impl;
        EXPECT_FALSE(impl.connect(target));
        ASSERT_EQ(errors.calls.size(), 1u);
        EXPECT_EQ(errors.calls[0], "ConnectionRefusedError|Connection refused " + test::text_of(target) + "\n");
    }
    errors.calls.clear();
    {
        StreamSocketImpl impl;
        EXPECT_FALSE(impl.connect(target, ms(2000)));
        EXPECT_EQ(errors.calls, std::vector<std::string>{"ConnectionRefusedError|Connection refused \n"});
        EXPECT_TRUE(impl.get_blocking());
    }
    // With only the default handler, the refusal is one error line.
    test::LogSession log;
    NetErrorHandlerRegistry::instance().remove_handler(&errors);
    StreamSocketImpl impl;
    EXPECT_FALSE(impl.connect(target.addr(), target.length()));
    ASSERT_GE(log.lines().size(), 1u);
    EXPECT_EQ(log.lines()[0], "error|ConnectionRefusedError|Connection refused failed to connect to sockaddr\n\n");
}

TEST(NetSocket, ErrorMapping) {
    NetErrors errors;
    SocketImpl::report_error(ENOENT, "1.2.3.4:5");
    SocketImpl::report_error(EADDRINUSE, "1.2.3.4:5");
    SocketImpl::report_error(ECONNRESET, "ignored");
    SocketImpl::report_error(ECONNABORTED, "");
    SocketImpl::report_error(ETIMEDOUT, "");
    EXPECT_EQ(errors.calls, (std::vector<std::string>{
                                "NetError|Unknown error #2: 1.2.3.4:5\n", "NetError|Address 1.2.3.4:5 already in use\n",
                                "ConnectionResetError|Connection reset\n",
                                "ConnectionAbortedError|Connection aborted\n", "NetTimeoutError|Timeout\n"}));
    // A port taken without address reuse.
    errors.calls.clear();
    Listener taken;
    StreamSocketImpl second;
    EXPECT_FALSE(second.bind(loopback(taken.port), false));
    ASSERT_EQ(errors.calls.size(), 1u);
    EXPECT_EQ(errors.calls[0], "NetError|Address " + test::text_of(loopback(taken.port)) + " already in use\n");
}

TEST(NetSocket, OperationsWithoutASocketAssertAndFail) {
    NetErrors errors;
    test::AssertRecorder recorder;
    SocketImpl impl;
    EXPECT_FALSE(impl.listen(1));
    EXPECT_TRUE(recorder.fired("_sockfd != (SOCKET)(~0)"));
    EXPECT_EQ(errors.calls, std::vector<std::string>{"NetError|Socket operation attempted on non-socket\n"});
    char byte;
    EXPECT_LT(impl.receive_bytes(&byte, 1, 0), 0);
    EXPECT_EQ(test::text_of(impl.address()), "255.255.255.255:0");
    errors.calls.clear();
    EXPECT_FALSE(impl.poll(ms(5000), SocketImpl::pollRead)); // at once, not after the time-out
    EXPECT_EQ(errors.calls, std::vector<std::string>{"NetError|Socket operation attempted on non-socket\n"});
    recorder.clear();
    EXPECT_TRUE(impl.init(AF_INET));
    EXPECT_FALSE(impl.init(AF_INET));
    EXPECT_TRUE(recorder.fired("_sockfd == (SOCKET)(~0)"));

    recorder.clear();
    Socket null_socket(nullptr);
    EXPECT_TRUE(recorder.fired("_impl"));
    EXPECT_EQ(null_socket.impl(), nullptr);
}

TEST(NetSocket, TimeoutsAndOptions) {
    StreamSocketImpl impl;
    ASSERT_TRUE(impl.init(AF_INET));
    EXPECT_EQ(impl.get_receive_timeout().value(), SocketImpl::DefaultTimeout);
    EXPECT_EQ(impl.get_send_timeout().value(), SocketImpl::DefaultTimeout);
    EXPECT_TRUE(impl.set_receive_timeout(ms(250)));
    // The system keeps time-outs in its own ticks (up to 10 ms here).
    EXPECT_GE(impl.get_receive_timeout().value(), 250 * TimeUnits::Millisecond);
    EXPECT_LE(impl.get_receive_timeout().value(), 260 * TimeUnits::Millisecond);
    EXPECT_TRUE(impl.set_send_timeout(Timespan(400, 0))); // below a millisecond, still a time-out
    EXPECT_GT(impl.get_send_timeout().value(), 0);
    EXPECT_LE(impl.get_send_timeout().value(), 10 * TimeUnits::Millisecond);
    EXPECT_TRUE(impl.set_receive_buffer_size(8192));
    EXPECT_GE(impl.get_receive_buffer_size(), 8192);
    impl.set_blocking(false);
    EXPECT_FALSE(impl.get_blocking());
    impl.set_blocking(true);
    EXPECT_TRUE(impl.get_blocking());
}

TEST(NetSocket, ConnectAcceptAndAddresses) {
    Listener listener;
    Socket client(new StreamSocketImpl);
    ASSERT_TRUE(client.impl()->connect(loopback(listener.port), ms(2000)));
    EXPECT_TRUE(client.impl()->get_blocking());
    SocketAddress from;
    SocketImpl* accepted = listener.socket.impl()->accept(from);
    ASSERT_NE(accepted, nullptr);
    Socket server(accepted);
    EXPECT_STREQ(accepted->rtti().name(), "StreamSocketImpl");
    EXPECT_EQ(test::text_of(from), test::text_of(client.impl()->address()));
    EXPECT_EQ(test::text_of(client.impl()->peer_address()), "127.0.0.1:" + std::to_string(listener.port));
    EXPECT_EQ(server.impl()->send_bytes("hello", 5, 0), 5);
    char buffer[8] = {};
    ASSERT_TRUE(client.impl()->poll(ms(2000), SocketImpl::pollRead));
    EXPECT_EQ(client.impl()->available(), 5);
    EXPECT_EQ(client.impl()->receive_bytes(buffer, sizeof buffer, 0), 5);
    EXPECT_STREQ(buffer, "hello");
    EXPECT_TRUE(client.impl()->ok());
    // Copies share the implementation.
    Socket copy = client;
    EXPECT_EQ(copy.impl(), client.impl());
    EXPECT_EQ(client.impl()->reference_count(), 2);
}

TEST(NetSocket, SendAllDeliversLargeBlocksWhole) {
    for (const int size : {10000, 4 << 20}) {
        Listener listener;
        std::vector<char> data(static_cast<size_t>(size));
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = char(i * 131 + i / 977);
        std::vector<char> received;
        std::thread reader([&] {
            Socket server(listener.accept());
            ASSERT_NE(server.impl(), nullptr);
            char chunk[1500];
            for (int n; (n = server.impl()->receive_bytes(chunk, sizeof chunk, 0)) > 0;) {
                received.insert(received.end(), chunk, chunk + n);
                std::this_thread::sleep_for(std::chrono::microseconds(100)); // a slow reader
            }
        });
        StreamSocketImpl client;
        ASSERT_TRUE(client.init(AF_INET));
        // A slow reader and a short send time-out make the system take the block in pieces.
        client.set_send_timeout(ms(200));
        ASSERT_TRUE(client.connect(loopback(listener.port)));
        EXPECT_EQ(client.send_bytes(data.data(), size, 0), size);
        EXPECT_TRUE(client.shutdown_send());
        reader.join();
        EXPECT_TRUE(received == data) << size;
    }
}

TEST(NetSocket, ReceiveTimesOutAndPeerCloseIsQuiet) {
    NetErrors errors;
    Listener listener;
    StreamSocketImpl client;
    ASSERT_TRUE(client.connect(loopback(listener.port)));
    Socket server(listener.accept());
    ASSERT_NE(server.impl(), nullptr);

    ASSERT_TRUE(client.set_receive_timeout(ms(100)));
    char buffer[16];
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(client.receive_bytes(buffer, sizeof buffer, 0), 0);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(90));
    EXPECT_LT(waited, std::chrono::milliseconds(2000));
    EXPECT_EQ(errors.calls, std::vector<std::string>{"NetTimeoutError|receive bytes timed out"});
    EXPECT_FALSE(client.ok());

    // The peer goes away: 0 and no report.
    errors.calls.clear();
    StreamSocketImpl other;
    ASSERT_TRUE(other.connect(loopback(listener.port)));
    Socket peer(listener.accept());
    ASSERT_NE(peer.impl(), nullptr);
    peer.impl()->close();
    EXPECT_EQ(other.receive_bytes(buffer, sizeof buffer, 0), 0);
    EXPECT_TRUE(other.ok());
    EXPECT_TRUE(errors.calls.empty());
    // Sending into the closed connection fails with a report, not a signal.
    const std::vector<char> block(1 << 16, 'x');
    int result = 1;
    for (int i = 0; i < 50 && result > 0; ++i)
        result = other.send_bytes(block.data(), int(block.size()), 0);
    EXPECT_LT(result, 0);
    EXPECT_FALSE(errors.calls.empty());
}

TEST(NetSocket, ConnectTimesOutAgainstAPeerThatNeverAnswers) {
    // A listener whose accept queue is full drops further connection requests.
    Listener listener(0);
    std::vector<std::unique_ptr<StreamSocketImpl>> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(std::make_unique<StreamSocketImpl>());
        fillers.back()->connect_nb(loopback(listener.port));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    NetErrors errors;
    StreamSocketImpl impl;
    const SocketAddress target = loopback(listener.port);
    const auto start = std::chrono::steady_clock::now();
    const bool connected = impl.connect(target, ms(300));
    const auto waited = std::chrono::steady_clock::now() - start;
    if (connected)
        GTEST_SKIP() << "this system accepted beyond the backlog";
    EXPECT_GE(waited, std::chrono::milliseconds(280));
    EXPECT_EQ(errors.calls,
              std::vector<std::string>{"NetTimeoutError|connect " + test::text_of(target) + " timed out"});
    EXPECT_TRUE(impl.get_blocking());
    EXPECT_FALSE(impl.ok());

    // A blocking connect is bounded by the send time-out.
    errors.calls.clear();
    StreamSocketImpl blocking;
    ASSERT_TRUE(blocking.init(AF_INET));
    ASSERT_TRUE(blocking.set_send_timeout(ms(200)));
    EXPECT_FALSE(blocking.connect(target));
    EXPECT_EQ(errors.calls, std::vector<std::string>{"NetTimeoutError|Timeout\n"});
}

TEST(NetSocket, PollWorksOnHighDescriptors) {
    Listener listener;
    StreamSocketImpl client;
    ASSERT_TRUE(client.connect(loopback(listener.port)));
    const int high = ::dup2(listener.socket.impl()->sockfd(), 4000);
    ASSERT_EQ(high, 4000);
    SocketImpl wrapped(high);
    EXPECT_TRUE(wrapped.poll(ms(1000), SocketImpl::pollRead)); // the pending connection
    SocketAddress from;
    Socket server(wrapped.accept(from));
    ASSERT_NE(server.impl(), nullptr);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(server.impl()->poll(ms(50), SocketImpl::pollRead));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
    EXPECT_TRUE(server.impl()->poll(ms(50), SocketImpl::pollWrite));
}

TEST(NetSocket, Datagrams) {
    NetErrors errors;
    SocketImpl a(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)), b(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    ASSERT_TRUE(a.bind(loopback(0), false));
    ASSERT_TRUE(b.bind(loopback(0), false));
    const SocketAddress to_b = b.address();
    EXPECT_EQ(a.send_to("ping", 4, to_b, 0), 4);
    EXPECT_EQ(a.send_to("pong!", 5, to_b, 0), 5);
    char buffer[16] = {};
    SocketAddress from;
    EXPECT_EQ(b.receive_from(buffer, sizeof buffer, from, 0), 4);
    EXPECT_EQ(std::string(buffer, 4), "ping");
    EXPECT_EQ(test::text_of(from), test::text_of(a.address()));
    EXPECT_EQ(b.receive_from(buffer, sizeof buffer, from, 0), 5); // one datagram per call
    EXPECT_EQ(std::string(buffer, 5), "pong!");
    EXPECT_TRUE(errors.calls.empty());

    ASSERT_TRUE(b.set_receive_timeout(ms(50)));
    EXPECT_EQ(b.receive_from(buffer, sizeof buffer, from, 0), 0);
    EXPECT_EQ(errors.calls, std::vector<std::string>{"NetTimeoutError|receive from timed out"});
    EXPECT_FALSE(b.ok());
}

} // namespace
