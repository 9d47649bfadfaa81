#include "Engine/Game3D/Kinds/g_Item.h"

#include <new>

namespace game3d {

namespace {

class ItemClass : public Item::Class {
public:
    ItemClass() : Item::Class(Item::ClassName, Item::Channel) {}

    Actor* create(const char* subclass, const Matrix4* world) override {
        const ItemPrototype* prototype = prototypes().find(subclass);
        if (!prototype) {
            Log::error(Item::Channel, "can't create Item of unknown sub-class \"%s\"\n", subclass ? subclass : "");
            return nullptr;
        }
        const ShortName subclass_name(prototype->subclass.text());
        Item* item = new (std::nothrow) Item(&Item::ClassName, &subclass_name);
        if (!item) {
            Log::error(Item::Channel, "no memory for an Item of sub-class \"%s\"\n", subclass);
            return nullptr;
        }
        item->set_tag(prototype->tags.mask());
        item->build_visual_representation(prototype->visual);
        Actor::init_vars_from_prototype(item);
        item->set_world_matrix(world ? *world : Matrix4(), false);
        return item;
    }
};

} // namespace

const ShortName Item::ClassName("Item");

Item::Item(const ShortName* class_name, const ShortName* subclass_name) : Actor(class_name, subclass_name) {}

void Item::release() {
    release_children();
    Actor::release();
}

Item::Class& Item::actor_class() {
    static ItemClass object;
    return object;
}

void Item::initialize_module() {
    Actor::register_class(&actor_class());
}

void Item::uninitialize_module() {
    Actor::unregister_class(&actor_class());
}

} // namespace game3d
