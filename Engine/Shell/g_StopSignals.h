// SIGINT and SIGTERM as requests for the orderly shutdown that closing the main window starts: the main
// loop ends, the modules and the application shut down in order and the log session closes. The
// handlers only record the request; the message pump takes it and closes the main window. Once a
// request is recorded, a further SIGINT ends the process at once, by the signal's default action; a
// further SIGTERM changes nothing.
//
// WinMain installs the handlers for its whole run and puts the previous ones back when it returns. A
// signal that the process was started with ignored (as a shell starts background jobs with SIGINT)
// stays ignored.
// Main thread only, apart from the handlers themselves.
#pragma once

namespace shell {

// Installs the handlers (remembering the previous ones) and forgets any earlier request.
void install_stop_signals();
// Puts the previous handlers back.
void restore_stop_signals();
// The signal of a request not taken yet, handed out once; 0 when there is none.
int take_stop_request();

} // namespace shell
