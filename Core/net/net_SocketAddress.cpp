#include "Core/net/net_SocketAddress.h"

#include "Core/base/Debug.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/str/StringUtil.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

static_assert(sizeof(sockaddr_in) == IPv4SocketAddressSize, "the IPv4 socket address layout");

// --- IPv4SocketAddressImpl ---

IPv4SocketAddressImpl::IPv4SocketAddressImpl(const void* addr) {
    std::memcpy(_addr, addr, sizeof _addr);
}

IPAddress IPv4SocketAddressImpl::host() const {
    return IPAddress(_addr + offsetof(sockaddr_in, sin_addr), 4);
}

u16 IPv4SocketAddressImpl::port() const {
    u16 port;
    std::memcpy(&port, _addr + offsetof(sockaddr_in, sin_port), 2);
    return port;
}

i16 IPv4SocketAddressImpl::af() const {
    sa_family_t family;
    std::memcpy(&family, _addr + offsetof(sockaddr_in, sin_family), sizeof family);
    return i16(family);
}

// --- SocketAddress ---

SocketAddress::SocketAddress(const void* addr, u32 length) {
    if (!ASSERT_TEXT(length == IPv4SocketAddressSize, "Invalid address length passed to SocketAddress()") ||
        !ASSERT(addr))
        return;
    _impl.reset(new IPv4SocketAddressImpl(addr));
}

const void* SocketAddress::addr() const {
    return ASSERT(_impl) ? _impl->addr() : nullptr;
}

u32 SocketAddress::length() const {
    return ASSERT(_impl) ? _impl->length() : 0;
}

int SocketAddress::af() const {
    return ASSERT(_impl) ? _impl->af() : 0;
}

void SocketAddress::to_string(NetAddressText& out) const {
    if (!_impl) {
        out = "<invalid_ip_address>";
        return;
    }
    const IPAddress host = _impl->host();
    NetAddressText host_text;
    host.to_string(host_text);
    char text[NetAddressText::Capacity + 1];
    if (host.family() == IPAddressImpl::familyIPv6)
        StringUtil::format(text, sizeof text, "[%s]:%u", host_text.text(), unsigned(ntohs(_impl->port())));
    else
        StringUtil::format(text, sizeof text, "%s:%u", host_text.text(), unsigned(ntohs(_impl->port())));
    out = text;
}

const SocketAddress& SocketAddress::none() {
    static const SocketAddress address = [] {
        sockaddr_in a;
        std::memset(&a, 0, sizeof a);
        a.sin_family = AF_INET;
        a.sin_port = 0;
        a.sin_addr.s_addr = INADDR_NONE;
        return SocketAddress(&a, sizeof a);
    }();
    return address;
}
