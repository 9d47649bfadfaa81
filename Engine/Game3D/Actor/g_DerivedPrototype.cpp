#include "Engine/Game3D/Actor/g_DerivedPrototype.h"

#include "Core/da/da_Utility.h"

namespace game3d {

namespace {

// The root's child named after the interface's own table ("Prototype"), loaded; false without a word when the
// tree has no such block.
bool load_prototype_block(Serializable& s, const DataTree& tree) {
    if (tree.root() < 0)
        return false;
    const DataTree::Node* root = tree.node(u32(tree.root()));
    const DataTree::Node* block = root ? root->find_child(s.table()->name()) : nullptr;
    return block && s.load(block);
}

} // namespace

DerivedPrototypeInterface::DerivedPrototypeInterface(BasePrototype* prototype, const AttributeTable* own)
    : Serializable(prototype, own, &BasePrototype::attribute_table()) {}

bool DerivedPrototypeInterface::load_stream(InStream* stream) {
    if (!stream || !table())
        return false;
    DataTree tree;
    return DataUtility::parse_stream(stream, &tree) && load_prototype_block(*this, tree);
}

bool DerivedPrototypeInterface::load_file(const char* file_name) {
    if (!file_name || !table())
        return false;
    DataTree tree;
    return DataUtility::parse_file(file_name, &tree) && load_prototype_block(*this, tree);
}

Serializable* DerivedPrototypeInterface::get_or_create(BasePrototype& prototype, void* key, const AttributeTable& own) {
    if (Serializable* s = find(key))
        return s;
    Serializable* s = new (std::nothrow) DerivedPrototypeInterface(&prototype, &own);
    if (s)
        register_interface(s, key);
    return s;
}

} // namespace game3d
