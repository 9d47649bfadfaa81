// Item: the plainest actor kind (class "Item", log channel "Item"). An item shows the visual representation its
// prototype describes and does nothing else of its own; the weapon kind derives from it.
//
// The kind's class object keeps one ItemPrototype ("game3d.Item.Prototype") per subclass (g_ActorKind.h) and
// creates an item from the prototype of a subclass: the class record and the prototype's subclass text name it,
// the prototype's tags are ORed into its tags, its visual representation is built from "visual", the subclass's
// initial variables are written into the store, and it takes the creation transform (the physics not registered
// again). An item selects no default skin, binds no animations and has no pivot or default behaviour. An unknown
// subclass logs "can't create Item of unknown sub-class \"%s\"\n" and gives null. The class answers 0 for every
// subclass's tags and every alias with itself.
//
// Skins are those of the first multi-mesh part (KindSkins); the warning of an unknown name goes to "Item".
// Releasing an item lets every node hanging on its node go (each keeps its place and loses its parent), then runs
// the base release. Every other operation is the base's or does nothing.
//
// initialize_module registers the class object with the actor class registry and uninitialize_module unregisters
// it; the prototypes stay with the class object until the process ends. Main thread only.
#pragma once

#include "Engine/Game3D/Actor/g_Actor.h"
#include "Engine/Game3D/Actor/g_ItemPrototype.h"
#include "Engine/Game3D/Kinds/g_ActorKind.h"

namespace game3d {

class Item : public Actor {
public:
    static constexpr const char* Channel = "Item";
    // The class name record "Item"; its hash is the class id of every item.
    static const ShortName ClassName;
    using Class = KindClass<ItemPrototype>;

    // The weapon kind constructs its base part through it.
    Item(const ShortName* class_name, const ShortName* subclass_name);
    ~Item() override = default;
    Item(const Item&) = delete;
    Item& operator=(const Item&) = delete;

    u32 skin_count() const override { return KindSkins::count(*this); }
    const char* skin_name(u32 index) const override { return KindSkins::name(*this, index); }
    u32 current_skin() const override { return KindSkins::current(*this); }
    bool select_skin_by_name(const char* name) override { return KindSkins::select_by_name(*this, name, Channel); }
    bool select_skin(u32 index) override { return KindSkins::select(*this, index); }
    void release() override;
    void place_at(f32 x, f32 y, f32 z) override {
        (void)x;
        (void)y;
        (void)z;
    }
    void reserved_hook3(u32 a, u32 b, u32 c) override {
        (void)a;
        (void)b;
        (void)c;
    }
    void place(const Matrix4& world) override { (void)world; }
    void reserved_hook2a(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    void reserved_hook2b(u32 a, u32 b) override {
        (void)a;
        (void)b;
    }
    // A named command for the kind (the weapon's trigger and mode commands); an item does nothing.
    virtual void handle_command(const ShortName& command) { (void)command; }
    void command(const ShortName& name) { handle_command(name); }

    // The kind's class object (made on the first call) and its module hooks.
    static Class& actor_class();
    static void initialize_module();
    static void uninitialize_module();
};

} // namespace game3d
