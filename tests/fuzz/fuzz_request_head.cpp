// Fuzz target of the request server's head reader: every input, cut to the server's head limit and
// terminated as the server terminates what it received, is read for a request name and parameters.
#include "Core/app/SimpleConfig.h"
#include "Core/net/net_RequestServer.h"

#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static char head[RequestServer::MaxHeadSize + 1];
    const size_t n = size < RequestServer::MaxHeadSize ? size : RequestServer::MaxHeadSize;
    std::memcpy(head, data, n);
    head[n] = 0;
    char name[RequestServer::MaxNameLength + 1];
    SimpleConfig params;
    if (RequestServer::parse_head(head, name, params) == RequestServer::statusOk) {
        // A served name is never empty and fits its store; every parameter has a key.
        if (!name[0] || std::strlen(name) > RequestServer::MaxNameLength)
            __builtin_trap();
        for (u32 i = 0; i < params.entry_count(); ++i)
            if (!params.entry(i).key.text()[0])
                __builtin_trap();
    }
    return 0;
}
