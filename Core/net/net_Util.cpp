#include "Core/net/net_Util.h"

#include "Core/net/net_SocketAddress.h"

#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace NetUtil {

bool resolve_ipv4(const char* host, int socket_type, void* out) {
    if (!host || !out)
        return false;
    addrinfo hints;
    std::memset(&hints, 0, sizeof hints);
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = socket_type;
    addrinfo* results = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &results) != 0)
        return false;
    bool found = false;
    for (const addrinfo* i = results; i; i = i->ai_next) {
        if (i->ai_addrlen == IPv4SocketAddressSize && i->ai_addr && i->ai_family == AF_INET) {
            std::memcpy(out, i->ai_addr, IPv4SocketAddressSize);
            found = true;
            break;
        }
    }
    freeaddrinfo(results);
    return found;
}

} // namespace NetUtil
