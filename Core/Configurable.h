// Configurable: the watch list of configuration objects that follow edits of their text configuration
// files. An object is registered with the file it was loaded from and its node inside that file; once per
// second of accumulated time, while the core's auto-reload switch is on, every registered file whose
// last-write time has moved forward is parsed again and the object reloads itself from its node. Log
// channel "Configurable". Main thread only. An object must leave the list (clear_watch_list) before it is
// destroyed.
#pragma once

#include "Core/FixedString.h"
#include "Core/Timespan.h"
#include "Core/Types.h"

class Serializable;

// What the watch list needs of the engine: the core's auto-reload switch, the package file system's
// last-write times, and loading an object from a node of a parsed file. The engine core provides it.
class ConfigurableHost {
public:
    virtual ~ConfigurableHost();
    virtual bool auto_reload() const = 0;
    // The file's last-write time as the package file system (falling back to the disk) gives it.
    virtual Date file_time(const char* file) = 0;
    // Opens the file, parses it with format detection and, when that succeeds, lets the object load itself
    // from the node at the path; closes the file. False when the file could not be opened or parsed (the
    // object is then unchanged).
    virtual bool load(Serializable* object, const char* file, const char* node_path) = 0;
};

class Configurable {
public:
    static constexpr f32 Period = 1.0f; // seconds between checks

    // The engine services the list works with (null: none; watching then only records the entry).
    static void set_host(ConfigurableHost* host);

    // Registers the object with the file and node (one entry per object and file, the file compared as a
    // path; a second call replaces the node path), stores the file's time and loads the object at once.
    static void watch(Serializable* object, const char* file, const char* node_path);
    // Counts dt (seconds) down and, when a period has passed while auto-reload is on, re-loads every
    // object whose file has a later last-write time than the one stored, logging "re-loaded \"%s\"\n"
    // (debug, the node path) when it parsed.
    static void check_reload(f32 dt);
    // Empties the list (its storage stays).
    static void clear_watch_list();

    static u32 watch_count();
    static f32 countdown();
};
