#include "Engine/Particles/ps_Manager.h"

#include "Core/app/Core.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"
#include "Engine/Particles/ps_ParticleSystem.h"
#include "Engine/Particles/ps_Render.h"

#include <cstring>

namespace {

constexpr u32 PackageFileSystem = 3;
constexpr u32 LastWrite = 2; // the file time asked for
constexpr const char* ConfigNode = "/particle_system";

ps_Manager*& instance_slot() {
    static ps_Manager* manager = nullptr;
    return manager;
}

char* copy_name(const char* name) {
    const u32 size = u32(std::strlen(name)) + 1;
    char* copy = static_cast<char*>(MemoryManager::string_allocator()->alloc(size));
    if (copy)
        std::memcpy(copy, name, size);
    return copy;
}

void destroy_subclasses(ps_Manager::SubclassTable* table) {
    if (!table)
        return;
    for (auto& entry : *table) {
        delete entry.value->config;
        delete entry.value;
    }
    delete table;
}

} // namespace

// ---- the singleton ----

ps_Manager* ps_Manager::Instance() {
    ps_Manager*& manager = instance_slot();
    if (!manager)
        manager = new ps_Manager();
    return manager;
}

bool ps_Manager::exists() {
    return instance_slot() != nullptr;
}

void ps_Manager::destroy_instance() {
    ps_Manager*& manager = instance_slot();
    delete manager;
    manager = nullptr;
}

ps_Manager::ps_Manager() = default;

ps_Manager::~ps_Manager() {
    // Whatever release_pools has not destroyed yet goes now (the renderer stays), so nothing outlives the manager.
    destroy_pools();
}

// ---- registration ----

void ps_Manager::register_class(Creator creator, const char* name) {
    if (!ASSERT(creator && name))
        return;
    const u32 id = StringUtil::hash(name);
    if (_classes.find(id))
        return;
    ClassEntry entry;
    entry.name = name;
    entry.subclasses = new SubclassTable();
    auto* pool = new ClassPool();
    pool->creator = creator;
    pool->id = id;
    pool->name = copy_name(name);
    if (!pool->name || _pools.push_back(pool) == Array<ClassPool*>::npos ||
        _classes.insert_absent(id, entry) == HashTab<ClassEntry>::npos) {
        Log::error(Channel, "can't register class \"%s\": out of memory\n", name);
        if (_pools.count() && _pools[_pools.count() - 1] == pool)
            _pools.pop_back();
        if (pool->name)
            MemoryManager::string_allocator()->free(pool->name);
        delete pool;
        delete entry.subclasses;
        return;
    }
    Log::debug(Channel, "\"%s\" class registered (%08X)\n", name, id);
}

void ps_Manager::register_subclass(const char* class_name, const char* subclass_name, const char* config_path) {
    if (!ASSERT(class_name && subclass_name && config_path))
        return;
    HashTab<ClassEntry>::Entry* cls = _classes.find(StringUtil::hash(class_name));
    if (!cls) {
        Log::error(ShortChannel, "can't add subclass to unknown class \"%s\", ignoring \"%s\"\n", class_name,
                   subclass_name);
        return;
    }
    const u32 id = StringUtil::hash(subclass_name);
    SubclassTable& table = *cls->value.subclasses;
    if (table.find(id)) {
        Log::error(ShortChannel, "subclass \"%s\" of class \"%s\" already registered, ignoring\n", subclass_name,
                   class_name);
        return;
    }
    auto* sub = new Subclass();
    sub->config = new DataTree();
    if (!read_config(config_path, sub->config)) {
        delete sub->config;
        delete sub;
        return;
    }
    sub->time = FileSystem::Instance(PackageFileSystem)->file_time(config_path, LastWrite);
    sub->id = id;
    sub->name = subclass_name;
    sub->path = config_path;
    if (table.insert_absent(id, sub) == SubclassTable::npos) {
        delete sub->config;
        delete sub;
        return;
    }
    Log::debug(Channel, "\"%s\".\"%s\" subclass registered ([%08X] \"%s\")\n", class_name, subclass_name, id,
               config_path);
}

bool ps_Manager::read_config(const char* path, DataTree* tree) {
    FileSystem* files = FileSystem::Instance(PackageFileSystem);
    InStream* in = files->open_input(path);
    if (!in) {
        Log::error(ShortChannel, "can't open config file \"%s\"\n", path);
        return false;
    }
    DataParser parser;
    const bool parsed = parser.parse(in, path, tree, DataParser::formatDetect);
    files->close(in);
    if (!parsed) {
        Log::error(ShortChannel, "can't parse config file \"%s\": %s\n", path, parser.error_text());
        return false;
    }
    return true;
}

// ---- pools ----

ps_Manager::ClassPool* ps_Manager::find_pool(u32 class_id) {
    for (ClassPool* pool : _pools)
        if (pool->id == class_id)
            return pool;
    return nullptr;
}

bool ps_Manager::add_system(ClassPool& pool) {
    vfx::ParticleSystem* ps = ASSERT(pool.creator) ? pool.creator() : nullptr;
    if (!ASSERT(ps))
        return false;
    ps->set_ids(pool.id, ps->subclass_id());
    if (pool.systems.push_back(ps) == Array<vfx::ParticleSystem*>::npos) {
        delete ps;
        return false;
    }
    if (pool.alive.push_back(0) == Array<u8>::npos) {
        pool.systems.pop_back();
        delete ps;
        return false;
    }
    return true;
}

const ps_Manager::ClassPool* ps_Manager::pool(u32 class_id) const {
    return const_cast<ps_Manager*>(this)->find_pool(class_id);
}

u32 ps_Manager::system_count(u32 class_id) const {
    const ClassPool* p = pool(class_id);
    return p ? p->systems.count() : 0;
}

u32 ps_Manager::free_count(u32 class_id) const {
    const ClassPool* p = pool(class_id);
    u32 n = 0;
    if (p)
        for (u8 alive : p->alive)
            n += alive == 0 ? 1 : 0;
    return n;
}

const ps_Manager::ClassEntry* ps_Manager::find_class(u32 class_id) const {
    const HashTab<ClassEntry>::Entry* e = _classes.find(class_id);
    return e ? &e->value : nullptr;
}

const ps_Manager::Subclass* ps_Manager::find_subclass(u32 class_id, u32 subclass_id) const {
    const ClassEntry* cls = find_class(class_id);
    const SubclassTable::Entry* e = cls ? cls->subclasses->find(subclass_id) : nullptr;
    return e ? e->value : nullptr;
}

void ps_Manager::preallocate(const char* class_name, u32 count) {
    if (ASSERT(class_name))
        preallocate_by_id(StringUtil::hash(class_name), count);
}

void ps_Manager::preallocate_by_id(u32 class_id, u32 count) {
    if (count == 0)
        return;
    ClassPool* pool = find_pool(class_id);
    if (!pool) {
        Log::warning(ShortChannel, "can't pre-allocate PS of unknown class [%08X]\n", class_id);
        return;
    }
    u32 made = 0;
    while (made < count && add_system(*pool))
        ++made;
    Log::note(ShortChannel, "%u \"%s\" PS pre-allocated\n", made, pool->name);
}

vfx::ParticleSystem* ps_Manager::spawn(const char* class_name, const char* subclass_name, const Matrix4& transform) {
    if (!ASSERT(class_name && subclass_name))
        return nullptr;
    vfx::ParticleSystem* ps = spawn_by_id(StringUtil::hash(class_name), StringUtil::hash(subclass_name), transform);
    if (!ps)
        Log::error(Channel, "can't spawn particle-system of unknown class \"%s\".\"%s\"\n", class_name, subclass_name);
    return ps;
}

vfx::ParticleSystem* ps_Manager::spawn_by_id(u32 class_id, u32 subclass_id, const Matrix4& transform) {
    ClassPool* pool = find_pool(class_id);
    if (!pool) {
        Log::error(Channel, "can't spawn particle-system of unknown class [%08X]\n", class_id);
        Log::error(Channel, "failed to spawn particle-system %08X.%08X\n", class_id, subclass_id);
        return nullptr;
    }
    // The subclass is looked up before a system is taken, so that a failed spawn leaves the pool as it was.
    const Subclass* sub = find_subclass(class_id, subclass_id);
    if (!sub) {
        Log::error(Channel, "unknown subclass [%08X].[%08X] requested\n", class_id, subclass_id);
        Log::error(Channel, "can't spawn particle-system of unknown sub-class [%08X].[%08X]\n", class_id, subclass_id);
        return nullptr;
    }
    u32 slot = 0;
    while (slot < pool->alive.count() && pool->alive[slot] != 0)
        ++slot;
    if (slot == pool->alive.count() && !add_system(*pool))
        return nullptr;
    vfx::ParticleSystem* ps = pool->systems[slot];
    ps->set_ids(class_id, subclass_id);
    // A recycled system belonged to another owner.
    ps->set_owner_uid(0);
    pool->alive[slot] = 1;
    ps->load_system_config(*sub->config);
    ps->clear_stopping_and_released();
    ps->set_local_xform(transform);
    ps->activate();
    return ps;
}

// ---- the frame ----

void ps_Manager::update(f32 dt) {
    for (ClassPool* pool : _pools)
        for (u32 i = 0; i < pool->systems.count(); ++i)
            if (pool->alive[i] != 0)
                pool->alive[i] = pool->systems[i]->update_alive() ? 1 : 0;

    if (!Core::Instance()->is_auto_reload())
        return;
    _reload_countdown -= dt;
    if (!(_reload_countdown < 0.0f))
        return;
    for (auto& cls : _classes)
        for (auto& sub : *cls.value.subclasses)
            reload_subclass(cls.value, *sub.value);
    _reload_countdown = _reload_period;
}

bool ps_Manager::reload_subclass(const ClassEntry& entry, Subclass& sub) {
    FileSystem* files = FileSystem::Instance(PackageFileSystem);
    const Date time = files->file_time(sub.path.text(), LastWrite);
    if (!(time > sub.time))
        return false;
    DataTree parsed;
    if (!read_config(sub.path.text(), &parsed))
        return false; // the old time stays: the next check tries again
    const DataTree::Node* node = parsed.get_node(ConfigNode);
    if (!node) {
        Log::error(ShortChannel, "no \"%s\" in \"%s\", keeping the old config\n", ConfigNode, sub.path.text());
        return false;
    }
    sub.config->clear();
    sub.config->create_root();
    sub.config->copy_node(node, u32(sub.config->root()), true);
    sub.time = time;
    const u32 class_id = StringUtil::hash(entry.name.text());
    if (ClassPool* pool = find_pool(class_id))
        for (vfx::ParticleSystem* ps : pool->systems)
            if (ps->subclass_id() == sub.id)
                ps->load_system_config(*sub.config);
    Log::note(ShortChannel, "re-loaded config for \"%s\".\"%s\"\n", entry.name.text(), sub.name.text());
    return true;
}

// ---- the renderer ----

void ps_Manager::set_camera(cam::Camera* camera) {
    ps_Render::set_camera(camera);
}

void ps_Manager::set_ground_y(f32 height) {
    ps_Render::set_ground_y(height);
}

bool ps_Manager::initialize_render() {
    return ps_Render::create_instance();
}

// ---- shutdown ----

void ps_Manager::release_pools() {
    destroy_pools();
    ps_Render::destroy_instance();
}

void ps_Manager::destroy_pools() {
    Array<u32> ids;
    for (auto& cls : _classes) {
        destroy_subclasses(cls.value.subclasses);
        cls.value.subclasses = nullptr;
        ids.push_back(cls.key);
    }
    for (u32 id : ids)
        _classes.remove(id);
    for (ClassPool* pool : _pools) {
        for (vfx::ParticleSystem* ps : pool->systems)
            delete ps;
        if (pool->name)
            MemoryManager::string_allocator()->free(pool->name);
        delete pool;
    }
    _pools.resize(0);
}
