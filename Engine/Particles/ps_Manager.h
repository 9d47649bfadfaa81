// ps_Manager: the registry and pool of every particle system of the game.
//
// The game registers its particle presets as classes (a name and a creator) and their variants as subclasses
// (a name and a configuration file, read once at registration). spawn hands out a pooled system of the class,
// configured from the subclass and activated; the owner starts it, and releases it when done. Each frame
// update recycles the released systems whose last particle has died, and, while the engine's auto-reload is
// on, every 2.5 seconds re-reads the subclass files whose time changed and re-configures the systems that use
// them. Systems are never destroyed while the game runs: a class's pool grows only when all of its systems are
// in use. Look-ups go by StringUtil::hash of the names; names longer than 59 characters are kept cut.
//
// Configuration files are opened through the package file system (slot 3), whose fallback to the disk stays
// inside its source directory. Messages go to the channels "vfx.ParticleSystem" and "ParticleSystem". A
// process-wide singleton created on first use; main thread only.
#pragma once

#include "Core/base/Timespan.h"
#include "Core/ct/Array.h"
#include "Core/ct/HashTab.h"
#include "Core/str/FilePath.h"
#include "Core/str/FixedString.h"

class DataTree;
class Matrix4;
namespace cam {
class Camera;
}
namespace vfx {
class ParticleSystem;
}

class ps_Manager {
public:
    static constexpr const char* Channel = "vfx.ParticleSystem";
    static constexpr const char* ShortChannel = "ParticleSystem";
    static constexpr f32 ReloadPeriod = 2.5f; // seconds between two looks at the subclass files

    // Builds one new, inactive system of its class; never null.
    using Creator = vfx::ParticleSystem* (*)();

    // A variant of a class: its configuration and where it came from.
    struct Subclass {
        u32 id = 0; // StringUtil::hash of the name
        FixedString<64> name;
        FilePath path;
        Date time{0, 0};            // the file's modification time when it was last read
        DataTree* config = nullptr; // owned; holds "/particle_system"
    };
    using SubclassTable = HashTab<Subclass*>;

    struct ClassEntry {
        FixedString<64> name;
        SubclassTable* subclasses = nullptr; // owned
    };

    // The systems of one class: handed out (alive 1) or free (alive 0), in creation order.
    struct ClassPool {
        Creator creator = nullptr;
        u32 id = 0;
        char* name = nullptr; // a copy on the string allocator
        Array<vfx::ParticleSystem*> systems;
        Array<u8> alive;
    };

    // The manager, created on first use.
    static ps_Manager* Instance();
    // Whether the singleton exists (it is not created by asking).
    static bool exists();
    // Destroys the singleton (after release_pools); the next Instance() makes a new one.
    static void destroy_instance();

    virtual ~ps_Manager();
    ps_Manager(const ps_Manager&) = delete;
    ps_Manager& operator=(const ps_Manager&) = delete;

    // A name already registered is ignored without a message. Otherwise the class and its empty pool are
    // added and "\"%s\" class registered (%08X)\n" is logged (debug). A null creator or name is refused.
    void register_class(Creator creator, const char* name);
    // Reads the configuration file and adds the subclass to the class. Refused with an error for an unknown
    // class or a subclass name already there; nothing is added when the file cannot be opened or parsed.
    void register_subclass(const char* class_name, const char* subclass_name, const char* config_path);

    // Creates count free systems of the class before play.
    void preallocate(const char* class_name, u32 count);
    void preallocate_by_id(u32 class_id, u32 count);

    // A configured, activated system of the class (not running yet: the caller starts it), or null with an
    // error for an unknown class or subclass.
    vfx::ParticleSystem* spawn(const char* class_name, const char* subclass_name, const Matrix4& transform);
    vfx::ParticleSystem* spawn_by_id(u32 class_id, u32 subclass_id, const Matrix4& transform);

    // Once per frame, dt in seconds: recycles released systems without particles, then the reload check.
    void update(f32 dt);

    // The renderer's camera and ground height.
    void set_camera(cam::Camera* camera);
    void set_ground_y(f32 height);
    // Creates the renderer (and registers its orientation enumeration).
    bool initialize_render();
    // Destroys every configuration, subclass table, system and pool, and the renderer. Registered classes
    // are gone afterwards.
    void release_pools();

    // ---- state, for tests and diagnostics ----
    u32 pool_count() const { return _pools.count(); }
    // The pool of the class, or null.
    const ClassPool* pool(u32 class_id) const;
    // Systems of the class's pool, and those of them that are free; 0 for an unknown class.
    u32 system_count(u32 class_id) const;
    u32 free_count(u32 class_id) const;
    const ClassEntry* find_class(u32 class_id) const;
    const Subclass* find_subclass(u32 class_id, u32 subclass_id) const;
    f32 reload_countdown() const { return _reload_countdown; }

protected:
    ps_Manager();

private:
    ClassPool* find_pool(u32 class_id);
    // Appends a new free system made by the pool's creator; false (asserted when the creator fails) otherwise.
    bool add_system(ClassPool& pool);
    // The systems, pools, configurations and class entries.
    void destroy_pools();
    // Opens and parses the file into tree through the package file system. False (logged) when the file cannot
    // be opened or parsed.
    static bool read_config(const char* path, DataTree* tree);
    // The reload check of one subclass: true when its file was re-read.
    bool reload_subclass(const ClassEntry& entry, Subclass& sub);

    HashTab<ClassEntry> _classes{MemoryManager::tmp_allocator()};
    Array<ClassPool*> _pools;
    f32 _reload_period = ReloadPeriod;
    f32 _reload_countdown = 0.0f;
};
