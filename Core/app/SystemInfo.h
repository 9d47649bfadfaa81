// What the system says about itself, for the log and for bug reports.
//
// SystemInfo::collect describes the machine in a SystemDescription: the operating system's name (the
// distribution's PRETTY_NAME of os-release here), details (the kernel's name and release), the processor's
// name and its SIMD features from CPUID. Core::initialize logs it at start-up.
//
// The SystemInfo table is built once, on the first call of any of its accessors: the operating-system
// name ("Unknown OS" when none is known), the executable's path, the build's code version ("TITLEID.0"
// until the game sets one), anonymous identifiers of the computer and the user ("pc-%x" and "usr-%x"
// with StringUtil::hash of the host name, cut to 15 characters, and of the user's login name; the names
// themselves leave the process only as these hashes) and the command line. Only set_code_version locks;
// the accessors read without the lock.
#pragma once

#include "Core/base/Types.h"

struct SystemDescription {
    char os_name[128];
    char details[128];
    char cpu_name[64];
    // "%s %s %s %s" of "MMX", "SSE", "SSE2" and "SSE3", each empty when absent.
    char cpu_features[64];

    SystemDescription();
};

class SystemInfo {
public:
    static constexpr u32 MaxOsName = 123;
    static constexpr u32 MaxCodeVersion = 26;

    // Fills every text, cut to fit and terminated; what cannot be learned stays "".
    static void collect(SystemDescription& out);

    static const char* os_name();
    // "" when the path cannot be read.
    static const char* exe_path();
    static const char* code_version();
    // Whether the code version differs from "TITLEID.0".
    static bool code_version_set();
    static const char* computer_id();
    static const char* user_id();
    // The program's arguments joined by blanks (those holding a blank in double quotes); "" when unknown.
    static const char* command_line();

    // Formats "%s.%d" into the code version, cut to 26 characters. A null tag is refused (asserted).
    static void set_code_version(const char* tag, int number);
};
