// Socket: a small handle that shares one reference-counted SocketImpl (net_SocketImpl.h), which
// owns the system socket and carries the operations. Copies share the implementation; the last
// holder to go closes the socket.
#pragma once

#include "Core/net/net_SocketImpl.h"

class Socket : public NetErrorSource {
public:
    // Takes over one reference of impl, which must not be null ("_impl").
    explicit Socket(SocketImpl* impl);
    // Copies share the implementation.
    Socket(const Socket&) = default;
    Socket& operator=(const Socket&) = default;
    ~Socket() override = default;

    // The implementation; null only when the socket was built without one.
    SocketImpl* impl() const { return _impl.get(); }

private:
    RefCountedHandle<SocketImpl> _impl;
};
