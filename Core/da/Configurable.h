// Configurable: the watch list of configuration objects that follow edits of their text configuration
// files. An object (its Serializable interface) is registered with the file it was loaded from and its node
// inside that file; once per second of accumulated time, while the core's auto-reload switch is on, every
// registered file whose last-write time has moved forward is parsed again and the object reloads itself
// from its node. Files are read through the package file system (falling back to the disk). Log channel
// "Configurable". Main thread only. An interface that is destroyed leaves the list by itself.
#pragma once

#include "Core/base/Types.h"

class Serializable;

class Configurable {
public:
    static constexpr f32 Period = 1.0f; // seconds between checks

    // Registers the object with the file and node (one entry per object and file, the file compared as a
    // path; a second call replaces the node path), stores the file's time and loads the object at once.
    static void watch(Serializable* object, const char* file, const char* node_path);
    // Counts dt (seconds) down and, when a period has passed while auto-reload is on, re-loads every
    // object whose file has a later last-write time than the one stored, logging "re-loaded \"%s\"\n"
    // (debug, the node path) when it parsed.
    static void check_reload(f32 dt);
    // Empties the list (its storage stays).
    static void clear_watch_list();
    // Removes every entry of the object.
    static void unwatch(const Serializable* object);

    static u32 watch_count();
    static f32 countdown();
};
