// Host-name lookup for the network classes.
#pragma once

#include "Core/base/Types.h"

namespace NetUtil {

// Looks the host up (numeric or by name) for the socket type (1 stream, 2 datagram) and copies
// the first IPv4 result, whole (IPv4SocketAddressSize bytes: family 2, port 0, address, zero
// bytes), into out. False, with out untouched, when the lookup fails or gives no IPv4 address.
bool resolve_ipv4(const char* host, int socket_type, void* out);

} // namespace NetUtil
