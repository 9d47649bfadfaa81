// What the actor kinds share: the prototype table of a kind, its class object over that table, and the skin
// operations of the kinds that show a multi-mesh.
//
// KindPrototypes<P> holds one prototype record P (a derived prototype: BasePrototype, then the kind's own members,
// with P::reset and P::view) per subclass, keyed by StringUtil::hash of the subclass name. The entries are sorted
// by key in ascending unsigned order, unique by key, and found by the core's lower-bound search; the table grows by
// 8 entries at a time. Each record lives in an allocation of its own, since its reflection interfaces are filed
// under its address: the table moves only pointers when it grows, and a record stays where it is for as long as
// it is listed. A record ends by its destructor, which releases both of its interfaces, before its memory is freed.
//
// Reading a description into a record: the record is reset to the defaults of BasePrototype and of the kind, then
// the node is loaded through the record's interface (BasePrototype's members; the kind's own ones only when that
// part loaded). Members the node does not name keep their defaults.
//
// KindClass<P> is the class object of a kind over such a table: add_prototype and reload_prototype read
// descriptions into it, prototype_tags answers 0 and resolve_alias the name itself; the kind supplies create and
// overrides what it answers otherwise. Main thread only.
#pragma once

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/ct/Sort.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Tree.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/FixedString.h"
#include "Core/str/StringUtil.h"
#include "Engine/Game3D/Actor/g_ActorClass.h"
#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include <cstring>

class VisualMultiMesh;

namespace game3d {

class Actor;

template <class P> class KindPrototypes {
public:
    struct Entry {
        u32 key;
        P* prototype;
    };
    static constexpr u32 GrowthStep = 8;

    // channel: the kind's log channel, for the refusals the table logs.
    explicit KindPrototypes(const char* channel) : _channel(channel) {}
    ~KindPrototypes() { clear(); }
    KindPrototypes(const KindPrototypes&) = delete;
    KindPrototypes& operator=(const KindPrototypes&) = delete;

    // The record of the subclass hash or name; null when the table has none.
    P* find(u32 key) const {
        const u32 at = lower_bound(key);
        return at < _entries.count() && _entries.data()[at].key == key ? _entries.data()[at].prototype : nullptr;
    }
    P* find(const char* subclass) const { return subclass ? find(StringUtil::hash(subclass)) : nullptr; }

    // The description of the subclass into its record: a listed subclass's record is read again in place, any
    // other gets a new record at its ordered place. True; false, with an error and the table unchanged, for a
    // null subclass name or when no memory is left.
    bool add(const char* subclass, const DataTree::Node* node) {
        if (!subclass) {
            Log::error(_channel, "prototype without a sub-class name, ignoring it\n");
            return false;
        }
        const u32 key = StringUtil::hash(subclass);
        const u32 at = lower_bound(key);
        if (at < _entries.count() && _entries.data()[at].key == key) {
            read(*_entries.data()[at].prototype, node);
            return true;
        }
        P* prototype = make();
        if (!prototype) {
            Log::error(_channel, "no memory for the prototype of \"%s\", ignoring it\n", subclass);
            return false;
        }
        read(*prototype, node);
        const Entry entry{key, prototype};
        if (_entries.insert_raw(at, 1, &entry, GrowthStep) == Array<Entry>::npos) {
            destroy(prototype);
            Log::error(_channel, "no memory for the prototype table, \"%s\" not added\n", subclass);
            return false;
        }
        return true;
    }

    // The description into the listed record of the subclass, in place; live actors are not touched. An
    // unlisted subclass is the assertion "proto" and changes nothing; false then.
    bool reload(const char* subclass, const DataTree::Node* node) {
        P* prototype = find(subclass);
        if (!ASSERT_TEXT(prototype, "proto"))
            return false;
        read(*prototype, node);
        return true;
    }

    u32 count() const { return _entries.count(); }
    // The key of entry i in table order; 0 past the end.
    u32 key(u32 i) const { return i < _entries.count() ? _entries.data()[i].key : 0; }
    // The storage's room, in entries.
    u32 capacity() const { return _entries.capacity(); }
    // Ends and frees every record; the table is empty afterwards.
    void clear() {
        for (u32 i = 0; i < _entries.count(); ++i)
            destroy(_entries.data()[i].prototype);
        _entries.clear();
    }

private:
    u32 lower_bound(u32 key) const {
        return containers::lower_bound(_entries.data(), _entries.count(),
                                       [key](const Entry& e) { return e.key < key; });
    }
    // A zero-filled, constructed record in an allocation of its own, its interface made; null without memory.
    static P* make() {
        Serializable* view = create_derived_prototype<P>();
        return view ? static_cast<P*>(static_cast<BasePrototype*>(view->object())) : nullptr;
    }
    static void destroy(P* prototype) {
        if (!prototype)
            return;
        prototype->~P();
        MemoryManager::free(prototype);
    }
    static void read(P& prototype, const DataTree::Node* node) {
        P::reset(prototype);
        if (Serializable* view = prototype.view())
            view->load(node);
    }

    Array<Entry> _entries;
    const char* _channel;
};

template <class P> class KindClass : public ActorClass {
public:
    // name: the kind's class name record; channel: its log channel.
    KindClass(const ShortName& name, const char* channel) : _name(name), _prototypes(channel) {}

    const ShortName* class_name() const override { return &_name; }
    // True; false only when the table could not take the record.
    bool add_prototype(const char* subclass, const DataTree::Node* node) override {
        return _prototypes.add(subclass, node);
    }
    // False, after the assertion "proto", for a subclass the table does not list.
    bool reload_prototype(const char* subclass, const DataTree::Node* node) override {
        return _prototypes.reload(subclass, node);
    }
    u32 prototype_tags(const char* subclass) override {
        (void)subclass;
        return 0;
    }

    KindPrototypes<P>& prototypes() { return _prototypes; }
    const KindPrototypes<P>& prototypes() const { return _prototypes; }

private:
    ShortName _name;
    KindPrototypes<P> _prototypes;
};

// The class object of a kind whose prototypes name animation aliases and tags (the pawn and what builds on it, the
// decoration, the character): resolve_alias answers the name of the subclass's first "animation_alias" entry whose
// alias is the name (case counts), else the name itself; prototype_tags the subclass's tag mask, 0 for a subclass
// the table does not list.
template <class P> class AliasedKindClass : public KindClass<P> {
public:
    using KindClass<P>::KindClass;

    const char* resolve_alias(u32 subclass_hash, const char* name) override {
        const P* prototype = this->prototypes().find(subclass_hash);
        if (!prototype || !name)
            return name;
        const auto& entries = prototype->animation_alias.entry;
        for (u32 i = 0; i < entries.count(); ++i)
            if (std::strcmp(entries[i].alias.text(), name) == 0)
                return entries[i].name.text();
        return name;
    }

    u32 prototype_tags(const char* subclass) override {
        const P* prototype = this->prototypes().find(subclass);
        return prototype ? prototype->tags.mask() : 0;
    }
};

// The skin operations on an actor's first multi-mesh part (the first part, in part order, of the multi-mesh type)
// and its mesh object. Without a visual representation, such a part or its mesh object they answer as the actor
// base does: 1 skin named "base", skin 0, and no selection (false, no message).
struct KindSkins {
    // The mesh object of the actor's first multi-mesh part; null without such a part or object.
    static VisualMultiMesh* first_mesh(const Actor& actor);
    static u32 count(const Actor& actor);
    // The mesh's skin name at the index (null beyond its skins).
    static const char* name(const Actor& actor, u32 index);
    static u32 current(const Actor& actor);
    // Hands the index to the mesh's selection (which warns about an index beyond its skins); true.
    static bool select(Actor& actor, u32 index);
    // Selects the first skin, from index 0 upwards, whose name equals name ignoring case; true. No such skin
    // warns "ignoring unknown skin \"%s\"\n" on the channel and keeps the selection; false.
    static bool select_by_name(Actor& actor, const char* name, const char* channel);
};

} // namespace game3d
