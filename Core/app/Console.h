// Console: the engine module behind the debug console window. A typed line runs as a script expression
// (run_script) or as an alias command (execute): the first word names an alias, whose script function is
// called with the further words as arguments ("p 1 2" runs "print( 1, 2 )" for the alias p of print).
// The console is a Module (name "Console") that is not registered with the core: it stays out of the
// update pass and is never initialised. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/base/Types.h"
#include "Core/ct/Array.h"

// What the console needs of the script environment: running a text on the main state. The script
// environment implements it; until it exists, a test can record what would run.
class ScriptRunner {
public:
    virtual ~ScriptRunner();
    // Compiles and runs the text under the chunk name; flag 1 reports errors as plain log text.
    virtual void exec_expression(const char* text, const char* chunk_name, u32 flags) = 0;
};

class Console : public Module {
public:
    static constexpr u32 KeySize = 64;       // alias keys are "group.name" or "name", cut to 63 characters
    static constexpr u32 CallTextSize = 128; // the call text of an alias, cut to 127 characters
    static constexpr u32 ScriptFlags = 1;    // errors as plain log text
    // The chunk name of the texts it runs; with ScriptFlags it tells the script environment that a text is the
    // console's own, which sees the console's libraries.
    static constexpr const char* ChunkName = "console";

    // The console module, created on first use. It is not registered with the core.
    static Console* Instance();

    Console();
    ~Console() override { do_uninitialize(); }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    const char* name() const override { return "Console"; }

    // The script environment that runs console texts (null: none, the texts are refused with the log
    // error of an uninitialised script environment).
    void set_script_runner(ScriptRunner* runner) { _runner = runner; }

    // Runs the text with the chunk name ChunkName; true.
    bool run_script(const char* text);
    // Runs an alias command. False without a message for an empty line or one the tokenizer refuses;
    // false with the warning "no command for alias \"%s\" found\n" when no alias has the first word as its
    // key (case matters); otherwise true.
    bool execute(const char* line);

    // Adds an alias: command is the script function to call, group may be null or empty.
    bool add_alias(const char* command, const char* alias_name, const char* group);
    u32 alias_count() const { return _aliases.count(); }

    // Frees every alias; true.
    bool do_uninitialize() override;

private:
    struct Alias {
        char* command;
        char* name;
        char* group;
    };
    void run(const char* text);

    ScriptRunner* _runner = nullptr;
    Array<Alias> _aliases{MemoryManager::tmp_allocator()};
};
