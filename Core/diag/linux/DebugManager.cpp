// The crash handlers: fault signals, abort, pure virtual calls and std::terminate.
//
// A handler does only what is safe inside a signal handler: it records the fault and the frames of
// the failing thread, then hands the report to the reporting thread (started by initialize) and waits
// for it at most ReportTimeoutMs. Without a reporting thread (a forked child) it reports in place.
#include "Core/diag/DebugManager.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/diag/linux/DebugSymbols.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <pthread.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

namespace {

constexpr int HandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr u32 SignalCount = sizeof(HandledSignals) / sizeof(HandledSignals[0]);
constexpr size_t AltStackSize = 256 * 1024;
// A fault this close to the stack pointer is taken for a stack overflow.
constexpr uintptr_t StackOverflowReach = 64 * 1024;

enum RequestKind { requestException, requestRuntime };

// The one report in progress; the in-handler flag keeps a second one out.
struct Request {
    RequestKind kind;
    ExceptionRecord record;
    debugsym::Frame frames[DebugManager::MaxFrames];
    u32 count;
    char message[64];
    bool breakpoint;
};

bool s_initialized = false;
bool s_installed = false;
std::atomic<bool> s_in_handler{false};
struct sigaction s_previous[SignalCount];
std::terminate_handler s_previous_terminate = nullptr;
void* s_alt_stack = nullptr;
stack_t s_previous_alt_stack;
bool s_alt_stack_set = false;
uintptr_t s_main_stack_low = 0;

Request s_request;
sem_t s_request_ready;
sem_t s_report_done;
pthread_t s_reporter;
bool s_reporter_running = false;
pid_t s_reporter_pid = 0;
std::atomic<bool> s_reporter_quit{false};

void write_stderr(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(STDERR_FILENO, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

[[noreturn]] void crash_in_handler() {
    write_stderr("Crash in the exception handler. Oh crap...\n");
    _exit(DebugManager::CrashExitCode);
}

// Runs the exception callback on a frame list whose first entry is the fault address.
void report_fault(const ExceptionRecord& record, const debugsym::Frame* frames, u32 count) {
    uintptr_t addresses[DebugManager::MaxFrames];
    addresses[0] = record.address;
    u32 n = 1;
    for (u32 i = 1; i < count && n < DebugManager::MaxFrames; ++i)
        addresses[n++] = frames[i].pc;
    char description[DebugManager::DescriptionSize] = {};
    DebugManager::describe_exception(record, "unknown", record.address, description);
    const DebugManager::ExceptionCallback callback = DebugManager::exception_callback();
    if (s_initialized && callback)
        callback(DebugManager::exception_name(record.code), description, addresses, n, &record,
                 DebugManager::exception_user_data());
}

void report_now() {
    Request& r = s_request;
    if (r.kind == requestException) {
        report_fault(r.record, r.frames, r.count);
        return;
    }
    Log::error("app", "%s", r.message);
    debugsym::log_frames(r.frames, r.count);
    if (!r.breakpoint)
        return;
    // The breakpoint that follows reaches the fault report, as it does without a debugger.
    ExceptionRecord breakpoint;
    breakpoint.code = DebugManager::codeBreakpoint;
    breakpoint.address = r.count ? r.frames[0].pc : 0;
    report_fault(breakpoint, r.frames, r.count);
}

void* reporter_main(void*) {
    for (;;) {
        while (sem_wait(&s_request_ready) != 0 && errno == EINTR) {
        }
        if (s_reporter_quit.load())
            return nullptr;
        report_now();
        sem_post(&s_report_done);
    }
}

// Hands the request to the reporting thread and waits for it; a report that does not finish in time
// ends the process.
void run_report() {
    const bool handoff = s_reporter_running && s_reporter_pid == getpid() && !pthread_equal(pthread_self(), s_reporter);
    if (!handoff) {
        report_now();
        return;
    }
    sem_post(&s_request_ready);
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += DebugManager::ReportTimeoutMs / 1000;
    deadline.tv_nsec += long(DebugManager::ReportTimeoutMs % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (sem_clockwait(&s_report_done, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno == EINTR)
            continue;
        write_stderr("The crash report did not finish in time.\n");
        _exit(DebugManager::ReportTimeoutExitCode);
    }
}

// The exception code and parameters of a fault signal.
void fill_record(ExceptionRecord& record, int signal, const siginfo_t* info, const ucontext_t* context) {
    const uintptr_t pc = uintptr_t(context->uc_mcontext.gregs[REG_RIP]);
    const uintptr_t sp = uintptr_t(context->uc_mcontext.gregs[REG_RSP]);
    const uintptr_t touched = reinterpret_cast<uintptr_t>(info->si_addr);
    record = ExceptionRecord();
    record.address = pc;
    record.signal = signal;
    record.signal_code = info->si_code;
    switch (signal) {
    case SIGSEGV: {
        const bool near_sp = touched < sp + StackOverflowReach && touched + StackOverflowReach > sp;
        const bool below_main_stack =
            s_main_stack_low && touched < s_main_stack_low + 4096 && touched + (1u << 20) > s_main_stack_low;
        if (info->si_code > 0 && (near_sp || below_main_stack)) {
            record.code = DebugManager::codeStackOverflow;
            break;
        }
        // The page-fault error code: bit 1 a write, bit 4 an instruction fetch.
        const greg_t error = context->uc_mcontext.gregs[REG_ERR];
        record.code = DebugManager::codeAccessViolation;
        record.parameter_count = 2;
        record.parameters[0] = (error & 0x10) ? 8 : (error & 0x2) ? 1 : 0;
        record.parameters[1] = touched;
        break;
    }
    case SIGBUS:
        record.code =
            info->si_code == BUS_ADRALN ? DebugManager::codeDatatypeMisalignment : DebugManager::codeInPageError;
        record.parameter_count = 2;
        record.parameters[1] = touched;
        break;
    case SIGFPE:
        switch (info->si_code) {
        case FPE_INTDIV:
            record.code = DebugManager::codeIntDivideByZero;
            break;
        case FPE_INTOVF:
            record.code = 0xC0000095;
            break; // integer overflow: no name of its own
        case FPE_FLTDIV:
            record.code = DebugManager::codeFltDivideByZero;
            break;
        case FPE_FLTOVF:
            record.code = DebugManager::codeFltOverflow;
            break;
        case FPE_FLTUND:
            record.code = DebugManager::codeFltUnderflow;
            break;
        case FPE_FLTRES:
            record.code = DebugManager::codeFltInexactResult;
            break;
        case FPE_FLTSUB:
            record.code = DebugManager::codeArrayBoundsExceeded;
            break;
        default:
            record.code = DebugManager::codeFltInvalidOperation;
            break;
        }
        break;
    case SIGILL:
        record.code = (info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG)
                          ? DebugManager::codePrivInstruction
                          : DebugManager::codeIllegalInstruction;
        break;
    default:
        break;
    }
}

u32 signal_index(int signal) {
    for (u32 i = 0; i < SignalCount; ++i)
        if (HandledSignals[i] == signal)
            return i;
    return 0;
}

// What the process did with the signal before: a handler runs, otherwise the default action ends it.
void pass_on(int signal, siginfo_t* info, void* context) {
    const struct sigaction& previous = s_previous[signal_index(signal)];
    if ((previous.sa_flags & SA_SIGINFO) && previous.sa_sigaction) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        previous.sa_handler(signal);
        return;
    }
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // A fault comes back when the handler returns; a signal that was sent must be sent again.
    if (info->si_code <= 0)
        raise(signal);
}

void format_abort_message(char* out, size_t size, int signal) {
    // Written by hand: this runs inside the signal handler.
    char digits[16];
    int n = 0;
    unsigned value = unsigned(signal);
    do {
        digits[n++] = char('0' + value % 10);
        value /= 10;
    } while (value && n < 15);
    const char head[] = "abort( ";
    const char tail[] = " ) called\n";
    size_t at = 0;
    for (const char* c = head; *c && at + 1 < size; ++c)
        out[at++] = *c;
    while (n > 0 && at + 1 < size)
        out[at++] = digits[--n];
    for (const char* c = tail; *c && at + 1 < size; ++c)
        out[at++] = *c;
    out[at] = 0;
}

void on_signal(int signal, siginfo_t* info, void* context) {
    if (s_in_handler.exchange(true))
        crash_in_handler();
    const ucontext_t* uc = static_cast<const ucontext_t*>(context);
    const uintptr_t pc = uintptr_t(uc->uc_mcontext.gregs[REG_RIP]);
    Request& r = s_request;
    r.count = debugsym::walk_interrupted(pc, r.frames, DebugManager::MaxFrames);
    if (signal == SIGABRT) {
        r.kind = requestRuntime;
        r.breakpoint = !Debug::is_debugger_attached();
        format_abort_message(r.message, sizeof(r.message), signal);
        run_report();
        if (!r.breakpoint)
            raise(SIGTRAP);
        _exit(DebugManager::CrashExitCode);
    }
    r.kind = requestException;
    fill_record(r.record, signal, info, uc);
    run_report();
    s_in_handler.store(false);
    if (DebugManager::force_terminate())
        _exit(DebugManager::CrashExitCode);
    pass_on(signal, info, context);
}

// The C runtime's failures: the message, the call stack with locals, the breakpoint, exit code 13.
[[noreturn]] __attribute__((noinline)) void runtime_failure(const char* message) {
    if (s_in_handler.exchange(true))
        crash_in_handler();
    Request& r = s_request;
    r.kind = requestRuntime;
    std::snprintf(r.message, sizeof(r.message), "%s", message);
    // Leaves out this function and the handler that called it.
    r.count = debugsym::walk(r.frames, DebugManager::MaxFrames, 2);
    r.breakpoint = !Debug::is_debugger_attached();
    run_report();
    if (!r.breakpoint)
        raise(SIGTRAP);
    _exit(DebugManager::CrashExitCode);
}

void on_terminate_handler() {
    DebugManager::on_terminate();
}

void set_alt_stack() {
    s_alt_stack = mmap(nullptr, AltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (s_alt_stack == MAP_FAILED) {
        s_alt_stack = nullptr;
        return;
    }
    stack_t stack = {};
    stack.ss_sp = s_alt_stack;
    stack.ss_size = AltStackSize;
    s_alt_stack_set = sigaltstack(&stack, &s_previous_alt_stack) == 0;
}

void remove_alt_stack() {
    if (s_alt_stack_set) {
        if (s_previous_alt_stack.ss_flags & SS_DISABLE) {
            stack_t none = {};
            none.ss_flags = SS_DISABLE;
            sigaltstack(&none, nullptr);
        } else {
            sigaltstack(&s_previous_alt_stack, nullptr);
        }
    }
    if (s_alt_stack)
        munmap(s_alt_stack, AltStackSize);
    s_alt_stack = nullptr;
    s_alt_stack_set = false;
}

void note_main_stack() {
    pthread_attr_t attributes;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0)
        return;
    void* low = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attributes, &low, &size) == 0)
        s_main_stack_low = reinterpret_cast<uintptr_t>(low);
    pthread_attr_destroy(&attributes);
}

void install_handlers() {
    if (s_installed)
        return;
    set_alt_stack();
    note_main_stack();
    for (u32 i = 0; i < SignalCount; ++i) {
        struct sigaction action = {};
        action.sa_sigaction = &on_signal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(HandledSignals[i], &action, &s_previous[i]);
    }
    s_previous_terminate = std::set_terminate(&on_terminate_handler);
    s_installed = true;
}

void remove_handlers() {
    if (!s_installed)
        return;
    for (u32 i = 0; i < SignalCount; ++i)
        sigaction(HandledSignals[i], &s_previous[i], nullptr);
    std::set_terminate(s_previous_terminate);
    remove_alt_stack();
    s_installed = false;
}

bool start_reporter() {
    if (sem_init(&s_request_ready, 0, 0) != 0)
        return false;
    if (sem_init(&s_report_done, 0, 0) != 0) {
        sem_destroy(&s_request_ready);
        return false;
    }
    s_reporter_quit.store(false);
    if (pthread_create(&s_reporter, nullptr, &reporter_main, nullptr) != 0) {
        sem_destroy(&s_report_done);
        sem_destroy(&s_request_ready);
        return false;
    }
    s_reporter_pid = getpid();
    s_reporter_running = true;
    return true;
}

void stop_reporter() {
    if (!s_reporter_running)
        return;
    s_reporter_running = false;
    s_reporter_quit.store(true);
    sem_post(&s_request_ready);
    pthread_join(s_reporter, nullptr);
    sem_destroy(&s_report_done);
    sem_destroy(&s_request_ready);
}

} // namespace

bool DebugManager::initialize() {
    if (s_initialized)
        return true;
    install_handlers();
    // The unwinder is loaded and warmed here, not inside a handler.
    debugsym::Frame warm[4];
    debugsym::walk(warm, 4, 0);
    if (!debugsym::open()) {
        Log::warning("DebugManager", "failed to initialize\n");
        return true;
    }
    if (!start_reporter())
        Log::warning("DebugManager", "no reporting thread: crash reports run on the failing thread\n");
    set_assertion_callback(&DebugManager::assertion_dialog, nullptr);
    set_exception_callback(&DebugManager::report_exception, nullptr);
    s_initialized = true;
    Log::note("DebugManager", "initialized, using libdw %s\n", debugsym::library_version());
    return true;
}

void DebugManager::uninitialize() {
    if (!s_initialized)
        return;
    remove_handlers();
    stop_reporter();
    if (assertion_callback() == &DebugManager::assertion_dialog)
        set_assertion_callback(nullptr, nullptr);
    debugsym::close();
    s_initialized = false;
    Log::note("DebugManager", "uninitialized\n");
}

bool DebugManager::is_initialized() {
    return s_initialized;
}

void DebugManager::on_pure_call() {
    runtime_failure("pure-function call\n");
}

void DebugManager::on_terminate() {
    runtime_failure("terminate called\n");
}

// The language runtime's pure-call hook: reported while the handlers are installed.
extern "C" void __cxa_pure_virtual() {
    if (s_installed)
        DebugManager::on_pure_call();
    write_stderr("pure virtual method called\n");
    std::terminate();
}
