// The actor class registry, its prototype table, the descriptor files and the prototypes' initial variables.
#include "Engine/Game3D/Actor/g_ActorClass.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Parser.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"
#include "Engine/Animation/ani_GenericAnimation.h"
#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Rep/g_RepAni.h"
#include "Engine/Game3D/World/g_SharedData.h"

#include <cstring>
#include <new>

namespace game3d {

namespace {

constexpr const char* Channel = "game3d::Actor";
constexpr const char* KindChannel = "Actor";
// The package file system.
constexpr u32 PackageFs = 3;

Array<ActorClass*>& class_registry() {
    static Array<ActorClass*> classes;
    return classes;
}

struct ClassSlot {
    u32 class_id;
    PrototypeTable::Record records[PrototypeTable::SubclassRecords];
};

ClassSlot* class_slots() {
    static ClassSlot* slots = new ClassSlot[PrototypeTable::ClassSlots]();
    return slots;
}

// The sets, owned here and deleted with the list at exit.
struct VarSets {
    Array<PrototypeVarSet*> sets;
    ~VarSets() {
        for (PrototypeVarSet* set : sets)
            delete set;
    }
};

Array<PrototypeVarSet*>& var_sets() {
    static VarSets owner;
    return owner.sets;
}

const char* class_text(const ActorClass* actor_class) {
    const ShortName* name = actor_class ? actor_class->class_name() : nullptr;
    return name ? name->text() : "";
}

u32 class_hash(const ActorClass* actor_class) {
    const ShortName* name = actor_class ? actor_class->class_name() : nullptr;
    return name ? name->hash() : 0;
}

u32 hash_of(const char* text) {
    return text ? StringUtil::hash(text) : 0;
}

const char* string_attribute(const DataTree::Node* node, const char* name) {
    const DataTree::Attribute* a = node ? node->find_attribute(name) : nullptr;
    return a && a->type() == DataTree::typeString ? a->get_string() : nullptr;
}

// One "var" section ("number", "boolean" or "string") of a "vars" node into the set.
void read_var_section(const DataTree::Node* section, u32 type, const char* kind, PrototypeVarSet& set) {
    if (!section)
        return;
    SharedData& store = SharedData::actors();
    u32 index = 0;
    for (const DataTree::Node* var : section->children()) {
        if (std::strcmp(var->name(), "var") != 0)
            continue;
        const u32 at = index++;
        const char* name = string_attribute(var, "name");
        if (!name) {
            Log::error(Channel, "no \"name\" specified, ignoring %s-var [%u]\n", kind, at);
            continue;
        }
        const DataTree::Attribute* value = var->find_attribute("value");
        if (!value) {
            Log::error(Channel, "no \"value\" specified, ignoring %s-var \"%s\"\n", kind, name);
            continue;
        }
        // A value of another type is reported and the variable skipped.
        const i32 t = value->type();
        if (type == DataTree::typeNumber) {
            if (!ASSERT_TEXT(t == DataTree::typeNumber || t == DataTree::typeBinaryFloat,
                             "_type == typeNumber || _type == typeBinaryFloat"))
                continue;
            const PrototypeVarSet::Number entry{store.register_number_var(name), value->get_number()};
            set.numbers.push_back(entry);
        } else if (type == DataTree::typeBool) {
            if (!ASSERT_TEXT(t == DataTree::typeBool, "_type == typeBool"))
                continue;
            const PrototypeVarSet::Boolean entry{store.register_boolean_var(name), u8(value->get_bool() ? 1 : 0)};
            set.booleans.push_back(entry);
        } else {
            if (!ASSERT_TEXT(t == DataTree::typeString, "_type == typeString"))
                continue;
            PrototypeVarSet::String entry{store.register_string_var(name), FixedString<32>(value->get_string())};
            set.strings.push_back(entry);
        }
    }
}

// The "vars" of the node into its class.subclass's set; replace empties a set that exists first.
void read_prototype_vars(const DataTree::Node* node, bool replace) {
    const char* cls = string_attribute(node, "class");
    if (!cls) {
        Log::error(Channel, "no \"class\" specified, ignoring vars processing\n");
        return;
    }
    const char* subcls = string_attribute(node, "subclass");
    if (!subcls) {
        Log::error(Channel, "no \"subclass\" specified, ignoring vars processing for \"%s\"\n", cls);
        return;
    }
    PrototypeVarSet* set = PrototypeVarSet::find(hash_of(cls), hash_of(subcls));
    if (set && replace) {
        set->numbers.clear();
        set->booleans.clear();
        set->strings.clear();
    }
    const DataTree::Node* vars = node->find_child("vars");
    if (!vars)
        return;
    const DataTree::Node* numbers = vars->find_child("number");
    const DataTree::Node* booleans = vars->find_child("boolean");
    const DataTree::Node* strings = vars->find_child("string");
    if (!set && (numbers || booleans || strings))
        set = PrototypeVarSet::add(hash_of(cls), hash_of(subcls));
    if (!set)
        return;
    read_var_section(numbers, DataTree::typeNumber, "number", *set);
    read_var_section(booleans, DataTree::typeBool, "boolean", *set);
    read_var_section(strings, DataTree::typeString, "string", *set);
}

// add_prototype and reload_prototype.
bool read_prototype(const DataTree::Node* node, bool reload) {
    const char* cls = string_attribute(node, "class");
    if (!cls) {
        Log::error(Channel, "desc has no \"class\" specified, ignoring prototype\n");
        return false;
    }
    const char* subcls = string_attribute(node, "subclass");
    ActorClass* actor_class = Actor::find_class(hash_of(cls));
    if (!actor_class) {
        if (subcls)
            Log::warning(KindChannel, "ignoring subclass \"%s\" of unknown class \"%s\"\n", subcls, cls);
        else
            Log::warning(KindChannel, "ignoring descriptor of unknown class \"%s\" (no subclass)\n", cls);
        return false;
    }
    if (!subcls) {
        Log::error(Channel, "desc has no \"subclass\" specified, ignoring prototype (class \"%s\")\n", cls);
        return false;
    }
    const bool result = reload ? actor_class->reload_prototype(subcls, node) : actor_class->add_prototype(subcls, node);
    if (!result)
        return false;
    read_prototype_vars(node, reload);
    if (reload) {
        Log::debug(Channel, "reloaded \"%s.%s\" prototype\n", cls, subcls);
        return true;
    }
    const u32 subclass_hash = hash_of(subcls);
    if (ASSERT_TEXT(subclass_hash != 0, "key != 0")) {
        const u32 class_id = class_hash(actor_class);
        if (PrototypeTable::find_class(class_id) == PrototypeTable::None)
            Log::error(Channel, "class \"%s\" has no prototype slot, subclass \"%s\" not recorded\n", cls, subcls);
        else if (!PrototypeTable::claim_subclass(class_id, subclass_hash, subcls))
            Log::error(Channel, "subclass table of class \"%s\" is full, subclass \"%s\" not recorded\n", cls, subcls);
    }
    Log::debug(Channel, "added \"%s.%s\" prototype\n", cls, subcls);
    return true;
}

// load_desc and reload_desc.
bool read_desc(const char* path, bool reload) {
    FileSystem* fs = FileSystem::Instance(PackageFs);
    InStream* stream = path && fs ? fs->open_input(path) : nullptr;
    if (!stream)
        return false;
    DataTree tree;
    DataParser parser;
    parser.use_archive(true);
    if (!parser.parse(stream, path, &tree)) {
        fs->close(stream);
        return false;
    }
    const DataTree::Node* node = tree.get_node("/actor");
    if (!node) {
        Log::error(Channel, "\"%s\" has no root-node \"actor\", desc ignored\n", path);
        fs->close(stream);
        return false;
    }
    const bool result = reload ? Actor::reload_prototype(node) : Actor::add_prototype(node);
    if (!result)
        Log::warning(Channel, "the descriptor \"%s\" is not loaded\n", path);
    if (!reload) {
        const char* cls = string_attribute(node, "class");
        const char* subcls = string_attribute(node, "subclass");
        if (cls && subcls)
            if (PrototypeTable::Record* record = PrototypeTable::find_subclass(hash_of(cls), hash_of(subcls)))
                record->desc_path.assign(path);
    }
    fs->close(stream);
    return result;
}

} // namespace

// ---- the prototype table ----

u32 PrototypeTable::claim_class(u32 class_id) {
    ClassSlot* slots = class_slots();
    if (!slots || class_id == 0)
        return None;
    const u32 home = class_id & (ClassSlots - 1);
    for (u32 i = 0; i < ClassSlots; ++i) {
        const u32 at = (home + i) & (ClassSlots - 1);
        if (slots[at].class_id == 0 || slots[at].class_id == class_id) {
            slots[at].class_id = class_id;
            return at;
        }
    }
    return None;
}

u32 PrototypeTable::find_class(u32 class_id) {
    ClassSlot* slots = class_slots();
    if (!slots || class_id == 0)
        return None;
    const u32 home = class_id & (ClassSlots - 1);
    for (u32 i = 0; i < ClassSlots; ++i) {
        const u32 at = (home + i) & (ClassSlots - 1);
        if (slots[at].class_id == class_id)
            return at;
    }
    return None;
}

void PrototypeTable::free_class(u32 class_id) {
    const u32 at = find_class(class_id);
    if (at != None)
        class_slots()[at].class_id = 0;
}

PrototypeTable::Record* PrototypeTable::claim_subclass(u32 class_id, u32 subclass_hash, const char* subclass_name) {
    const u32 slot = find_class(class_id);
    if (slot == None || subclass_hash == 0)
        return nullptr;
    Record* records = class_slots()[slot].records;
    const u32 home = subclass_hash & (SubclassRecords - 1);
    for (u32 i = 0; i < SubclassRecords; ++i) {
        Record& r = records[(home + i) & (SubclassRecords - 1)];
        if (r.hash == 0 || r.hash == subclass_hash) {
            r.hash = subclass_hash;
            r.name.assign(subclass_name ? subclass_name : "");
            return &r;
        }
    }
    return nullptr;
}

PrototypeTable::Record* PrototypeTable::find_subclass(u32 class_id, u32 subclass_hash) {
    const u32 slot = find_class(class_id);
    if (slot == None || subclass_hash == 0)
        return nullptr;
    Record* records = class_slots()[slot].records;
    const u32 home = subclass_hash & (SubclassRecords - 1);
    for (u32 i = 0; i < SubclassRecords; ++i) {
        Record& r = records[(home + i) & (SubclassRecords - 1)];
        if (r.hash == subclass_hash)
            return &r;
    }
    return nullptr;
}

// ---- the initial variables ----

PrototypeVarSet* PrototypeVarSet::find(u32 class_hash, u32 subclass_hash) {
    for (PrototypeVarSet* set : var_sets())
        if (set->class_hash == class_hash && set->subclass_hash == subclass_hash)
            return set;
    return nullptr;
}

PrototypeVarSet* PrototypeVarSet::add(u32 class_hash, u32 subclass_hash) {
    PrototypeVarSet* set = new (std::nothrow) PrototypeVarSet();
    if (!set || var_sets().push_back(set) == Array<PrototypeVarSet*>::npos) {
        delete set;
        Log::error(Channel, "no memory for the initial variables of a prototype\n");
        return nullptr;
    }
    set->class_hash = class_hash;
    set->subclass_hash = subclass_hash;
    return set;
}

u32 PrototypeVarSet::count() {
    return var_sets().count();
}

// ---- the registry ----

void Actor::register_class(ActorClass* actor_class) {
    if (!actor_class) {
        Log::error(Channel, "null class, ignoring registration\n");
        return;
    }
    class_registry().push_back(actor_class);
    const u32 key = class_hash(actor_class);
    if (ASSERT_TEXT(key != 0, "key != 0") && PrototypeTable::claim_class(key) == PrototypeTable::None)
        Log::error(Channel, "class table is full, class \"%s\" has no prototype slot\n", class_text(actor_class));
    Log::debug(Channel, "\"%s\" class registered\n", class_text(actor_class));
}

void Actor::unregister_class(ActorClass* actor_class) {
    Array<ActorClass*>& classes = class_registry();
    for (u32 i = 0; actor_class && i < classes.count(); ++i)
        if (classes[i] == actor_class) {
            PrototypeTable::free_class(class_hash(actor_class));
            classes.erase(classes.data() + i);
            Log::debug(Channel, "\"%s\" class un-registered\n", class_text(actor_class));
            return;
        }
    Log::warning(Channel, "ignoring non-registered class \"%s\" un-registration\n", class_text(actor_class));
}

ActorClass* Actor::find_class(u32 class_id) {
    for (ActorClass* actor_class : class_registry())
        if (class_hash(actor_class) == class_id)
            return actor_class;
    return nullptr;
}

u32 Actor::prototype_tags(const char* cls, const char* subcls) {
    ActorClass* actor_class = cls ? find_class(hash_of(cls)) : nullptr;
    return actor_class ? actor_class->prototype_tags(subcls) : 0;
}

// ---- descriptors and prototypes ----

bool Actor::load_desc(const char* path) {
    return read_desc(path, false);
}

bool Actor::reload_desc(const char* path) {
    return read_desc(path, true);
}

bool Actor::add_prototype(const DataTree::Node* node) {
    return read_prototype(node, false);
}

bool Actor::reload_prototype(const DataTree::Node* node) {
    return read_prototype(node, true);
}

void Actor::load_prototype_vars(const DataTree::Node* node) {
    read_prototype_vars(node, false);
}

void Actor::init_vars_from_prototype(Actor* actor) {
    const PrototypeVarSet* set = actor ? PrototypeVarSet::find(actor->class_id(), actor->subclass_id()) : nullptr;
    if (!set)
        return;
    SharedData& store = SharedData::actors();
    for (const PrototypeVarSet::Number& v : set->numbers)
        store.set_number_var(actor->uid(), v.name_hash, v.value);
    for (const PrototypeVarSet::Boolean& v : set->booleans)
        store.set_boolean_var(actor->uid(), v.name_hash, v.value != 0);
    for (const PrototypeVarSet::String& v : set->strings)
        store.set_string_var(actor->uid(), v.name_hash, v.value.text());
}

namespace {

const PrototypeVarSet::Number* first_number(const PrototypeVarSet& set, u32 hash) {
    for (const PrototypeVarSet::Number& v : set.numbers)
        if (v.name_hash == hash)
            return &v;
    return nullptr;
}

} // namespace

f32 Actor::prototype_number_var(const char* cls, const char* subcls, const char* name) {
    const PrototypeVarSet* set = PrototypeVarSet::find(hash_of(cls), hash_of(subcls));
    if (!set) {
        Log::error(Channel, "can't find initial var-values for %s.%s\n", cls ? cls : "", subcls ? subcls : "");
        return 0.0f;
    }
    const PrototypeVarSet::Number* v = first_number(*set, hash_of(name));
    if (!v) {
        Log::warning(Channel, "there's no initial-value for var named \"%s\" in %s.%s\n", name ? name : "",
                     cls ? cls : "", subcls ? subcls : "");
        return 0.0f;
    }
    return v->value;
}

bool Actor::prototype_has_number_var(const char* cls, const char* subcls, const char* name) {
    const PrototypeVarSet* set = PrototypeVarSet::find(hash_of(cls), hash_of(subcls));
    return set && first_number(*set, hash_of(name));
}

// ---- creation descriptors, start times, generic animation sets ----

ActorCreateDesc ActorCreateDesc::make(const char* class_name, const char* subclass_name, const Matrix4& world,
                                      const char* label) {
    ActorCreateDesc desc;
    desc.class_name = class_name;
    desc.subclass_name = subclass_name;
    desc.world = world;
    desc.label = label;
    return desc;
}

u32 StartTimeGenerator::draw() {
    const u32 result = _s[1];
    const u32 sum = _s[0] + _s[1] + _s[2];
    const u32 t = 2u * sum + ((sum & 0x70000000u) ? 1u : 0u);
    _s[0] = _s[1];
    _s[1] = _s[2];
    _s[2] = t;
    return result;
}

StartTimeGenerator& StartTimeGenerator::representation() {
    static StartTimeGenerator generator;
    return generator;
}

StartTimeGenerator& StartTimeGenerator::generic() {
    static StartTimeGenerator generator;
    return generator;
}

template <class Animation> void AnimationSet<Animation>::clear() {
    for (u32 i = 0; i < _count; ++i)
        delete _slots[i].animation;
    delete[] _slots;
    _slots = nullptr;
    _count = 0;
}

template <class Animation> bool AnimationSet<Animation>::reset(u32 n) {
    clear();
    if (n == 0)
        return true;
    _slots = new (std::nothrow) Slot[n]();
    if (!_slots)
        return false;
    _count = n;
    return true;
}

template class AnimationSet<ani2::GenericAnimation>;
template class AnimationSet<RepAni>;

} // namespace game3d
