// World: the engine module "game3d_World" that runs the level logic: the world's events and variables, that is
// the event handlers and registries read from the world configuration, four listener slots, the event queue
// delivered as the last step of every frame (also while the TimeLine is frozen) and the native accessors of
// the world variables (the world store of SharedData under owner UID 1). Its constructor
// registers the script class "World" (g_World_script.cpp) once per process and makes the pools of the script
// classes "Timer" and "RandomSequence".
//
// Starting, it registers the record classes of g_RecordClasses.h, loads its built-in package "Game3DScript"
// (unless a package of that name is loaded) and runs the base scripts "game3d'Script", "game3d'Task",
// "game3d'Event" and "game3d'ScriptedBehaviour" in that order (a missing one is skipped; each found one is
// logged "executing %s..." and its result printed "OK" or "FAILED"),
// then starts the actor-kind modules in InitOrder. Stopping, it kills every actor, runs one pass of list
// maintenance, stops the modules in ShutdownOrder and unloads "Game3DScript". The actor kinds reach the world
// through hooks(): their module hooks, the passes of the world step and the readers of the configuration's
// actor and effect sections; an entry left null is skipped.
//
// The world step, while the TimeLine is not frozen: character contacts, projectiles, actor-list maintenance,
// spawners (dt in milliseconds), idling finished effects, the representation animations' reload check (dt in
// seconds) and, while Core's auto-reload is on, every 1.5 s the reload of the actor and effect descriptor files
// whose last-write time is later than the one read with them. Then, always, the event queue is delivered.
//
// Delivering an event: when the world configuration names a handler script function for its id, a script
// thread is started on that global function (the event's props do not reach it) and no listener is called;
// otherwise every listener slot, 0 to 3, gets on_event. Posted events are delivered by the next queue pass
// in posting order, each exactly once; an event posted while the pass delivers waits for the next frame's
// pass. Main thread only.
#pragma once

#include "Core/app/Updatable.h"
#include "Core/ct/Array.h"
#include "Core/ct/DynArray.h"
#include "Core/ct/HashTab.h"
#include "Core/base/Timespan.h"
#include "Core/script/script_ScriptableBase.h"
#include "Core/str/FixedString.h"
#include "Core/str/StringPool.h"
#include "Engine/Game3D/World/g_PropSet.h"

namespace game3d {

class World : public Module {
public:
    // The modules of the actor kinds, in the order of their rows in Hooks::kinds.
    enum Kind : u32 {
        kindVisualRepEnums,
        kindPhysRepEnums,
        kindActor,
        kindPawn,
        kindCharacter,
        kindDecoration,
        kindProjectile,
        kindMissile,
        kindItem,
        kindAreaDamage,
        kindWeapon,
        kindSpawnPoint,
        kindTrigger,
        kindEffect,
        KindCount
    };
    struct KindModule {
        const char* name;
        void (*initialize)();
        void (*uninitialize)();
    };
    // What the actor kinds give the world; null entries are skipped.
    struct Hooks {
        KindModule kinds[KindCount];
        // Start-up, before the base scripts: the visual representation's script shadow class.
        void (*create_visual_rep_shadow)();
        // Shutdown, before the modules stop.
        void (*kill_all_actors)();
        // The world step.
        void (*character_contacts)();
        void (*projectiles)();
        void (*actor_list_maintenance)();
        void (*spawners)(f32 dt_ms);
        void (*idle_finished_effects)();
        void (*animation_reload_check)(f32 dt_seconds);
        // The actor section: action tracing, the shadow settings (each null when the attribute is absent),
        // the tag list, and loading and reloading a descriptor file.
        void (*trace_character_actions)(bool on);
        void (*actor_shadow)(const char* sptree_name, const char* clipmesh_tags, const f32* geometry_offset);
        void (*actor_tag_list)(const DataTree::Node* node);
        void (*load_actor_desc)(const char* path);
        void (*reload_actor_desc)(const char* path);
        // The effect section: descriptor files and the root of the interaction configuration.
        void (*load_effect_desc)(const char* path);
        void (*reload_effect_desc)(const char* path);
        void (*load_effect_interactions)(const DataTree::Node* root);
    };
    static constexpr u32 InitCount = 14;
    static constexpr u32 ShutdownCount = 12;
    static const Kind InitOrder[InitCount];
    static const Kind ShutdownOrder[ShutdownCount];
    static constexpr const char* BaseScripts[4] = {"game3d'Script", "game3d'Task", "game3d'Event",
                                                   "game3d'ScriptedBehaviour"};
    static constexpr const char* PackageName = "Game3DScript";

    static constexpr u32 MaxListeners = 4;
    // The owner UID of the world variables.
    static constexpr u32 VarOwner = 1;

    // Created on the first call.
    static World* Instance();

    World();
    ~World() override = default;
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const char* name() const override { return "game3d_World"; }

    // The hooks of the process; the actor kinds fill in theirs.
    static Hooks& hooks();

    // Reads the world configuration file: resets the handler table, the script index and the watch lists,
    // parses the file (false when it does not parse, the state staying cleared), logs
    // "processing config \"%s\"...\n", then reads, each when present: "/game/var-list" (load_var_list);
    // "/game/event-list" (each "event" with a "name" registered in the world registry and stored with its
    // optional "script" as the handler; an unnamed one warns "ignoring unnamed event [%u]\n"); "/game/script-list"
    // (register_script_functions for every file each "script" "url" lists); "/game/actor" (action tracing,
    // "shadow", "tag-list", "event-list" emptying and refilling the actor registry, the character collision props
    // of "character_collision_prop_list", then the descriptor files each "class" "prototype_url" lists, relative
    // ones joined to the file's directory); "/game/effect" (the descriptor files of each "class", the url taken as
    // it is, and "interaction_config"); "/game/autorun" (each file a "script" "url" lists loaded as a script
    // module). The watch lists keep the descriptor files of every "class" entry, in order. True.
    bool process_config(const char* path);
    // Scans the file (package file system) line by line, at most 1023 characters each, for a function
    // definition: "name = function" first, else "function name" (case-insensitive; a dotted name gives its first
    // part); each name found goes into the script index with the file and logs "script \"%s\" registered\n".
    void register_script_functions(const char* file_name);
    // The descriptor files the developer reload watches.
    u32 actor_desc_file_count() const { return _actor_desc_files.count(); }
    u32 effect_desc_file_count() const { return _effect_desc_files.count(); }
    const char* actor_desc_file(u32 i) const;
    const char* effect_desc_file(u32 i) const;
    // The "number" vars, then the "boolean" vars of the list as world variables ("name", "value"; a missing
    // value gives 0 or false, a missing name the warning "ignoring unnamed number variable [%u]\n" or
    // "ignoring unnamed boolean variable [%u]\n"). Null does nothing.
    void load_var_list(const DataTree::Node* node);

    // Takes the first free slot; a listener already held, or a fifth one, changes nothing.
    void add_listener(EventListener* listener);
    // Clears the first slot holding the listener.
    void remove_listener(EventListener* listener);
    EventListener* listener(u32 slot) const { return slot < MaxListeners ? _listeners[slot] : nullptr; }

    // Delivers at once.
    void dispatch_event(const Event& event);
    // Delivers at once an event of that name without props.
    void fire_event(const char* event_name);
    // Queues a copy; an id of InvalidHash fails the assertion "event.id != InvalidHash" and is queued anyway.
    void post_event(const Event& event);
    u32 queued_events() const { return _events.count(); }
    // The handler function configured for the id, or null (also for an event configured without one).
    const char* event_handler(u32 id) const;
    bool has_event_entry(u32 id) const { return _event_handlers.find(id) != nullptr; }

    // The world variables; each creates the world first.
    static f32 number_var(const char* name);
    static bool boolean_var(const char* name);
    static void set_boolean_var(const char* name, bool value);

    // The script class "World".
    static const ScriptableBase::TypeInfo& type_info();

protected:
    bool do_initialize(DataTree::Node* node) override;
    bool do_uninitialize() override;
    void do_update(f32 dt) override;

private:
    struct EventEntry {
        const char* name;
        const char* handler; // null: the listeners receive the event
    };
    struct ScriptEntry {
        const char* file;
        const char* function;
    };
    struct WatchedFile {
        FixedString<256> path;
        Date last_write{0, 0};
    };

    void deliver(const Event& event);
    void dispatch_queue();
    void reset_config();
    void read_event_list(const DataTree::Node* node);
    void read_actor_event_list(const DataTree::Node* node);
    void read_script_list(const DataTree::Node* node);
    void read_actor_section(const DataTree::Node* node, const char* dir);
    void read_effect_section(const DataTree::Node* node, const char* dir);
    void read_autorun(const DataTree::Node* node);
    void read_char_collision_props(const DataTree::Node* node);
    // Appends the files the url lists to the watch list, loading each.
    void watch_descriptors(const char* url, Array<WatchedFile>& list, void (*load)(const char*));
    void reload_changed(Array<WatchedFile>& list, void (*reload)(const char*));
    void run_base_scripts();

    EventListener* _listeners[MaxListeners] = {};
    HashTab<EventEntry> _event_handlers;
    HashTab<ScriptEntry> _script_index;
    Array<WatchedFile> _actor_desc_files;
    Array<WatchedFile> _effect_desc_files;
    StringPool _strings;
    static constexpr u32 QueuedEventsReserved = 64;
    DynArray<Event> _events;
    Array<FixedString<64>> _char_collision_props;
    f32 _reload_interval = 1.5f;
    f32 _reload_countdown = 0.0f;
};

} // namespace game3d
