// IPv4 host addresses: IPAddress is a small value over a shared, reference-counted implementation
// (copies share it). Only IPv4 exists; the family queries let callers tell.
#pragma once

#include "Core/net/net_Error.h"
#include "Core/net/net_RefCountedImpl.h"
#include "Core/str/FixedString.h"

// The text of an address or socket address ("255.255.255.255:65535" at the longest).
using NetAddressText = FixedString<64>;

// The operations of a host address implementation.
class IPAddressImpl : public RefCountedImpl {
public:
    enum Family {
        familyIPv4 = 0,
        familyIPv6 = 1,
    };

    virtual void to_string(NetAddressText& out) const = 0;
    virtual u32 length() const = 0;       // bytes of the address
    virtual const void* addr() const = 0; // the address bytes, network byte order
    virtual int family() const = 0;       // Family
    virtual int af() const = 0;           // the socket address family (AF_INET for IPv4)
    virtual bool is_wildcard() const = 0;
    virtual bool is_broadcast() const = 0;
    virtual bool is_loopback() const = 0;
    virtual bool is_multicast() const = 0;
    virtual bool is_link_local() const = 0;
    virtual bool is_site_local() const = 0;
    virtual bool is_ipv4_compatible() const = 0;
    virtual bool is_ipv4_mapped() const = 0;
    virtual bool is_well_known_mc() const = 0;
    virtual bool is_node_local_mc() const = 0;
    virtual bool is_link_local_mc() const = 0;
    virtual bool is_site_local_mc() const = 0;
    virtual bool is_org_local_mc() const = 0;
    virtual bool is_global_mc() const = 0;
    // The address becomes (address AND mask) OR (set AND NOT mask). Both must be given ("mask",
    // "set") and IPv4 ("mask->af() == 2 && set->af() == 2"); otherwise nothing changes.
    virtual void mask(const IPAddressImpl* mask, const IPAddressImpl* set) = 0;
    // A new implementation with the same address (count 1), or null without memory.
    virtual IPAddressImpl* clone() const = 0;
};

// An IPv4 address, kept in network byte order.
class IPv4AddressImpl : public IPAddressImpl {
public:
    // addr: 4 bytes in network byte order.
    explicit IPv4AddressImpl(const void* addr);

    void to_string(NetAddressText& out) const override; // "%u.%u.%u.%u"
    u32 length() const override { return 4; }
    const void* addr() const override { return _addr; }
    int family() const override { return familyIPv4; }
    int af() const override { return 2; }
    bool is_wildcard() const override { return host_order() == 0; }
    bool is_broadcast() const override { return host_order() == 0xFFFFFFFFu; }
    bool is_loopback() const override { return host_order() == 0x7F000001u; } // exactly 127.0.0.1
    bool is_multicast() const override { return (host_order() & 0xF0000000u) == 0xE0000000u; }
    bool is_link_local() const override { return (host_order() & 0xFFFF0000u) == 0xA9FE0000u; }
    // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16
    bool is_site_local() const override;
    bool is_ipv4_compatible() const override { return true; }
    bool is_ipv4_mapped() const override { return true; }
    bool is_well_known_mc() const override { return (host_order() & 0xFFFFFF00u) == 0xE0000000u; }
    bool is_node_local_mc() const override { return false; }
    bool is_link_local_mc() const override { return (host_order() & 0xFF000000u) == 0xE0000000u; }
    bool is_site_local_mc() const override { return (host_order() & 0xFFFF0000u) == 0xEFFF0000u; }
    bool is_org_local_mc() const override { return (host_order() & 0xFFFF0000u) == 0xEFC00000u; }
    // 224.0.1.0 to 238.0.0.0, both included
    bool is_global_mc() const override;
    void mask(const IPAddressImpl* mask, const IPAddressImpl* set) override;
    IPAddressImpl* clone() const override;

private:
    u32 host_order() const;

    alignas(4) u8 _addr[4];
};

class IPAddress : public NetErrorSource {
public:
    // An invalid address (no implementation).
    IPAddress() = default;
    // length must be 4 ("length == sizeof( struct in_addr )"); otherwise, or without memory or
    // bytes, the address is invalid.
    IPAddress(const void* addr, u32 length);
    // Copies share the implementation.
    IPAddress(const IPAddress&) = default;
    IPAddress& operator=(const IPAddress&) = default;
    ~IPAddress() override = default;

    bool valid() const { return bool(_impl); }
    // The implementation's family; 0 for an invalid address.
    int family() const { return _impl ? _impl->family() : 0; }
    // The implementation's text, or "<invalid_ip_address>".
    void to_string(NetAddressText& out) const;
    // The shared implementation, or null for an invalid address.
    const IPAddressImpl* impl() const { return _impl.get(); }

    // 255.255.255.255, for the process's lifetime.
    static const IPAddress& broadcast();

private:
    RefCountedHandle<IPAddressImpl> _impl;
};
