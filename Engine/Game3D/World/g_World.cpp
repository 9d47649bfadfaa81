#include "Engine/Game3D/World/g_World.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_SharedData.h"

#include <cstring>

namespace game3d {

namespace {

constexpr const char* Channel = "game3d::World";

const char* attribute_text(const DataTree::Node* node, const char* name) {
    const DataTree::Attribute* a = node->find_attribute(name);
    return a && a->type() == DataTree::typeString ? a->get_string() : nullptr;
}

} // namespace

World* World::Instance() {
    static World* world = new World();
    return world;
}

World::World() {
    set_run_when_frozen(true);
    static bool registered = false;
    ScriptableBase::register_once(&type_info(), registered);
}

bool World::do_initialize(DataTree::Node*) {
    return true;
}

bool World::do_uninitialize() {
    return true;
}

void World::do_update(f32) {
    dispatch_queue();
}

// ---- configuration ----

void World::reset_config() {
    Array<u32> keys;
    for (const auto& e : _event_handlers)
        keys.push_back(e.key);
    for (u32 key : keys)
        _event_handlers.remove(key);
    keys.clear();
    for (const auto& e : _script_index)
        keys.push_back(e.key);
    for (u32 key : keys)
        _script_index.remove(key);
    _actor_desc_files.clear();
    _effect_desc_files.clear();
    _strings.clear();
}

bool World::process_config(const char* path) {
    reset_config();
    DataTree tree;
    DataParser parser;
    if (!path || !parser.parse_file(path, &tree))
        return false;
    Log::note(Channel, "processing config \"%s\"...\n", path);
    const DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
    const DataTree::Node* game = root ? root->find_child("game") : nullptr;
    if (!game)
        return true;
    if (const DataTree::Node* vars = game->find_child("var-list"))
        load_var_list(vars);
    if (const DataTree::Node* events = game->find_child("event-list"))
        read_event_list(events);
    if (const DataTree::Node* actor = game->find_child("actor"))
        if (const DataTree::Node* events = actor->find_child("event-list"))
            read_actor_event_list(events);
    return true;
}

void World::read_event_list(const DataTree::Node* node) {
    u32 index = 0;
    for (const DataTree::Node* child : node->children()) {
        if (std::strcmp(child->name(), "event") != 0)
            continue;
        const u32 at = index++;
        const char* name = attribute_text(child, "name");
        if (!name) {
            Log::warning(Channel, "ignoring unnamed event [%u]\n", at);
            continue;
        }
        EventRegistry::world().register_event(name);
        const char* script = attribute_text(child, "script");
        const EventEntry entry{_strings.add(name), script ? _strings.add(script) : nullptr};
        _event_handlers.insert(StringUtil::hash(name), entry);
    }
}

void World::read_actor_event_list(const DataTree::Node* node) {
    EventRegistry& registry = EventRegistry::actor();
    registry.clear();
    for (const DataTree::Node* child : node->children()) {
        if (std::strcmp(child->name(), "event") != 0)
            continue;
        if (const char* name = attribute_text(child, "name"))
            registry.register_event(name);
    }
}

void World::load_var_list(const DataTree::Node* node) {
    if (!node)
        return;
    SharedData& vars = SharedData::world();
    if (const DataTree::Node* numbers = node->find_child("number")) {
        u32 index = 0;
        for (const DataTree::Node* var : numbers->children()) {
            if (std::strcmp(var->name(), "var") != 0)
                continue;
            const u32 at = index++;
            const char* name = attribute_text(var, "name");
            if (!name) {
                Log::warning(Channel, "ignoring unnamed number variable [%u]\n", at);
                continue;
            }
            const DataTree::Attribute* value = var->find_attribute("value");
            const f32 v = value && (value->type() == DataTree::typeNumber || value->type() == DataTree::typeBinaryFloat)
                              ? value->get_number()
                              : 0.0f;
            vars.set_number_var(VarOwner, vars.register_number_var(name), v);
        }
    }
    if (const DataTree::Node* booleans = node->find_child("boolean")) {
        u32 index = 0;
        for (const DataTree::Node* var : booleans->children()) {
            if (std::strcmp(var->name(), "var") != 0)
                continue;
            const u32 at = index++;
            const char* name = attribute_text(var, "name");
            if (!name) {
                Log::warning(Channel, "ignoring unnamed boolean variable [%u]\n", at);
                continue;
            }
            const DataTree::Attribute* value = var->find_attribute("value");
            const bool v = value && value->type() == DataTree::typeBool ? value->get_bool() : false;
            vars.set_boolean_var(VarOwner, vars.register_boolean_var(name), v);
        }
    }
}

// ---- events ----

void World::add_listener(EventListener* listener) {
    if (!listener)
        return;
    for (EventListener* held : _listeners)
        if (held == listener)
            return;
    for (EventListener*& slot : _listeners)
        if (!slot) {
            slot = listener;
            return;
        }
}

void World::remove_listener(EventListener* listener) {
    for (EventListener*& slot : _listeners)
        if (slot == listener) {
            slot = nullptr;
            return;
        }
}

const char* World::event_handler(u32 id) const {
    const auto* e = _event_handlers.find(id);
    return e ? e->value.handler : nullptr;
}

void World::deliver(const Event& event) {
    if (const char* handler = event_handler(event.id)) {
        ScriptThread::create(handler, nullptr);
        return;
    }
    for (u32 i = 0; i < MaxListeners; ++i)
        if (EventListener* l = _listeners[i])
            l->on_event(event);
}

void World::dispatch_event(const Event& event) {
    deliver(event);
}

void World::fire_event(const char* event_name) {
    const u32 id = StringUtil::hash(event_name ? event_name : "");
    if (const char* handler = event_handler(id)) {
        ScriptThread::create(handler, nullptr);
        return;
    }
    for (u32 i = 0; i < MaxListeners; ++i)
        if (EventListener* l = _listeners[i]) {
            Event event;
            event.id = id;
            l->on_event(event);
        }
}

void World::post_event(const Event& event) {
    ASSERT(event.id != InvalidHash);
    _events.push_back(event);
}

void World::dispatch_queue() {
    // Only the events queued before the pass: what its receivers post waits for the next pass.
    const u32 count = _events.count();
    if (count == 0)
        return;
    for (u32 i = 0; i < count; ++i) {
        const Event event = _events[i];
        deliver(event);
    }
    _events.erase(_events.data(), count);
}

// ---- variables ----

f32 World::number_var(const char* name) {
    Instance();
    return SharedData::world().number_var(VarOwner, name);
}

bool World::boolean_var(const char* name) {
    Instance();
    return SharedData::world().boolean_var(VarOwner, name);
}

void World::set_boolean_var(const char* name, bool value) {
    Instance();
    SharedData::world().set_boolean_var(VarOwner, name, value);
}

} // namespace game3d
