// Socket addresses: a host address and a port in the 16-byte IPv4 layout that the socket calls
// take (16-bit family, 16-bit port in network byte order, 4 address bytes in network byte order,
// 8 zero bytes). SocketAddress is a small value over a shared, reference-counted implementation.
#pragma once

#include "Core/net/net_IPAddress.h"

// Bytes of an IPv4 socket address.
constexpr u32 IPv4SocketAddressSize = 16;

class SocketAddressImpl : public RefCountedImpl {
public:
    virtual IPAddress host() const = 0;
    virtual u16 port() const = 0; // network byte order
    virtual u32 length() const = 0;
    virtual const void* addr() const = 0;
    virtual i16 af() const = 0;
};

class IPv4SocketAddressImpl : public SocketAddressImpl {
public:
    // addr: IPv4SocketAddressSize bytes, copied whole.
    explicit IPv4SocketAddressImpl(const void* addr);

    IPAddress host() const override;
    u16 port() const override;
    u32 length() const override { return IPv4SocketAddressSize; }
    const void* addr() const override { return _addr; }
    i16 af() const override;

private:
    alignas(4) u8 _addr[IPv4SocketAddressSize];
};

class SocketAddress : public NetErrorSource {
public:
    // No implementation: length, addr and af answer 0 and null.
    SocketAddress() = default;
    // length must be 16 ("Invalid address length passed to SocketAddress()"); otherwise, or
    // without bytes or memory, the address has no implementation.
    SocketAddress(const void* addr, u32 length);
    // Copies share the implementation.
    SocketAddress(const SocketAddress&) = default;
    SocketAddress& operator=(const SocketAddress&) = default;
    ~SocketAddress() override = default;

    bool valid() const { return bool(_impl); }
    // What the sockets pass to connect, bind and sendto. Asked of an address without an
    // implementation they assert ("_impl") and answer null or 0.
    const void* addr() const;
    u32 length() const;
    int af() const;
    // The host's text, ':' and the port in decimal (10.0.0.7:31430); "<invalid_ip_address>" for
    // an address without an implementation.
    void to_string(NetAddressText& out) const;
    // The shared implementation, or null.
    const SocketAddressImpl* impl() const { return _impl.get(); }

    // Family 2, port 0, address 255.255.255.255, for the process's lifetime: what the sockets
    // answer when a local or peer address cannot be read.
    static const SocketAddress& none();

private:
    RefCountedHandle<SocketAddressImpl> _impl;
};
