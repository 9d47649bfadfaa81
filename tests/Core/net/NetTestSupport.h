// Helpers shared by the network tests.
#pragma once

#include "Core/net/net_IPAddress.h"
#include "Core/net/net_SocketAddress.h"

#include <string>

namespace test {

// An address in its text form ("a.b.c.d", or "a.b.c.d:port" for a socket address).
template <class Address> std::string text_of(const Address& a) {
    NetAddressText t;
    a.to_string(t);
    return t.text();
}

} // namespace test
