// A plain client of the request server for the tests, written on the system's sockets: it sends one request
// text, reads until the server closes and splits the answer into its status and body.
#pragma once

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace test {

struct HttpAnswer {
    int status = 0; // 0: no connection or no answer
    std::string head;
    std::string body;
};

// A free TCP port on the loopback interface, as the system hands one out.
inline unsigned short free_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t length = sizeof a;
    unsigned short port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

// Sends the raw bytes to 127.0.0.1:port and reads the whole answer (receive time-out: timeout_s seconds).
inline HttpAnswer http_exchange(unsigned short port, const std::string& request, int timeout_s = 10) {
    HttpAnswer answer;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return answer;
    timeval tv{timeout_s, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return answer;
    }
    size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            break;
        sent += size_t(n);
    }
    std::string all;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        all.append(buffer, size_t(n));
    ::close(fd);
    const size_t split = all.find("\r\n\r\n");
    if (all.rfind("HTTP/1.", 0) != 0 || split == std::string::npos || all.size() < 12)
        return answer;
    answer.status = std::atoi(all.c_str() + 9);
    answer.head = all.substr(0, split);
    answer.body = all.substr(split + 4);
    return answer;
}

// GET /<target> as a debugger sends it.
inline HttpAnswer http_get(unsigned short port, const std::string& target, int timeout_s = 10) {
    return http_exchange(port, "GET /" + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", timeout_s);
}

} // namespace test
