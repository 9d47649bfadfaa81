#include "Core/net/net_SocketImpl.h"

#include "Core/base/Debug.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/str/StringUtil.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

const Rtti SocketImpl::s_rtti("SocketImpl", StringUtil::hash("SocketImpl"), nullptr, u32(sizeof(SocketImpl)),
                              StringUtil::hash("Socket"));
const Rtti StreamSocketImpl::s_rtti("StreamSocketImpl", StringUtil::hash("StreamSocketImpl"), &SocketImpl::s_rtti,
                                    u32(sizeof(StreamSocketImpl)), StringUtil::hash("Socket"));

namespace {

// Messages of the system error codes. Codes the table lacks are "Unknown error #%d: %s\n".
struct ErrorText {
    int code;
    u32 kind;
    const char* message;
};

const ErrorText s_errors[] = {
    {EINTR, netError, "Interrupted\n"},
    {EACCES, netError, "Permission denied\n"},
    {EFAULT, netError, "Bad address\n"},
    {EINVAL, netError, "Illegal argument\n"},
    {EMFILE, netError, "Too many open files\n"},
    {EWOULDBLOCK, netError, "Operation would block\n"},
    {EINPROGRESS, netError, "Operation now in progress\n"},
    {EALREADY, netError, "Operation already in progress\n"},
    {ENOTSOCK, netError, "Socket operation attempted on non-socket\n"},
    {EBADF, netError, "Socket operation attempted on non-socket\n"}, // what an invalid socket gives here
    {EDESTADDRREQ, netError, "Destination address required\n"},
    {EMSGSIZE, netError, "Message too long\n"},
    {EPROTOTYPE, netError, "Wrong protocol type\n"},
    {ENOPROTOOPT, netError, "Protocol not available\n"},
    {EPROTONOSUPPORT, netError, "Protocol not supported\n"},
    {ESOCKTNOSUPPORT, netError, "Socket type not supported\n"},
    {EOPNOTSUPP, netError, "Operation not supported\n"},
    {EPFNOSUPPORT, netError, "Protocol family not supported\n"},
    {EAFNOSUPPORT, netError, "Address family not supported\n"},
    {EADDRINUSE, netError, "Address %s already in use\n"},
    {EADDRNOTAVAIL, netError, "Cannot assign requested address %s\n"},
    {ENETDOWN, netError, "Network is down\n"},
    {ENETUNREACH, netError, "Network is unreachable\n"},
    {ENETRESET, netError, "Network dropped connection on _reset\n"},
    {ECONNABORTED, netConnectionAbortedError, "Connection aborted\n"},
    {ECONNRESET, netConnectionResetError, "Connection reset\n"},
    {ENOBUFS, netError, "No buffer space available\n"},
    {EISCONN, netError, "Socket is already connected\n"},
    {ENOTCONN, netError, "Socket is not connected\n"},
    {ESHUTDOWN, netError, "Cannot send after socket shutdown\n"},
    {EPIPE, netError, "Cannot send after socket shutdown\n"}, // what sending after shutdown gives here
    {ETIMEDOUT, netTimeoutError, "Timeout\n"},
    {ECONNREFUSED, netConnectionRefusedError, "Connection refused %s\n"},
    {EHOSTDOWN, netError, "Host is down\n"},
    {EHOSTUNREACH, netError, "No route to host\n"},
};

void address_text(const SocketAddress& address, NetAddressText& out) {
    address.to_string(out);
}

bool is_timeout(int code) {
    return code == EAGAIN || code == EWOULDBLOCK || code == ETIMEDOUT;
}

// Milliseconds of a time-out for poll: rounded up, within 0..INT_MAX.
int poll_ms(i64 us) {
    if (us <= 0)
        return 0;
    const i64 ms = (us + TimeUnits::Millisecond - 1) / TimeUnits::Millisecond;
    return ms > INT_MAX ? INT_MAX : int(ms);
}

Timespan make_span(i64 us) {
    return Timespan(u32(u64(us)), u32(u64(us) >> 32));
}

} // namespace

void SocketImpl::report_error(int code, const char* text) {
    if (!text)
        text = "";
    for (const ErrorText& e : s_errors) {
        if (e.code == code) {
            NetError::report(e.kind, e.message, text);
            return;
        }
    }
    NetError::report(netError, "Unknown error #%d: %s\n", code, text);
}

SocketImpl::SocketImpl() = default;

SocketImpl::SocketImpl(int sockfd) : _sockfd(sockfd) {}

SocketImpl::~SocketImpl() {
    close();
}

bool SocketImpl::has_socket() {
    return ASSERT_TEXT(_sockfd != InvalidSocket, "_sockfd != (SOCKET)(~0)");
}

bool SocketImpl::create_if_needed(int af) {
    return _sockfd != InvalidSocket || init(af);
}

bool SocketImpl::init(int af) {
    if (!ASSERT_TEXT(_sockfd == InvalidSocket, "_sockfd == (SOCKET)(~0)"))
        return false;
    _sockfd = ::socket(af, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (_sockfd == InvalidSocket) {
        report_error(errno, "");
        return false;
    }
    set_send_timeout(make_span(DefaultTimeout));
    set_receive_timeout(make_span(DefaultTimeout));
    return true;
}

SocketImpl* SocketImpl::accept(SocketAddress& client) {
    has_socket();
    sockaddr_in addr;
    socklen_t length;
    int fd;
    do {
        length = sizeof addr;
        fd = ::accept4(_sockfd, reinterpret_cast<sockaddr*>(&addr), &length, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        report_error(errno, "");
        return nullptr;
    }
    SocketImpl* impl = new StreamSocketImpl(fd);
    if (!impl) {
        ::close(fd);
        error(netError, "no memory for an accepted socket\n");
        return nullptr;
    }
    client = length == sizeof addr ? SocketAddress(&addr, sizeof addr) : SocketAddress::none();
    return impl;
}

bool SocketImpl::connect(const SocketAddress& address, const Timespan& timeout) {
    if (!address.valid()) {
        report_error(EFAULT, "");
        return false;
    }
    if (!create_if_needed(address.af()))
        return false;
    NetAddressText text;
    address_text(address, text);
    set_blocking(false);
    if (::connect(_sockfd, static_cast<const sockaddr*>(address.addr()), socklen_t(address.length())) != 0) {
        const int code = errno;
        if (code != EINPROGRESS && code != EWOULDBLOCK) {
            report_error(code, text.text());
            set_blocking(true);
            return false;
        }
    }
    if (!poll(timeout, pollRead | pollWrite)) {
        set_blocking(true);
        error(netTimeoutError, "connect %s timed out", text.text());
        return false;
    }
    int code = 0;
    u32 length = sizeof code;
    const bool read = get_option(SOL_SOCKET, SO_ERROR, &code, length);
    set_blocking(true);
    if (!read)
        return false;
    if (code != 0) {
        report_error(code, "");
        return false;
    }
    return true;
}

bool SocketImpl::connect(const void* sockaddr_data, u32 length) {
    if (!sockaddr_data) {
        report_error(EFAULT, "failed to connect to sockaddr\n");
        return false;
    }
    if (!create_if_needed(AF_INET))
        return false;
    int result;
    do
        result = ::connect(_sockfd, static_cast<const sockaddr*>(sockaddr_data), socklen_t(length));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    // A blocking connect that runs out of the send time-out answers "in progress" here.
    const int code = errno == EINPROGRESS && _blocking ? ETIMEDOUT : errno;
    report_error(code, "failed to connect to sockaddr\n");
    return false;
}

bool SocketImpl::connect(const SocketAddress& address) {
    if (!address.valid()) {
        report_error(EFAULT, "");
        return false;
    }
    if (!create_if_needed(address.af()))
        return false;
    int result;
    do
        result = ::connect(_sockfd, static_cast<const sockaddr*>(address.addr()), socklen_t(address.length()));
    while (result != 0 && errno == EINTR);
    if (result == 0)
        return true;
    const int code = errno == EINPROGRESS && _blocking ? ETIMEDOUT : errno;
    NetAddressText text;
    address_text(address, text);
    report_error(code, text.text());
    return false;
}

bool SocketImpl::connect_nb(const SocketAddress& address) {
    if (!address.valid()) {
        report_error(EFAULT, "");
        return false;
    }
    if (!create_if_needed(address.af()))
        return false;
    set_blocking(false);
    if (::connect(_sockfd, static_cast<const sockaddr*>(address.addr()), socklen_t(address.length())) == 0)
        return true;
    const int code = errno;
    if (code == EINPROGRESS || code == EWOULDBLOCK)
        return true;
    NetAddressText text;
    address_text(address, text);
    report_error(code, text.text());
    return false;
}

bool SocketImpl::bind(const SocketAddress& address, bool reuse_address) {
    if (!address.valid()) {
        report_error(EFAULT, "");
        return false;
    }
    if (!create_if_needed(address.af()))
        return false;
    if (reuse_address) {
        const int one = 1;
        set_option(SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (::bind(_sockfd, static_cast<const sockaddr*>(address.addr()), socklen_t(address.length())) == 0)
        return true;
    const int code = errno;
    NetAddressText text;
    address_text(address, text);
    report_error(code, text.text());
    return false;
}

bool SocketImpl::listen(int backlog) {
    has_socket();
    if (::listen(_sockfd, backlog) == 0)
        return true;
    report_error(errno, "");
    return false;
}

void SocketImpl::close() {
    if (_sockfd != InvalidSocket) {
        ::close(_sockfd);
        _sockfd = InvalidSocket;
    }
}

namespace {

bool shutdown_socket(int fd, int how) {
    if (::shutdown(fd, how) == 0)
        return true;
    SocketImpl::report_error(errno, "");
    return false;
}

} // namespace

bool SocketImpl::shutdown_receive() {
    has_socket();
    return shutdown_socket(_sockfd, SHUT_RD);
}

bool SocketImpl::shutdown_send() {
    has_socket();
    return shutdown_socket(_sockfd, SHUT_WR);
}

bool SocketImpl::shutdown() {
    has_socket();
    return shutdown_socket(_sockfd, SHUT_RDWR);
}

int SocketImpl::send_bytes(const void* data, int length, int flags) {
    has_socket();
    if (length < 0 || (!data && length > 0)) {
        report_error(EINVAL, "");
        return -1;
    }
    ssize_t result;
    do
        result = ::send(_sockfd, data, size_t(length), flags | MSG_NOSIGNAL);
    while (result < 0 && errno == EINTR);
    if (result < 0)
        report_error(errno, "");
    return int(result);
}

int SocketImpl::receive_bytes(void* buffer, int length, int flags) {
    has_socket();
    if (length < 0 || (!buffer && length > 0)) {
        report_error(EINVAL, "");
        return -1;
    }
    ssize_t result;
    do
        result = ::recv(_sockfd, buffer, size_t(length), flags);
    while (result < 0 && errno == EINTR);
    if (result >= 0)
        return int(result);
    const int code = errno;
    if (is_timeout(code)) {
        error(netTimeoutError, "receive bytes timed out");
        return 0;
    }
    report_error(code, "");
    return int(result);
}

int SocketImpl::send_to(const void* data, int length, const SocketAddress& address, int flags) {
    has_socket();
    if (length < 0 || (!data && length > 0) || !address.valid()) {
        report_error(EINVAL, "");
        return -1;
    }
    ssize_t result;
    do
        result = ::sendto(_sockfd, data, size_t(length), flags | MSG_NOSIGNAL,
                          static_cast<const sockaddr*>(address.addr()), socklen_t(address.length()));
    while (result < 0 && errno == EINTR);
    if (result < 0)
        report_error(errno, "");
    return int(result);
}

int SocketImpl::receive_from(void* buffer, int length, SocketAddress& address, int flags) {
    has_socket();
    if (length < 0 || (!buffer && length > 0)) {
        report_error(EINVAL, "");
        return -1;
    }
    sockaddr_in from;
    socklen_t from_length;
    ssize_t result;
    do {
        from_length = sizeof from;
        result = ::recvfrom(_sockfd, buffer, size_t(length), flags, reinterpret_cast<sockaddr*>(&from), &from_length);
    } while (result < 0 && errno == EINTR);
    if (result >= 0) {
        address = from_length == sizeof from ? SocketAddress(&from, sizeof from) : SocketAddress::none();
        return int(result);
    }
    const int code = errno;
    if (is_timeout(code)) {
        error(netTimeoutError, "receive from timed out");
        return 0;
    }
    report_error(code, "");
    return int(result);
}

bool SocketImpl::send_urgent(u8 data) {
    if (::send(_sockfd, &data, 1, MSG_OOB | MSG_NOSIGNAL) == 1)
        return true;
    report_error(errno, "");
    return false;
}

int SocketImpl::available() {
    int count = 0;
    if (::ioctl(_sockfd, FIONREAD, &count) == 0)
        return count;
    report_error(errno, "");
    return -1;
}

bool SocketImpl::poll(const Timespan& timeout, int mode) {
    if (_sockfd == InvalidSocket) {
        report_error(ENOTSOCK, "");
        return false;
    }
    pollfd entry;
    entry.fd = _sockfd;
    entry.events =
        short((mode & pollRead ? POLLIN : 0) | (mode & pollWrite ? POLLOUT : 0) | (mode & pollError ? POLLPRI : 0));
    entry.revents = 0;
    i64 remaining = timeout.value();
    for (;;) {
        const Date start;
        const int result = ::poll(&entry, 1, poll_ms(remaining));
        if (result >= 0)
            break;
        if (errno != EINTR) {
            report_error(errno, "");
            return false;
        }
        remaining -= Date().value() - start.value();
        if (remaining < 0)
            remaining = 0;
    }
    if (entry.revents & POLLNVAL) {
        report_error(ENOTSOCK, "");
        return false;
    }
    return entry.revents != 0;
}

namespace {

int get_int_option(SocketImpl& impl, int option) {
    int value = 0;
    u32 length = sizeof value;
    return impl.get_option(SOL_SOCKET, option, &value, length) ? value : -1;
}

bool set_timeout_option(SocketImpl& impl, int option, const Timespan& timeout) {
    i64 ms = timeout.value() / TimeUnits::Millisecond;
    if (ms == 0 && timeout.value() > 0)
        ms = 1; // a short wait must not become an endless one
    timeval tv;
    tv.tv_sec = time_t(ms / 1000);
    tv.tv_usec = suseconds_t(ms % 1000 * 1000);
    return impl.set_option(SOL_SOCKET, option, &tv, sizeof tv);
}

Timespan get_timeout_option(SocketImpl& impl, int option) {
    timeval tv = {0, 0};
    u32 length = sizeof tv;
    if (!impl.get_option(SOL_SOCKET, option, &tv, length))
        return Timespan();
    const i64 ms = i64(tv.tv_sec) * 1000 + tv.tv_usec / 1000;
    return make_span(ms * TimeUnits::Millisecond);
}

} // namespace

bool SocketImpl::set_send_buffer_size(int size) {
    return set_option(SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
}

int SocketImpl::get_send_buffer_size() {
    return get_int_option(*this, SO_SNDBUF);
}

bool SocketImpl::set_receive_buffer_size(int size) {
    return set_option(SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
}

int SocketImpl::get_receive_buffer_size() {
    return get_int_option(*this, SO_RCVBUF);
}

bool SocketImpl::set_send_timeout(const Timespan& timeout) {
    return set_timeout_option(*this, SO_SNDTIMEO, timeout);
}

Timespan SocketImpl::get_send_timeout() {
    return get_timeout_option(*this, SO_SNDTIMEO);
}

bool SocketImpl::set_receive_timeout(const Timespan& timeout) {
    return set_timeout_option(*this, SO_RCVTIMEO, timeout);
}

Timespan SocketImpl::get_receive_timeout() {
    return get_timeout_option(*this, SO_RCVTIMEO);
}

SocketAddress SocketImpl::address() {
    has_socket();
    sockaddr_in addr;
    socklen_t length = sizeof addr;
    if (::getsockname(_sockfd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        report_error(errno, "");
        return SocketAddress::none();
    }
    return length == sizeof addr ? SocketAddress(&addr, sizeof addr) : SocketAddress::none();
}

SocketAddress SocketImpl::peer_address() {
    has_socket();
    sockaddr_in addr;
    socklen_t length = sizeof addr;
    if (::getpeername(_sockfd, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
        report_error(errno, "");
        return SocketAddress::none();
    }
    return length == sizeof addr ? SocketAddress(&addr, sizeof addr) : SocketAddress::none();
}

bool SocketImpl::set_option(int level, int option, const void* value, u32 length) {
    has_socket();
    if (::setsockopt(_sockfd, level, option, value, socklen_t(length)) == 0)
        return true;
    report_error(errno, "");
    return false;
}

bool SocketImpl::get_option(int level, int option, void* value, u32& length) {
    has_socket();
    socklen_t size = socklen_t(length);
    if (::getsockopt(_sockfd, level, option, value, &size) != 0) {
        report_error(errno, "");
        return false;
    }
    length = u32(size);
    return true;
}

void SocketImpl::set_blocking(bool blocking) {
    int non_blocking = blocking ? 0 : 1;
    if (::ioctl(_sockfd, FIONBIO, &non_blocking) != 0)
        report_error(errno, "");
    _blocking = blocking;
}

// --- StreamSocketImpl ---

int StreamSocketImpl::send_bytes(const void* data, int length, int flags) {
    const char* at = static_cast<const char*>(data);
    int remaining = length;
    while (remaining > 0) {
        const int sent = SocketImpl::send_bytes(at, remaining, flags);
        if (sent <= 0)
            return sent;
        remaining -= sent;
        at += sent;
    }
    return length < 0 ? SocketImpl::send_bytes(data, length, flags) : length;
}
