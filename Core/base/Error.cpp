#include "Core/base/Error.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"

#include <cstdio>
#include <cstdlib>
#include <new>
#include <unistd.h>

namespace Error {

void terminate() {
    std::fflush(nullptr);
    _exit(FatalExitCode);
}

const char* kind_name(u32 kind) {
    switch (kind) {
    case UnknownError:
        return "UnknownError";
    case NotFoundError:
        return "NotFoundError";
    case TimeoutError:
        return "TimeoutError";
    case SystemError:
        return "SystemError";
    case IOError:
        return "IOError";
    case FileError:
        return "FileError";
    case FileExistsError:
        return "FileExistsError";
    case FileNotFoundError:
        return "FileNotFoundError";
    case PathNotFoundError:
        return "PathNotFoundError";
    case FileReadOnlyError:
        return "FileReadOnlyError";
    case FileAccessDeniedError:
        return "FileAccessDeniedError";
    case CreateFileError:
        return "CreateFileError";
    case OpenFileError:
        return "OpenFileError";
    case WriteFileError:
        return "WriteFileError";
    case ReadFileError:
        return "ReadFileError";
    case NoThreadAvailableError:
        return "NoThreadAvailableError";
    case DataError:
        return "DataError";
    case SyntaxError:
        return "SyntaxError";
    case DataFormatError:
        return "DataFormatError";
    default:
        return "";
    }
}

} // namespace Error

// --- ErrorSource ---

void ErrorSource::error(u32 kind, const char* format, ...) {
    char text[MessageSize];
    va_list args;
    va_start(args, format);
    if (StringUtil::vformat(text, MessageSize, format, args) < 0)
        text[0] = 0;
    va_end(args);
    _ok = false;
    ErrorHandlerRegistry::instance().dispatch(kind, text, &_ok);
}

void ErrorSource::fatal_error(u32 kind, const char* format, ...) {
    char text[MessageSize];
    va_list args;
    va_start(args, format);
    if (StringUtil::vformat(text, MessageSize, format, args) < 0)
        text[0] = 0;
    va_end(args);
    _ok = false;
    ErrorHandlerRegistry::instance().dispatch_or_exit(kind, text, &_ok);
    Error::terminate(); // not reached: an override of the dispatch must not return either
}

// --- LogErrorHandler ---

int LogErrorHandler::handle(const char* kind_name, const char* text) {
    Log::error(kind_name, "%s", text);
    Log::print("\n");
    return resultPass;
}

int LogErrorHandler::handle_fatal(const char* kind_name, const char* text) {
    Log::fatal(kind_name, "%s", text);
    Log::print("\n");
    return resultPass;
}

// --- ErrorHandlerRegistry ---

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

ErrorHandlerRegistry* s_registry = nullptr;

} // namespace

void* ErrorHandlerRegistry::operator new(size_t size) {
    return MemoryManager::default_allocator()->alloc(u32(size));
}

void ErrorHandlerRegistry::operator delete(void* block) {
    MemoryManager::default_allocator()->free(block);
}

ErrorHandlerRegistry::ErrorHandlerRegistry()
    : ErrorHandlerList(&Error::kind_name, "ErrorHandlerRegistry", placeAheadOfDefault) {}

ErrorHandlerRegistry::~ErrorHandlerRegistry() = default;

ErrorHandlerRegistry& ErrorHandlerRegistry::instance() {
    // The first caller on any thread creates it; concurrent first callers wait for that creation.
    static ErrorHandlerRegistry* const registry = [] {
        s_registry = new ErrorHandlerRegistry;
        std::atexit(&ErrorHandlerRegistry::destroy);
        return s_registry;
    }();
    return *registry;
}

void ErrorHandlerRegistry::destroy() {
    delete s_registry;
    s_registry = nullptr;
}

// --- ErrorHandlerList ---

ErrorHandlerList::ErrorHandlerList(KindName kind_name, const char* channel, Placement placement)
    : _kind_name(kind_name), _channel(channel), _placement(placement) {
    LogErrorHandler* handler = &_log_handler;
    if (ASSERT(handler))
        _entries.push_back({0xFFFFFFFFu, handler});
}

void ErrorHandlerList::dispatch_to_handlers(u32 kind, const char* text, bool* ok) {
    RegistryLock lock(_lock);
    const char* name = _kind_name(kind);
    for (const Entry* i = _entries.begin(); i != _entries.end(); ++i) {
        if (!(i->key & kind))
            continue;
        if (!ASSERT(i->value))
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

void ErrorHandlerList::dispatch_fatal_to_handlers(u32 kind, const char* text, bool* ok) {
    _lock.lock();
    for (const Entry* i = _entries.begin(); i != _entries.end(); ++i) {
        if (!(i->key & kind))
            continue;
        if (ASSERT(i->value) && i->value->handle_fatal(_kind_name(kind), text) == ErrorHandler::resultResolved && ok)
            *ok = true;
        break;
    }
    Error::terminate();
}

bool ErrorHandlerList::add_handler(u32 mask, ErrorHandler* handler) {
    RegistryLock lock(_lock);
    if (!handler) {
        Log::error(_channel, "cannot add a null handler\n");
        return false;
    }
    const Entry entry = {mask, handler};
    // With placeAheadOfDefault the default entry stays the last one.
    const u32 at = _placement == placeAtEnd ? _entries.count() : (_entries.count() ? _entries.count() - 1 : 0);
    if (_entries.insert_raw(at, 1, &entry) == Array<Entry>::npos) {
        Log::error(_channel, "cannot add handler: no memory\n");
        return false;
    }
    return true;
}

void ErrorHandlerList::remove_handler(ErrorHandler* handler) {
    RegistryLock lock(_lock);
    if (handler == &_log_handler)
        return;
    for (u32 i = _entries.count(); i-- > 0;)
        if (_entries[i].value == handler)
            _entries.erase(&_entries[i]);
}
