#include "Core/net/net_Error.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstdarg>
#include <cstdlib>

namespace {

NetErrorHandlerRegistry* s_registry = nullptr;

void format_message(char (&text)[ErrorSource::MessageSize], const char* format, va_list args) {
    if (StringUtil::vformat(text, ErrorSource::MessageSize, format, args) < 0)
        text[0] = 0;
}

} // namespace

namespace NetError {

const char* kind_name(u32 kind) {
    switch (kind) {
    case netError:
        return "NetError";
    case netTimeoutError:
        return "NetTimeoutError";
    case netInvalidAddressError:
        return "InvalidAddressError";
    case netServiceNotFoundError:
        return "ServiceNotFoundError";
    case netConnectionAbortedError:
        return "ConnectionAbortedError";
    case netConnectionResetError:
        return "ConnectionResetError";
    case netConnectionRefusedError:
        return "ConnectionRefusedError";
    case netDNSError:
        return "DNSError";
    case netHostNotFoundError:
        return "HostNotFoundError";
    case netNoAddressFoundError:
        return "NoAddressFoundError";
    case netInterfaceNotFoundError:
        return "InterfaceNotFoundError";
    case netFTPError:
        return "FTPError";
    case netHTTPError:
        return "HTTPError";
    default:
        return "";
    }
}

void report(u32 kind, const char* format, ...) {
    char text[ErrorSource::MessageSize];
    va_list args;
    va_start(args, format);
    format_message(text, format, args);
    va_end(args);
    NetErrorHandlerRegistry::instance().dispatch(kind, text, nullptr);
}

} // namespace NetError

// --- NetErrorHandlerRegistry ---

void* NetErrorHandlerRegistry::operator new(size_t size) noexcept {
    return MemoryManager::default_allocator()->alloc(u32(size));
}

void NetErrorHandlerRegistry::operator delete(void* block) {
    MemoryManager::default_allocator()->free(block);
}

NetErrorHandlerRegistry::NetErrorHandlerRegistry()
    : ErrorHandlerList(&NetError::kind_name, "NetErrorHandlerRegistry", placeAtEnd) {}

NetErrorHandlerRegistry::~NetErrorHandlerRegistry() = default;

NetErrorHandlerRegistry& NetErrorHandlerRegistry::instance() {
    // The first caller on any thread creates it. Without memory there is no way to report at all.
    static NetErrorHandlerRegistry* const registry = [] {
        s_registry = new NetErrorHandlerRegistry;
        if (!s_registry) {
            Log::fatal("NetError", "cannot create the network error handler list\n");
            Error::terminate();
        }
        std::atexit(&NetErrorHandlerRegistry::destroy);
        return s_registry;
    }();
    return *registry;
}

void NetErrorHandlerRegistry::destroy() {
    delete s_registry;
    s_registry = nullptr;
}

// --- NetErrorSource ---

void NetErrorSource::error(u32 kind, const char* format, ...) {
    char text[MessageSize];
    va_list args;
    va_start(args, format);
    format_message(text, format, args);
    va_end(args);
    _ok = false;
    NetErrorHandlerRegistry::instance().dispatch(kind, text, &_ok);
}

void NetErrorSource::fatal_error(u32 kind, const char* format, ...) {
    char text[MessageSize];
    va_list args;
    va_start(args, format);
    format_message(text, format, args);
    va_end(args);
    _ok = false;
    NetErrorHandlerRegistry::instance().dispatch_or_exit(kind, text, &_ok);
}
