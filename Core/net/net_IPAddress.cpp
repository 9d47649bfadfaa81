#include "Core/net/net_IPAddress.h"

#include "Core/base/Debug.h"
#include "Core/ct/ContainerSupport.h"
#include "Core/str/StringUtil.h"

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>

// --- IPv4AddressImpl ---

IPv4AddressImpl::IPv4AddressImpl(const void* addr) {
    std::memcpy(_addr, addr, sizeof _addr);
}

u32 IPv4AddressImpl::host_order() const {
    u32 word;
    std::memcpy(&word, _addr, 4);
    return ntohl(word);
}

void IPv4AddressImpl::to_string(NetAddressText& out) const {
    char text[32];
    StringUtil::format(text, sizeof text, "%u.%u.%u.%u", _addr[0], _addr[1], _addr[2], _addr[3]);
    out = text;
}

bool IPv4AddressImpl::is_site_local() const {
    const u32 a = host_order();
    return (a & 0xFF000000u) == 0x0A000000u || (a & 0xFFFF0000u) == 0xC0A80000u || (a & 0xFFF00000u) == 0xAC100000u;
}

bool IPv4AddressImpl::is_global_mc() const {
    const u32 a = host_order();
    return a >= 0xE0000100u && a <= 0xEE000000u;
}

void IPv4AddressImpl::mask(const IPAddressImpl* mask, const IPAddressImpl* set) {
    if (!ASSERT(mask) || !ASSERT(set))
        return;
    if (!ASSERT(mask->af() == 2 && set->af() == 2))
        return;
    u32 a, m, s;
    std::memcpy(&a, _addr, 4);
    std::memcpy(&m, mask->addr(), 4);
    std::memcpy(&s, set->addr(), 4);
    a = (a & m) | (s & ~m);
    std::memcpy(_addr, &a, 4);
}

IPAddressImpl* IPv4AddressImpl::clone() const {
    return new IPv4AddressImpl(_addr);
}

// --- IPAddress ---

IPAddress::IPAddress(const void* addr, u32 length) {
    if (!ASSERT_TEXT(length == sizeof(struct in_addr), "length == sizeof( struct in_addr )") || !ASSERT(addr))
        return;
    _impl.reset(new IPv4AddressImpl(addr));
}

void IPAddress::to_string(NetAddressText& out) const {
    if (_impl)
        _impl->to_string(out);
    else
        out = "<invalid_ip_address>";
}

const IPAddress& IPAddress::broadcast() {
    static const u8 bytes[4] = {255, 255, 255, 255};
    static const IPAddress address(bytes, 4);
    return address;
}
