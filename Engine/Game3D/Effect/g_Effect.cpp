// The effect class table, the pooled effects, their descriptor loaders and the script table "Effect".
#include "Engine/Game3D/Effect/g_Effect.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/script/script_ShadowImpl.h"
#include "Core/str/StringUtil.h"
#include "Engine/Sound3D/a_Sound3D.h"
#include "Engine/Visual/Node3D.h"
#include "Engine/Visual/v_DynamicBillboard.h"
#include "Engine/Visual/v_SegmentBillboard.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

namespace game3d {

namespace {

using P = Effect::Prototype;

// The package file system.
constexpr u32 PackageFs = 3;

struct Tables {
    AttributeTable prototype{"Prototype", "game3d.Effect.Prototype", &create_reflected_object<P>};
    AttributeTable animation{"representation_animation", "representation_animation",
                             &create_reflected_object<P::Animation>};
    Tables() {
        prototype.add_string("class_name", offsetof(P, class_name), "");
        prototype.add_float("life_time", offsetof(P, life_time), 0.0f, "", "in seconds, zero means 'infinite life'");
        prototype.add_bool("fade_out", offsetof(P, fade_out), 0);
        prototype.add_struct(offsetof(P, representation), &VisualRepresentation::Descriptor::attribute_table(),
                             "representation");
        prototype.add_struct(offsetof(P, representation_animation), &animation);
        prototype.finish();
        animation.add_bool("enabled", offsetof(P::Animation, enabled), 0);
        animation.add_long_string("rc_name", offsetof(P::Animation, rc_name), "");
        animation.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// Built before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

// A reset prototype in an allocation of its own; null without memory.
P* make_prototype() {
    void* memory = MemoryManager::alloc(u32(sizeof(P)));
    if (!memory)
        return nullptr;
    std::memset(memory, 0, sizeof(P));
    P* prototype = new (memory) P();
    P::reset(*prototype);
    return prototype;
}

// Ends the prototype, which releases its interface, and frees it.
void destroy_prototype(P* prototype) {
    if (!prototype)
        return;
    prototype->~P();
    MemoryManager::free(prototype);
}

struct Module {
    Effect::ClassRecord* classes = new Effect::ClassRecord[Effect::ClassSlots]();
    Array<Effect*> effects;
    Array<Effect::InteractionDesc*> interactions;
    u32 spawn_counter = 0;
    VisualWorld3D::Scene* scene = nullptr;
    bool script_registered = false;
};

Module& module() {
    static Module* m = new Module();
    return *m;
}

// The slot holding the id, or -1.
i32 find_slot(u32 id) {
    if (id == 0)
        return -1;
    const Effect::ClassRecord* classes = module().classes;
    const u32 home = id & (Effect::ClassSlots - 1);
    for (u32 n = 0; n < Effect::ClassSlots; ++n) {
        const u32 slot = (home + n) & (Effect::ClassSlots - 1);
        if (classes[slot].class_id == id)
            return i32(slot);
    }
    return -1;
}

// The slot holding the id, else the first free one from its home; -1 when all are taken by other classes.
i32 claim_slot(u32 id) {
    const i32 found = find_slot(id);
    if (found >= 0)
        return found;
    const Effect::ClassRecord* classes = module().classes;
    const u32 home = id & (Effect::ClassSlots - 1);
    for (u32 n = 0; n < Effect::ClassSlots; ++n) {
        const u32 slot = (home + n) & (Effect::ClassSlots - 1);
        if (classes[slot].class_id == 0)
            return i32(slot);
    }
    return -1;
}

// One "effect" entry read into a new prototype: defaults, attributes, the life-time rule, the animation loaded.
// Null, with an error, when no memory is left.
P* read_prototype(const DataTree::Node* node) {
    P* prototype = make_prototype();
    if (!prototype) {
        Log::error(Effect::Channel, "no memory for an effect class, ignoring it\n");
        return nullptr;
    }
    tables().prototype.load(node, prototype);
    if (prototype->life_time < 1e-6f)
        prototype->life_time = Effect::InfiniteLife;
    const P::Animation& a = prototype->representation_animation;
    if (a.enabled && a.rc_name.text()[0])
        RepAni::find(a.rc_name.text());
    return prototype;
}

// The table takes the prototype under the hash of its name, ending the one it replaces; false with an error
// naming the class, and the prototype ended, when the table is full.
bool store_prototype(P* prototype) {
    const u32 id = StringUtil::hash(prototype->class_name.text());
    const i32 slot = claim_slot(id);
    if (slot < 0) {
        Log::error(Effect::Channel, "class table full, \"%s\" class not added\n", prototype->class_name.text());
        destroy_prototype(prototype);
        return false;
    }
    Effect::ClassRecord& record = module().classes[slot];
    destroy_prototype(record.prototype);
    record.class_id = id;
    record.prototype = prototype;
    return true;
}

// Parses the file through the package file system; false silently when it cannot be opened or parsed.
bool parse_file(const char* file, DataTree& tree) {
    FileSystem* fs = FileSystem::Instance(PackageFs);
    InStream* stream = file && fs ? fs->open_input(file) : nullptr;
    if (!stream)
        return false;
    DataParser parser;
    parser.use_archive(true);
    const bool ok = parser.parse(stream, file, &tree);
    fs->close(stream);
    return ok;
}

const DataTree::Node* root_of(const DataTree& tree) {
    return tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
}

u32 effect_children(const DataTree::Node* root, Array<DataTree::Node*>& out) {
    out.clear();
    if (!root)
        return 0;
    for (DataTree::Node* child : root->children())
        if (std::strcmp(child->name(), "effect") == 0)
            out.push_back(child);
    return out.count();
}

// The class name argument: null, with the "ScriptStack" report, when it is not a string.
const char* pop_class_name(lua_State* L, script::Args& args) {
    const bool is_string = lua_type(L, 1) == LUA_TSTRING;
    const char* name = args.pop_string();
    return is_string ? name : nullptr;
}

int script_spawn_at(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    // Arguments beyond the two are dropped first.
    for (int extra = lua_gettop(L); extra > 2; --extra)
        args.pop_number_quiet();
    const Vector3 p = args.pop_vector();
    if (const char* name = pop_class_name(L, args))
        Effect::spawn_at(name, p.x, p.y, p.z);
    return 0;
}

int script_spawn_directed(lua_State* L) {
    script::Args args(L, script::argsExactly3);
    const Vector3 d = args.pop_vector();
    const Vector3 p = args.pop_vector();
    if (const char* name = pop_class_name(L, args))
        Effect::spawn_directed(name, p, d);
    return 0;
}

} // namespace

// ---- the prototype ----

const AttributeTable& Effect::Prototype::attribute_table() {
    return tables().prototype;
}
const AttributeTable& Effect::Prototype::Animation::attribute_table() {
    return tables().animation;
}
Effect::Prototype::~Prototype() {
    Serializable::release(this);
}
Serializable* Effect::Prototype::view() {
    return Serializable::get_or_create(this, &tables().prototype);
}
void Effect::Prototype::reset(Prototype& prototype) {
    prototype.class_name.assign("");
    prototype.life_time = 0.0f;
    prototype.fade_out = 0;
    VisualRepresentation::Descriptor::set_defaults(prototype.representation);
    prototype.representation_animation.enabled = 0;
    prototype.representation_animation.rc_name.assign("");
}

// ---- queries ----

const Effect::ClassRecord* Effect::find_class(u32 class_id) {
    const i32 slot = find_slot(class_id);
    return slot >= 0 ? &module().classes[slot] : nullptr;
}
u32 Effect::effect_count() {
    return module().effects.count();
}
Effect* Effect::effect_at(u32 index) {
    return index < module().effects.count() ? module().effects[index] : nullptr;
}
u32 Effect::interaction_count() {
    return module().interactions.count();
}
const Effect::InteractionDesc* Effect::interaction_at(u32 index) {
    return index < module().interactions.count() ? module().interactions[index] : nullptr;
}
VisualWorld3D::Scene* Effect::scene() {
    return module().scene;
}

const ScriptableBase::TypeInfo& Effect::type_info() {
    static const ScriptableBase::Entry entries[] = {
        {ScriptableBase::kindFunction, "SpawnAt", 2, &script_spawn_at},
        {ScriptableBase::kindFunctionAlt, "SpawnDirected", 3, &script_spawn_directed},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{"Effect", entries};
    return info;
}

// ---- spawning ----

Effect* Effect::spawn_by_id(u32 class_id, const Matrix4& transform, Node3D* parent, MultiPartObject3D* multi_part,
                            const char* part_name) {
    const ClassRecord* record = find_class(class_id);
    if (!record) {
        Log::warning(Channel, "can't spawn Effect of unknown class [%08X]\n", class_id);
        return nullptr;
    }
    Module& m = module();
    Effect* effect = nullptr;
    for (Effect* e : m.effects)
        if (e->_class_id == class_id && e->_state == stateIdle) {
            effect = e;
            break;
        }
    if (!effect) {
        effect = new (std::nothrow) Effect();
        Null* own = effect ? new (std::nothrow) Null() : nullptr;
        if (!own || m.effects.push_back(effect) == Array<Effect*>::npos) {
            Log::error(Channel, "out of memory spawning \"%s\"\n", record->prototype->class_name.text());
            delete own;
            delete effect;
            return nullptr;
        }
        effect->_class_id = class_id;
        effect->_own = own;
        effect->_rep.load(record->prototype->representation, own);
        effect->_life_time = record->prototype->life_time;
        effect->_flags = record->prototype->fade_out ? flagFadeOut : 0;
        const Prototype::Animation& a = record->prototype->representation_animation;
        if (a.enabled) {
            effect->_animation = new (std::nothrow) RepAni();
            if (effect->_animation) {
                effect->_animation->bind(a.rc_name.text(), effect->_rep);
                effect->_animation->start(effect->_rep);
            }
        }
    }
    effect->_uid = ++m.spawn_counter;
    if (parent) {
        effect->_attach = parent;
        if (multi_part && part_name && part_name[0])
            effect->_rep.attach_parts(parent, multi_part, part_name, transform);
        else
            effect->_rep.attach_parts_to_node(parent, transform);
    } else {
        effect->_attach = effect->_own;
        effect->_own->set_local_xform(transform);
    }
    effect->_rep.insert_into_scene(m.scene);
    effect->_rep.start_parts();
    if (effect->_animation)
        effect->_animation->start(effect->_rep);
    effect->_remaining = i32(std::trunc(1000.0 * f64(effect->_life_time)));
    effect->_carry_ms = 0.0;
    effect->set_enabled(true);
    effect->_state = stateActive;
    return effect;
}

Effect* Effect::spawn(const char* class_name, const Matrix4& transform, Node3D* parent, MultiPartObject3D* multi_part,
                      const char* part_name) {
    const char* name = class_name ? class_name : "";
    const u32 id = StringUtil::hash(name);
    if (!find_class(id)) {
        Log::warning(Channel, "can't spawn Effect of unknown class \"%s\"\n", name);
        return nullptr;
    }
    return spawn_by_id(id, transform, parent, multi_part, part_name);
}

void Effect::spawn_at(const char* class_name, f32 x, f32 y, f32 z) {
    Matrix4 m;
    m.set_column(3, Vector3(x, y, z));
    spawn(class_name, m);
}

Effect* Effect::spawn_directed(const char* class_name, const Vector3& position, const Vector3& direction) {
    return spawn(class_name, Matrix4::from_direction_position(direction, position.x, position.y, position.z));
}

// ---- the per-frame update ----

void Effect::update(f32 dt_ms) {
    _rep.update_parts(dt_ms * 0.001f);
    // Whole milliseconds come off the remaining time; the fraction waits for the next frame.
    const f64 elapsed = f64(dt_ms) + _carry_ms;
    const f64 whole = std::trunc(elapsed);
    _carry_ms = elapsed - whole;
    _remaining -= i32(whole);
    // The effect finishes once the summed frame time passes its life, a carried fraction included.
    if (_remaining < 0 || (_remaining == 0 && _carry_ms > 0.0)) {
        stop();
        return;
    }
    if (_animation)
        _animation->update(dt_ms * 0.001f, _rep);
    else if (_flags & flagFadeOut)
        apply_fade();
}

void Effect::apply_fade() {
    const f32 k = _life_time > 0.0f ? f32(_remaining) * 0.001f / _life_time : 0.0f;
    for (u32 i = 0; i < _rep.part_count(); ++i) {
        const VisualRepresentation::Part* part = _rep.part(i);
        if (!part->object)
            continue;
        switch (part->type) {
        case VisualRepresentation::partBillboard:
            static_cast<DynamicBillboard*>(part->object)->set_opacity(k);
            break;
        case VisualRepresentation::partSegmentBillboard:
            static_cast<SegmentBillboard*>(part->object)->set_opacity(k);
            break;
        case VisualRepresentation::partSound3D:
            static_cast<Sound3D*>(part->object)->set_gain(k);
            break;
        default:
            break;
        }
    }
}

void Effect::stop() {
    set_enabled(false);
    _rep.remove_from_scene(module().scene, false);
    _state = stateFinishing;
}

Effect::~Effect() {
    delete _animation;
    _rep.clear();
    delete _own;
}

// ---- the module ----

void Effect::initialize_module() {
    Module& m = module();
    if (!m.script_registered) {
        m.script_registered = ScriptableBase::register_type_info(&type_info());
        if (m.script_registered)
            ScriptableBase::create_shadow(type_info());
    }
    ASSERT_TEXT(m.scene == nullptr, "_Scene == 0");
    if (!m.scene)
        m.scene = VisualWorld3D::Instance()->add_scene(nullptr);
}

void Effect::uninitialize_module() {
    remove_all();
    Module& m = module();
    if (m.scene)
        VisualWorld3D::Instance()->remove_scene(m.scene);
    m.scene = nullptr;
    m.effects.clear();
}

void Effect::remove_all() {
    Module& m = module();
    for (Effect* e : m.effects) {
        if (e->_state == stateActive)
            e->stop();
        delete e;
    }
    m.effects.clear();
}

void Effect::retire_finished() {
    for (Effect* e : module().effects)
        if (e->_state == stateFinishing && e->_rep.parts_finished())
            e->_state = stateIdle;
}

// ---- loading ----

void Effect::load_desc_files(const char* name) {
    Array<FileSystem::Name> files;
    if (name && *name)
        FileSystem::Instance(PackageFs)->list_files(name, &files);
    for (const FileSystem::Name& file : files)
        load_desc(file.count() ? file.data() : "");
}

void Effect::load_desc(const char* file) {
    DataTree tree;
    if (!parse_file(file, tree))
        return;
    Array<DataTree::Node*> entries;
    if (!effect_children(root_of(tree), entries)) {
        Log::warning(Channel, "\"%s\" has no any effects\n", file);
        return;
    }
    for (const DataTree::Node* node : entries) {
        P* prototype = read_prototype(node);
        if (!prototype)
            return;
        // The table ends a prototype it refuses: the note's name and id are taken first.
        const u32 id = StringUtil::hash(prototype->class_name.text());
        const FixedString<64> name(prototype->class_name.text());
        if (store_prototype(prototype))
            Log::note(Channel, "\"%s\" class added (%08X)\n", name.text(), id);
    }
}

void Effect::reload_desc(const char* file) {
    DataTree tree;
    if (!parse_file(file, tree))
        return;
    Array<DataTree::Node*> entries;
    if (!effect_children(root_of(tree), entries)) {
        Log::warning(Channel, "\"%s\" has no any effect descriptors\n", file);
        return;
    }
    for (const DataTree::Node* node : entries)
        reload_class(node, false);
}

void Effect::reload_class(const DataTree::Node* node, bool quiet) {
    if (!node)
        return;
    P* prototype = read_prototype(node);
    if (!prototype)
        return;
    const u32 id = StringUtil::hash(prototype->class_name.text());
    const FixedString<64> name(prototype->class_name.text());
    Array<Effect*>& list = module().effects;
    for (u32 i = 0; i < list.count();) {
        Effect* e = list[i];
        if (e->_class_id != id) {
            ++i;
            continue;
        }
        if (e->_state == stateActive)
            e->stop();
        else
            e->set_enabled(false);
        delete e;
        list.erase(&list[i]);
    }
    if (store_prototype(prototype) && !quiet)
        Log::note(Channel, "re-loaded \"%s\" class\n", name.text());
}

void Effect::load_interaction_descs(const DataTree::Node* root) {
    if (!root)
        return;
    Array<InteractionDesc*>& list = module().interactions;
    for (InteractionDesc* d : list)
        delete d;
    list.clear();
    u32 index = 0;
    for (const DataTree::Node* child : root->children()) {
        if (std::strcmp(child->name(), "interaction") != 0)
            continue;
        const u32 i = index++;
        const DataTree::Node* prop = child->find_child("prop");
        const DataTree::Attribute* effect = child->find_attribute("effect");
        if (!prop) {
            Log::warning(Channel, "missing \"prop\" node, ignoring interaction-desc [%u]\n", i);
            continue;
        }
        if (!effect || effect->type() != DataTree::typeString) {
            Log::warning(Channel, "missing \"effect\" field, ignoring interaccion-desc [%u]\n", i);
            continue;
        }
        InteractionDesc* d = new (std::nothrow) InteractionDesc();
        if (!d || list.push_back(d) == Array<InteractionDesc*>::npos) {
            delete d;
            break;
        }
        d->effect_name.assign(effect->get_string());
        d->effect_hash = StringUtil::hash(d->effect_name.text());
        d->props.load(prop);
    }
    Log::note(Channel, "%u interaction-descs added\n", list.count());
}

} // namespace game3d
