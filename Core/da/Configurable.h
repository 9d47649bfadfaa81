// Configurable: the watch list of configuration objects that follow edits of their text configuration
// files. An object (its Serializable interface) is registered with the file it was loaded from and its node
// inside that file; once per second of accumulated time, while the core's auto-reload switch is on, every
// registered file whose last-write time has moved forward is parsed again and the object reloads itself
// from its node. Files are read through the package file system (falling back to the disk). Log channel
// "Configurable". Main thread only. An interface that is destroyed leaves the list by itself.
//
// Besides a Serializable, an object may be watched through this class's own interface: it is handed the
// re-read node (null when the file lacks it) through load_config, on the same period and with the same log
// line.
#pragma once

#include "Core/base/Types.h"
#include "Core/da/da_Tree.h"

class Serializable;

class Configurable {
public:
    static constexpr f32 Period = 1.0f; // seconds between checks

    // Leaves the watch list.
    virtual ~Configurable();
    // Loads the object's configuration from the node; false when it could not.
    virtual bool load_config(const DataTree::Node* node) = 0;

    // Registers the object with the file and node (one entry per object and file, the file compared as a
    // path; a second call replaces the node path), stores the file's time and loads the object at once.
    static void watch(Serializable* object, const char* file, const char* node_path);
    // The same for an object of this interface; a file that parses counts as loaded whatever load_config
    // answers.
    static void watch(Configurable* object, const char* file, const char* node_path);
    // Counts dt (seconds) down and, when a period has passed while auto-reload is on, re-loads every
    // object whose file has a later last-write time than the one stored, logging "re-loaded \"%s\"\n"
    // (debug, the node path) when it parsed.
    static void check_reload(f32 dt);
    // Empties the list (its storage stays).
    static void clear_watch_list();
    // Removes every entry of the object.
    static void unwatch(const Serializable* object);
    static void unwatch(const Configurable* object);

    static u32 watch_count();
    static f32 countdown();
};
