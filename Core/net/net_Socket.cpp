#include "Core/net/net_Socket.h"

#include "Core/base/Debug.h"

Socket::Socket(SocketImpl* impl) : _impl(impl) {
    ASSERT(_impl);
}

Socket::Socket(const Socket& other) : NetErrorSource(), _impl(other._impl) {
    if (_impl)
        _impl->add_ref();
}

Socket& Socket::operator=(const Socket& other) {
    if (_impl != other._impl) {
        if (other._impl)
            other._impl->add_ref();
        if (_impl)
            _impl->release();
        _impl = other._impl;
    }
    return *this;
}

Socket::~Socket() {
    if (_impl)
        _impl->release();
}
