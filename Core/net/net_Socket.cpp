#include "Core/net/net_Socket.h"

#include "Core/base/Debug.h"

Socket::Socket(SocketImpl* impl) : _impl(impl) {
    ASSERT(_impl);
}
