// The program's entry point: opens the log session, starts up and shuts down.
#include "Core/Log.h"
#include "Core/LogOutputs.h"

namespace {

void open_log() {
    LogOutput::create(FileLogOutput::type_id_of());
    LogOutput::create(DebugLogOutput::type_id_of());
    Log::enable_output(FileLogOutput::type_id_of(), true);
    Log::enable_output(DebugLogOutput::type_id_of(), true);
    Log::open_session();
    Log::note("main", "starting up...\n");
}

} // namespace

int main(int, char**) {
    open_log();
    Log::note("main", "shutting down...\n");
    Log::flush();
    Log::close_session();
    return 0;
}
