// World: the engine module "game3d_World" that runs the level logic: the world's events and variables, that is
// the event handlers and registries read from the world configuration, four listener slots, the event queue
// delivered as the last step of every frame (also while the TimeLine is frozen) and the native accessors of
// the world variables (the world store of SharedData under owner UID 1). Its constructor
// registers the script class "World" (g_World_script.cpp) once per process.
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

    // Reads the world configuration file: resets the handler table, the script index and the watch lists,
    // parses the file (false when it does not parse, the state staying cleared), logs
    // "processing config \"%s\"...\n", then reads "/game/var-list" (load_var_list), "/game/event-list" (each
    // "event" with a "name" registered in the world registry and stored with its optional "script" as the
    // handler; an unnamed one warns "ignoring unnamed event [%u]\n") and the "event-list" of "/game/actor"
    // (the actor registry emptied, then each named "event" registered). True.
    bool process_config(const char* path);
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

    EventListener* _listeners[MaxListeners] = {};
    HashTab<EventEntry> _event_handlers;
    HashTab<ScriptEntry> _script_index;
    Array<WatchedFile> _actor_desc_files;
    Array<WatchedFile> _effect_desc_files;
    StringPool _strings;
    DynArray<Event> _events;
    Array<FixedString<64>> _char_collision_props;
    f32 _reload_interval = 1.5f;
    f32 _reload_countdown = 0.0f;
};

} // namespace game3d
