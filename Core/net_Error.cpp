#include "Core/net_Error.h"

#include "Core/Debug.h"
#include "Core/Log.h"
#include "Core/MemoryManager.h"
#include "Core/StringUtil.h"

#include <cstdarg>
#include <cstdlib>

namespace {

class RegistryLock {
public:
    explicit RegistryLock(Mutex& mutex) : _mutex(mutex) { _mutex.lock(); }
    ~RegistryLock() { _mutex.unlock(); }
    RegistryLock(const RegistryLock&) = delete;
    RegistryLock& operator=(const RegistryLock&) = delete;

private:
    Mutex& _mutex;
};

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

NetErrorHandlerRegistry::NetErrorHandlerRegistry() {
    _entries.push_back({0xFFFFFFFFu, &_log_handler});
}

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

void NetErrorHandlerRegistry::dispatch(u32 kind, const char* text, bool* ok) {
    RegistryLock lock(_lock);
    const char* name = NetError::kind_name(kind);
    for (const Entry* i = _entries.begin(); i != _entries.end(); ++i) {
        if (!(i->key & kind) || !ASSERT(i->value))
            continue;
        const int result = i->value->handle(name, text);
        if (result == ErrorHandler::resultStop)
            return;
        if (result == ErrorHandler::resultResolved) {
            if (ok)
                *ok = true;
            return;
        }
    }
}

void NetErrorHandlerRegistry::dispatch_or_exit(u32 kind, const char* text, bool* ok) {
    _lock.lock();
    for (const Entry* i = _entries.begin(); i != _entries.end(); ++i) {
        if (!(i->key & kind))
            continue;
        if (ASSERT(i->value) &&
            i->value->handle_fatal(NetError::kind_name(kind), text) == ErrorHandler::resultResolved && ok)
            *ok = true;
        break;
    }
    Error::terminate();
}

bool NetErrorHandlerRegistry::add_handler(u32 mask, ErrorHandler* handler) {
    RegistryLock lock(_lock);
    if (!handler) {
        Log::error("NetErrorHandlerRegistry", "cannot add a null handler\n");
        return false;
    }
    if (_entries.push_back({mask, handler}) == Array<Entry>::npos) {
        Log::error("NetErrorHandlerRegistry", "cannot add handler: no memory\n");
        return false;
    }
    return true;
}

void NetErrorHandlerRegistry::remove_handler(ErrorHandler* handler) {
    RegistryLock lock(_lock);
    if (handler == &_log_handler)
        return;
    for (u32 i = _entries.count(); i-- > 0;)
        if (_entries[i].value == handler)
            _entries.erase(&_entries[i]);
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
