#include "Engine/Shell/g_StopSignals.h"

#include <csignal>

namespace {

constexpr int StopSignals[] = {SIGINT, SIGTERM};

// The first signal that asked for shutdown (0 before), and whether the request is still to be taken.
volatile sig_atomic_t g_requested = 0;
volatile sig_atomic_t g_pending = 0;
struct sigaction g_previous[2];
bool g_installed = false;

// Runs inside the signal handler: only async-signal-safe calls.
void on_stop_signal(int signal) {
    if (g_requested != 0) {
        if (signal == SIGINT) {
            // Delivered when the handler returns, with the default action: the process ends.
            std::signal(SIGINT, SIG_DFL);
            std::raise(SIGINT);
        }
        return;
    }
    g_requested = signal;
    g_pending = 1;
}

} // namespace

namespace shell {

void install_stop_signals() {
    g_requested = 0;
    g_pending = 0;
    struct sigaction action {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    for (int s : StopSignals)
        sigaddset(&action.sa_mask, s);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 2; ++i) {
        sigaction(StopSignals[i], nullptr, &g_previous[i]);
        // A signal ignored by whoever started the process (a background job's SIGINT) stays ignored.
        if (!(g_previous[i].sa_flags & SA_SIGINFO) && g_previous[i].sa_handler == SIG_IGN)
            continue;
        sigaction(StopSignals[i], &action, nullptr);
    }
    g_installed = true;
}

void restore_stop_signals() {
    if (!g_installed)
        return;
    for (int i = 0; i < 2; ++i)
        sigaction(StopSignals[i], &g_previous[i], nullptr);
    g_installed = false;
}

int take_stop_request() {
    if (!g_pending)
        return 0;
    g_pending = 0;
    return g_requested;
}

} // namespace shell
