// The network family of error reporting: its own error kinds and names and its own process-wide
// handler list, separate from the engine's general one (Core/base/Error.h). Addresses and sockets
// report their failures here; nothing is thrown.
//
// With only the default handler in place, every network error becomes one error-level log line
// on a channel named after its kind, and the reporting call returns its failure value.
#pragma once

#include "Core/base/Error.h"
#include "Core/base/Types.h"

// Network error kinds (one bit each).
enum NetErrorKind : u32 {
    netError = 0x1,
    netTimeoutError = 0x2,
    netInvalidAddressError = 0x4,
    netServiceNotFoundError = 0x8,
    netConnectionAbortedError = 0x10,
    netConnectionResetError = 0x20,
    netConnectionRefusedError = 0x40,
    netDNSError = 0x80,
    netHostNotFoundError = 0x100,
    netNoAddressFoundError = 0x200,
    netInterfaceNotFoundError = 0x400,
    netFTPError = 0x800,
    netHTTPError = 0x1000,
};

namespace NetError {

// The name of a single network kind by exact value ("NetError", "NetTimeoutError", ...); "" for
// every other value.
const char* kind_name(u32 kind);

// For code without an error source: formats the message (cut at 2047 characters) and dispatches
// it to the network handler list.
void report(u32 kind, const char* format, ...) TV_PRINTF_FORMAT(2, 3);

} // namespace NetError

// The process-wide list of {kind mask, handler} entries for network errors. Created on the first
// network error report (or the first call of instance), destroyed at process exit. At creation it
// holds one entry, {0xFFFFFFFF, its own LogErrorHandler}; handlers added later come behind it, in
// the order they were added. Registration and dispatch may run on any thread; dispatches are
// serialised and a handler may report further errors from inside its call.
class NetErrorHandlerRegistry : public ErrorHandlerList {
public:
    static NetErrorHandlerRegistry& instance();

    ~NetErrorHandlerRegistry();

    // Offers the error to every entry whose mask shares a bit with kind, in registration order,
    // with the kind's network name. An answer of resultResolved sets *ok (when given) to true and
    // ends the dispatch; resultStop ends it; any other answer passes the error on.
    void dispatch(u32 kind, const char* text, bool* ok) { dispatch_to_handlers(kind, text, ok); }
    // Offers the error to the first matching entry's handle_fatal (resultResolved sets *ok), then
    // ends the process with exit code 13 whatever the answer, also when no entry matches.
    [[noreturn]] void dispatch_or_exit(u32 kind, const char* text, bool* ok) {
        dispatch_fatal_to_handlers(kind, text, ok);
    }

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block);

private:
    NetErrorHandlerRegistry();

    static void destroy();
};

// Base of every network object that reports failures: addresses, sockets and their
// implementations. Reports go to the network handler list with the network kind names.
class NetErrorSource : public ErrorSource {
public:
    NetErrorSource() = default;
    // The error state belongs to its object: a copy starts without errors, and assignment keeps
    // the target's own state.
    NetErrorSource(const NetErrorSource&) : ErrorSource() {}
    NetErrorSource& operator=(const NetErrorSource&) { return *this; }

    // Formats the message (cut at 2047 characters), clears the ok flag and dispatches it; a
    // handler that resolves it sets the flag again.
    void error(u32 kind, const char* format, ...) override TV_PRINTF_FORMAT(3, 4);
    // The same formatting, then the fatal dispatch, which ends the process with exit code 13.
    [[noreturn]] void fatal_error(u32 kind, const char* format, ...) override TV_PRINTF_FORMAT(3, 4);
};
