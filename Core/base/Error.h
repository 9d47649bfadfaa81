// Process-level error exits, error kinds and the reporting of errors by objects that wrap system
// resources.
//
// An ErrorSource reports a failure with an error kind (one bit of a u32 mask) and a message. The
// process-wide ErrorHandlerRegistry passes it to the handlers registered for that kind, in order;
// out of the box one LogErrorHandler takes every kind and writes the error to the log on a channel
// named after the kind. An ordinary error leaves the program running with the source's ok flag
// cleared unless a handler resolves it; a fatal error ends the process with exit code 13.
#pragma once

#include "Core/base/Types.h"
#include "Core/base/mt_Mutex.h"
#include "Core/ct/Array.h"

#include <cstdarg>

namespace Error {

// Ends the process at once with exit code 13 (after flushing the C streams).
[[noreturn]] void terminate();

// The exit code of a process ended by a fatal error.
constexpr int FatalExitCode = 13;

// The name of a single error kind, looked up by exact value: "SystemError" for SystemError; ""
// for 0x2 to 0x20, for combinations of several bits and for every other value.
const char* kind_name(u32 kind);

} // namespace Error

enum ErrorKind : u32 {
    UnknownError = 0x1,
    NotFoundError = 0x40,
    TimeoutError = 0x80,
    SystemError = 0x100,
    IOError = 0x200,
    FileError = 0x400,
    FileExistsError = 0x800,
    FileNotFoundError = 0x1000,
    PathNotFoundError = 0x2000,
    FileReadOnlyError = 0x4000,
    FileAccessDeniedError = 0x8000,
    CreateFileError = 0x10000,
    OpenFileError = 0x20000,
    WriteFileError = 0x40000,
    ReadFileError = 0x80000,
    NoThreadAvailableError = 0x100000,
    DataError = 0x200000,
    SyntaxError = 0x400000,
    DataFormatError = 0x800000,
};

// Base of every object that reports failures of the system resources it wraps.
class ErrorSource {
public:
    static constexpr u32 MessageSize = 2048;

    ErrorSource() = default;
    virtual ~ErrorSource() = default;

    // Formats the message (cut at 2047 characters), clears the ok flag and dispatches the error;
    // a handler that resolves it sets the flag again.
    virtual void error(u32 kind, const char* format, ...) TV_PRINTF_FORMAT(3, 4);
    // The same, then the fatal dispatch, which ends the process.
    [[noreturn]] virtual void fatal_error(u32 kind, const char* format, ...) TV_PRINTF_FORMAT(3, 4);

    // False after an error that no handler resolved.
    bool ok() const { return _ok; }

protected:
    bool _ok = true;
};

// Receives errors of the kinds it is registered for. Both operations answer with a Result; any
// value other than 0 and 2 counts as resultPass.
class ErrorHandler {
public:
    enum Result {
        resultResolved = 0, // the source is fine again; stop
        resultPass = 1,     // pass the error on to the next matching handler
        resultStop = 2,     // stop without recovering
    };

    virtual int handle(const char* kind_name, const char* text) = 0;
    virtual int handle_fatal(const char* kind_name, const char* text) = 0;
    virtual ~ErrorHandler() = default;
};

// The default handler: writes the error (or fatal error, which ends the process when the log
// session is open) with the kind name as channel and the text unchanged, then a line break;
// passes the error on.
class LogErrorHandler : public ErrorHandler {
public:
    int handle(const char* kind_name, const char* text) override;
    int handle_fatal(const char* kind_name, const char* text) override;
};

// A list of {kind mask, handler} entries that always holds a default entry {0xFFFFFFFF, its own
// LogErrorHandler}. Registration and dispatch may run on any thread; dispatches are serialised, and a
// handler may report further errors from inside its call. The general and the network error families
// each keep one, and differ only in their kind names and in where a new handler goes.
class ErrorHandlerList {
public:
    using KindName = const char* (*)(u32 kind);
    enum Placement {
        placeAheadOfDefault, // behind the handlers added before it, ahead of the default entry
        placeAtEnd,          // behind every entry, the default one included
    };

    ErrorHandlerList(const ErrorHandlerList&) = delete;
    ErrorHandlerList& operator=(const ErrorHandlerList&) = delete;

    // Offers the error, with the kind's name, to each entry whose mask shares a bit with kind, in
    // order, until one resolves it (sets *ok to true when ok is not null) or stops. An error no entry
    // matches is dropped without a trace.
    void dispatch_to_handlers(u32 kind, const char* text, bool* ok);
    // Offers the error to the first matching entry's handle_fatal (resolving sets *ok), then ends the
    // process with exit code 13 whatever the answer, also when no entry matches.
    [[noreturn]] void dispatch_fatal_to_handlers(u32 kind, const char* text, bool* ok);

    // Places a handler for the kinds of mask. The caller keeps ownership and must remove it before
    // destroying it. False, with a logged error, for a null handler or when no memory could be had.
    bool add_handler(u32 mask, ErrorHandler* handler);
    // Removes every entry of the handler; the default entry stays.
    void remove_handler(ErrorHandler* handler);

protected:
    // channel: where the list's own failures are logged.
    ErrorHandlerList(KindName kind_name, const char* channel, Placement placement);
    ~ErrorHandlerList() = default;

private:
    struct Entry {
        u32 key; // kind mask
        ErrorHandler* value;
    };

    Array<Entry> _entries; // on the default allocator
    LogErrorHandler _log_handler;
    Mutex _lock;
    KindName _kind_name;
    const char* _channel;
    Placement _placement;
};

// The process-wide list of the general error kinds. Created on first use by any thread, destroyed at
// process exit. Handlers added later go ahead of the default entry.
class ErrorHandlerRegistry : public ErrorHandlerList {
public:
    static ErrorHandlerRegistry& instance();

    virtual ~ErrorHandlerRegistry();

    virtual void dispatch(u32 kind, const char* text, bool* ok) { dispatch_to_handlers(kind, text, ok); }
    [[noreturn]] virtual void dispatch_or_exit(u32 kind, const char* text, bool* ok) {
        dispatch_fatal_to_handlers(kind, text, ok);
    }

    static void* operator new(size_t size);
    static void operator delete(void* block);

private:
    ErrorHandlerRegistry();

    static void destroy();
};
