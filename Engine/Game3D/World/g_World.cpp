#include "Engine/Game3D/World/g_World.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Handle.h"
#include "Core/da/da_Parser.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_Stream.h"
#include "Core/rc/rc_ResourceCache.h"
#include "Core/script/script_LuaScript.h"
#include "Core/script/script_ScriptEnv.h"
#include "Core/script/script_ScriptThread.h"
#include "Core/str/RegExp.h"
#include "Core/str/StringUtil.h"
#include "Engine/DebugDraw/dbg_MessageBoard.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ActorList.h"
#include "Engine/Game3D/Effect/g_Effect.h"
#include "Engine/Game3D/Kinds/g_AreaDamage.h"
#include "Engine/Game3D/Kinds/g_Character.h"
#include "Engine/Game3D/Kinds/g_Decoration.h"
#include "Engine/Game3D/Kinds/g_Item.h"
#include "Engine/Game3D/Kinds/g_Missile.h"
#include "Engine/Game3D/Kinds/g_Pawn.h"
#include "Engine/Game3D/Kinds/g_Projectile.h"
#include "Engine/Game3D/Kinds/g_Weapon.h"
#include "Engine/Game3D/Logic/g_SpawnPoint.h"
#include "Engine/Game3D/Logic/g_Trigger.h"
#include "Engine/Game3D/Rep/g_PhysicalRepresentation.h"
#include "Engine/Game3D/Rep/g_VisualRepresentation.h"
#include "Engine/Game3D/World/g_EventRegistry.h"
#include "Engine/Game3D/World/g_RandomSequence.h"
#include "Engine/Game3D/World/g_RecordClasses.h"
#include "Engine/Game3D/World/g_ScriptedBehaviour.h"
#include "Engine/Game3D/World/g_SharedData.h"
#include "Engine/Game3D/World/g_Timer.h"
#include "Engine/Physics20/phys_Phantom.h"
#include "Engine/Physics20/phys_World.h"

#include <cstdio>
#include <cstring>

// The built-in package of the base scripts, compiled in by the build.
extern const u8 game3d_package[];
extern const u32 game3d_package_size;

namespace game3d {

namespace {

constexpr const char* Channel = "game3d::World";
// The package file system.
constexpr u32 PackageFs = 3;
constexpr u32 CrowdRoom = 32;

const char* attribute_text(const DataTree::Node* node, const char* name) {
    const DataTree::Attribute* a = node->find_attribute(name);
    return a && a->type() == DataTree::typeString ? a->get_string() : nullptr;
}

const DataTree::Attribute* attribute_of(const DataTree::Node* node, const char* name, i32 type) {
    const DataTree::Attribute* a = node->find_attribute(name);
    if (!a)
        return nullptr;
    if (type == DataTree::typeNumber)
        return a->type() == DataTree::typeNumber || a->type() == DataTree::typeBinaryFloat ? a : nullptr;
    return a->type() == type ? a : nullptr;
}

bool is_named(const DataTree::Node* node, const char* name) {
    return std::strcmp(node->name(), name) == 0;
}

// The files the name or wildcard pattern gives in the package file system.
void list_package_files(const char* url, Array<FileSystem::Name>& files) {
    files.clear();
    if (url && *url)
        FileSystem::Instance(PackageFs)->list_files(url, &files);
}

const char* name_text(const FileSystem::Name& name) {
    return name.count() ? name.data() : "";
}

} // namespace

const World::Kind World::InitOrder[World::InitCount] = {
    kindVisualRepEnums, kindPhysRepEnums, kindActor,      kindPawn,   kindCharacter,  kindDecoration, kindProjectile,
    kindMissile,        kindItem,         kindAreaDamage, kindWeapon, kindSpawnPoint, kindTrigger,    kindEffect};
const World::Kind World::ShutdownOrder[World::ShutdownCount] = {
    kindEffect,  kindTrigger,    kindSpawnPoint, kindWeapon,    kindAreaDamage, kindItem,
    kindMissile, kindProjectile, kindDecoration, kindCharacter, kindPawn,       kindActor};

World::Hooks& World::hooks() {
    static Hooks h = [] {
        static const char* const names[KindCount] = {"visual representation enumerations",
                                                     "physical representation enumerations",
                                                     "actor",
                                                     "pawn",
                                                     "character",
                                                     "decoration",
                                                     "projectile",
                                                     "missile",
                                                     "item",
                                                     "area damage",
                                                     "weapon",
                                                     "spawn point",
                                                     "trigger",
                                                     "effect"};
        Hooks made{};
        for (u32 i = 0; i < KindCount; ++i)
            made.kinds[i].name = names[i];
        made.kinds[kindPhysRepEnums].initialize = &PhysicalRepresentation::register_enums;
        made.create_visual_rep_shadow = &VisualRepresentation::register_script_shadow;
        made.kinds[kindVisualRepEnums].initialize = &VisualRepresentation::register_enums;
        // The actor module registers the base prototype's tables; the records extending it follow.
        made.kinds[kindActor].initialize = [] {
            Actor::initialize_module();
            register_prototype_record_classes();
        };
        made.kinds[kindActor].uninitialize = &Actor::uninitialize_module;
        made.kinds[kindPawn].initialize = &Pawn::initialize_module;
        made.kinds[kindPawn].uninitialize = &Pawn::uninitialize_module;
        made.kinds[kindCharacter].initialize = &Character::initialize_module;
        made.kinds[kindCharacter].uninitialize = &Character::uninitialize_module;
        made.character_contacts = &Character::update_interactions;
        made.trace_character_actions = &Character::set_action_tracing;
        made.kinds[kindDecoration].initialize = &Decoration::initialize_module;
        made.kinds[kindDecoration].uninitialize = &Decoration::uninitialize_module;
        made.kinds[kindProjectile].initialize = &Projectile::initialize_module;
        made.kinds[kindProjectile].uninitialize = &Projectile::uninitialize_module;
        made.projectiles = &Projectile::update_all;
        made.kinds[kindMissile].initialize = &Missile::initialize_module;
        made.kinds[kindMissile].uninitialize = &Missile::uninitialize_module;
        made.kinds[kindItem].initialize = &Item::initialize_module;
        made.kinds[kindItem].uninitialize = &Item::uninitialize_module;
        made.kinds[kindAreaDamage].initialize = &AreaDamage::initialize_module;
        made.kinds[kindAreaDamage].uninitialize = &AreaDamage::uninitialize_module;
        made.kinds[kindWeapon].initialize = &Weapon::initialize_module;
        made.kinds[kindWeapon].uninitialize = &Weapon::uninitialize_module;
        // The spawn-point module registers the "SpawnPointSet2" pool; its shutdown removes every spawn point first.
        made.kinds[kindSpawnPoint].initialize = &SpawnPoint::initialize_module;
        made.kinds[kindSpawnPoint].uninitialize = &SpawnPoint::uninitialize_module;
        made.spawners = &SpawnPoint::update_spawners;
        made.kinds[kindTrigger].initialize = &Trigger::register_types;
        made.kinds[kindTrigger].uninitialize = &Trigger::destroy_all;
        // The actor descriptors of the configuration's "/game/actor" section and their developer reload.
        made.load_actor_desc = [](const char* path) { Actor::load_desc(path); };
        made.reload_actor_desc = [](const char* path) { Actor::reload_desc(path); };
        made.kill_all_actors = &Actor::kill_all;
        // The actor section's "shadow" settings and "tag-list".
        made.actor_shadow = [](const char* sptree_name, const char* clipmesh_tags, const f32* geometry_offset) {
            Actor::set_shadow_sptree_name(sptree_name);
            Actor::set_shadow_clipmesh_tags(clipmesh_tags);
            if (geometry_offset)
                Actor::set_shadow_geometry_offset(*geometry_offset);
        };
        made.actor_tag_list = &Actor::register_tags;
        made.actor_list_maintenance = &ActorList::update_list;
        // The effect module: its scene, the finished effects' recycling and the "/game/effect" section.
        made.kinds[kindEffect].initialize = &Effect::initialize_module;
        made.kinds[kindEffect].uninitialize = &Effect::uninitialize_module;
        made.idle_finished_effects = &Effect::retire_finished;
        made.load_effect_desc = &Effect::load_desc;
        made.reload_effect_desc = &Effect::reload_desc;
        made.load_effect_interactions = &Effect::load_interaction_descs;
        return made;
    }();
    return h;
}

World* World::Instance() {
    static World* world = new World();
    return world;
}

World::World() {
    set_run_when_frozen(true);
    static bool registered = false;
    ScriptableBase::register_once(&type_info(), registered);
    // The script classes "Timer" and "RandomSequence" with their pools.
    Timer::pool();
    RandomSequence::pool();
    // The queue's storage for the busiest frames of a fight (a wave of summons, each posting as it is raised and
    // hit), so that posting an event takes no block.
    _events.reserve(QueuedEventsReserved);
}

bool World::do_initialize(DataTree::Node*) {
    // The behaviours' tasks read where this frame's physics step left the actors and set their goals, which the
    // characters' steps (linked behind the physics) turn into the next step's forces. At the physics' own priority
    // the update list's sort would put them before or after the step by how many objects the list held, and a
    // skeleton's walk would then stop a frame late in one level and not in the next: one below the physics they
    // always follow it, ahead of the characters.
    ScriptEnv::Instance()->set_priority(PhysWorld::Instance()->priority() - 1);
    // Room for the crowd of a busy level, made once: the representations of its shots and blasts, their phantoms'
    // contact lists and library objects, and the sleeping parts' bits of the actors far from the heroes.
    VisualRepresentation::keep_room(CrowdRoom);
    Phantom::keep_room(CrowdRoom);
    Actor::keep_room_for_sleepers(CrowdRoom);
    register_record_classes();
    Hooks& h = hooks();
    if (h.create_visual_rep_shadow)
        h.create_visual_rep_shadow();
    MessageBoard::register_script_functions();
    InMemStream stream(game3d_package, game3d_package_size);
    ResourceCache::Instance()->load_builtin_package(stream, PackageName);
    run_base_scripts();
    for (Kind kind : InitOrder)
        if (h.kinds[kind].initialize)
            h.kinds[kind].initialize();
    return true;
}

void World::run_base_scripts() {
    // The base scripts make the behaviour table anew; no behaviour recorded before survives them.
    ScriptedBehaviour::forget_all();
    for (const char* name : BaseScripts) {
        // The cache looks the script up; one that is not there is skipped.
        LuaScript* script = nullptr;
        if (LuaScript::is_pool_registered())
            if (const u32 handle = LuaScript::find_handle(name))
                script = static_cast<LuaScript*>(Handle::get(Handle(handle)));
        if (!script)
            continue;
        Log::debug(Channel, "executing %s...", name);
        Log::print("%s\n", script->execute() ? "OK" : "FAILED");
    }
}

bool World::do_uninitialize() {
    Hooks& h = hooks();
    if (h.kill_all_actors)
        h.kill_all_actors();
    if (h.actor_list_maintenance)
        h.actor_list_maintenance();
    for (Kind kind : ShutdownOrder)
        if (h.kinds[kind].uninitialize)
            h.kinds[kind].uninitialize();
    VisualRepresentation::release_spares();
    ResourceCache::Instance()->unload_package(PackageName);
    return true;
}

void World::do_update(f32 dt) {
    if (!TimeLine::Instance()->is_frozen()) {
        const Hooks& h = hooks();
        if (h.character_contacts)
            h.character_contacts();
        if (h.projectiles)
            h.projectiles();
        if (h.actor_list_maintenance)
            h.actor_list_maintenance();
        if (h.spawners)
            h.spawners(dt);
        if (h.idle_finished_effects)
            h.idle_finished_effects();
        if (h.animation_reload_check)
            h.animation_reload_check(dt * 0.001f);
        if (Core::Instance()->is_auto_reload()) {
            _reload_countdown -= dt * 0.001f;
            if (_reload_countdown < 0.0f) {
                reload_changed(_actor_desc_files, h.reload_actor_desc);
                reload_changed(_effect_desc_files, h.reload_effect_desc);
                _reload_countdown = _reload_interval;
            }
        }
    }
    dispatch_queue();
}

void World::reload_changed(Array<WatchedFile>& list, void (*reload)(const char*)) {
    FileSystem* fs = FileSystem::Instance(PackageFs);
    for (WatchedFile& w : list) {
        const Date now = fs->file_time(w.path.text(), 2);
        if (w.last_write < now) {
            if (reload)
                reload(w.path.text());
            w.last_write = now;
        }
    }
}

const char* World::actor_desc_file(u32 i) const {
    return i < _actor_desc_files.count() ? _actor_desc_files[i].path.text() : nullptr;
}

const char* World::effect_desc_file(u32 i) const {
    return i < _effect_desc_files.count() ? _effect_desc_files[i].path.text() : nullptr;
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
    Array<char> dir;
    StringUtil::split_path(path, &dir, nullptr);
    const char* directory = dir.count() ? dir.data() : "";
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
    if (const DataTree::Node* scripts = game->find_child("script-list"))
        read_script_list(scripts);
    if (const DataTree::Node* actor = game->find_child("actor"))
        read_actor_section(actor, directory);
    if (const DataTree::Node* effect = game->find_child("effect"))
        read_effect_section(effect, directory);
    if (const DataTree::Node* autorun = game->find_child("autorun"))
        read_autorun(autorun);
    return true;
}

void World::read_script_list(const DataTree::Node* node) {
    Array<FileSystem::Name> files;
    for (const DataTree::Node* child : node->children()) {
        const char* url = is_named(child, "script") ? attribute_text(child, "url") : nullptr;
        if (!url)
            continue;
        list_package_files(url, files);
        for (const FileSystem::Name& file : files)
            register_script_functions(name_text(file));
    }
}

void World::register_script_functions(const char* file_name) {
    if (!file_name)
        return;
    FileSystem* fs = FileSystem::Instance(PackageFs);
    InStream* stream = fs->open_input(file_name);
    if (!stream)
        return;
    RegExp assigned, defined;
    assigned.compile("\\s?([a-zA-Z_]?[a-zA-Z_0-9]+)\\s?\\=\\s?function", "i");
    defined.compile("\\s?function\\s+([a-zA-Z_]?[a-zA-Z_0-9]+)", "i");
    const char* file = nullptr;
    char line[1024];
    while (!stream->eof()) {
        line[0] = 0;
        stream->read_line(sizeof(line), line);
        RegExp* found = assigned.match(line) ? &assigned : defined.match(line) ? &defined : nullptr;
        if (!found)
            continue;
        const RegExp::Capture c = found->capture(1);
        if (c.start < 0 || c.end <= c.start)
            continue;
        char name[sizeof(line)];
        std::memcpy(name, line + c.start, size_t(c.end - c.start));
        name[c.end - c.start] = 0;
        if (!file)
            file = _strings.add(file_name);
        const ScriptEntry entry{file, _strings.add(name)};
        _script_index.insert(StringUtil::hash(name), entry);
        Log::note(Channel, "script \"%s\" registered\n", name);
    }
    fs->close(stream);
}

void World::read_actor_section(const DataTree::Node* node, const char* dir) {
    Hooks& h = hooks();
    if (const DataTree::Attribute* trace = attribute_of(node, "trace_character_actions", DataTree::typeBool))
        if (h.trace_character_actions)
            h.trace_character_actions(trace->get_bool());
    if (const DataTree::Node* shadow = node->find_child("shadow")) {
        const DataTree::Attribute* offset = attribute_of(shadow, "geometry_offset", DataTree::typeNumber);
        const f32 value = offset ? offset->get_number() : 0.0f;
        if (h.actor_shadow)
            h.actor_shadow(attribute_text(shadow, "sptree_name"), attribute_text(shadow, "clipmesh_tags"),
                           offset ? &value : nullptr);
    }
    if (const DataTree::Node* tags = node->find_child("tag-list"))
        if (h.actor_tag_list)
            h.actor_tag_list(tags);
    if (const DataTree::Node* events = node->find_child("event-list"))
        read_actor_event_list(events);
    if (const DataTree::Node* props = node->find_child("character_collision_prop_list"))
        read_char_collision_props(props);
    char joined[1024];
    for (const DataTree::Node* child : node->children()) {
        const char* url = is_named(child, "class") ? attribute_text(child, "prototype_url") : nullptr;
        if (!url)
            continue;
        if (!StringUtil::is_absolute_path(url) && dir && *dir) {
            std::snprintf(joined, sizeof(joined), "%s/%s", dir, url);
            url = joined;
        }
        watch_descriptors(url, _actor_desc_files, h.load_actor_desc);
    }
}

void World::read_char_collision_props(const DataTree::Node* node) {
    _char_collision_props.clear();
    u32 index = 0;
    for (const DataTree::Node* child : node->children()) {
        if (!is_named(child, "prop"))
            continue;
        const u32 at = index++;
        const char* name = attribute_text(child, "name");
        if (!name) {
            Log::warning(Channel, "missing \"name\", ignoring char.collision-prop #%u\n", at);
            continue;
        }
        _char_collision_props.push_back(FixedString<64>(name));
    }
}

void World::read_effect_section(const DataTree::Node* node, const char* dir) {
    Hooks& h = hooks();
    for (const DataTree::Node* child : node->children()) {
        const char* url = is_named(child, "class") ? attribute_text(child, "prototype_url") : nullptr;
        if (url)
            watch_descriptors(url, _effect_desc_files, h.load_effect_desc);
    }
    const char* interactions = attribute_text(node, "interaction_config");
    if (!interactions)
        return;
    char name[508];
    if (FileSystem::Instance(PackageFs)->exists(interactions))
        std::snprintf(name, sizeof(name), "%s", interactions);
    else
        std::snprintf(name, sizeof(name), "%s/%s", dir ? dir : "", interactions);
    DataTree tree;
    DataParser parser;
    parser.use_archive(true);
    if (!parser.parse_file(name, &tree))
        return;
    const DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
    if (root && h.load_effect_interactions)
        h.load_effect_interactions(root);
}

void World::watch_descriptors(const char* url, Array<WatchedFile>& list, void (*load)(const char*)) {
    FileSystem* fs = FileSystem::Instance(PackageFs);
    Array<FileSystem::Name> files;
    list_package_files(url, files);
    for (const FileSystem::Name& file : files) {
        WatchedFile w;
        w.path.assign(name_text(file));
        w.last_write = fs->file_time(w.path.text(), 2);
        list.push_back(w);
        if (load)
            load(w.path.text());
    }
}

void World::read_autorun(const DataTree::Node* node) {
    Array<FileSystem::Name> files;
    for (const DataTree::Node* child : node->children()) {
        const char* url = is_named(child, "script") ? attribute_text(child, "url") : nullptr;
        if (!url)
            continue;
        list_package_files(url, files);
        for (const FileSystem::Name& file : files) {
            const f64 ms = ScriptEnv::Instance()->load_module(name_text(file), true);
            if (ms > 0.0) // a failure has been reported
                Log::note(Channel, "\"%s\" module loaded in %3.1fms\n", name_text(file), ms);
        }
    }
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

namespace {

// Calls set(name, var) for each named "var" entry of the list node kind under node; an unnamed one is warned
// about with its place among the list's "var" entries.
template <class Set> void for_each_var(const DataTree::Node* node, const char* kind, Set set) {
    const DataTree::Node* list = node->find_child(kind);
    if (!list)
        return;
    u32 index = 0;
    for (const DataTree::Node* var : list->children()) {
        if (std::strcmp(var->name(), "var") != 0)
            continue;
        const u32 at = index++;
        const char* name = attribute_text(var, "name");
        if (!name) {
            Log::warning(Channel, "ignoring unnamed %s variable [%u]\n", kind, at);
            continue;
        }
        set(name, *var);
    }
}

} // namespace

void World::load_var_list(const DataTree::Node* node) {
    if (!node)
        return;
    SharedData& vars = SharedData::world();
    for_each_var(node, "number", [&vars](const char* name, const DataTree::Node& var) {
        const DataTree::Attribute* value = var.find_attribute("value");
        const f32 v = value && (value->type() == DataTree::typeNumber || value->type() == DataTree::typeBinaryFloat)
                          ? value->get_number()
                          : 0.0f;
        vars.set_number_var(VarOwner, vars.register_number_var(name), v);
    });
    for_each_var(node, "boolean", [&vars](const char* name, const DataTree::Node& var) {
        const DataTree::Attribute* value = var.find_attribute("value");
        const bool v = value && value->type() == DataTree::typeBool ? value->get_bool() : false;
        vars.set_boolean_var(VarOwner, vars.register_boolean_var(name), v);
    });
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
