#include "Core/da/da_ConfigValues.h"

#include "Core/base/Log.h"

#include <cmath>

const DataTree::Attribute* ConfigValues::find(const DataTree::Node* node, const char* key, DataTree::Type type) const {
    if (!node)
        return nullptr;
    const DataTree::Attribute* a = node->find_attribute(key);
    if (!a)
        return nullptr;
    const bool number = type == DataTree::typeNumber;
    if (a->type() == type || (number && a->type() == DataTree::typeBinaryFloat))
        return a;
    if (_channel) {
        Log::error(_channel, "\"%s\" of \"%s\" must be a %s, keeping its default\n", key, node->name(),
                   number ? "number" : (type == DataTree::typeBool ? "bool" : "text"));
    } else if (number) {
        (void)a->get_number(); // for its type assertion
    } else if (type == DataTree::typeBool) {
        (void)a->get_bool();
    } else {
        (void)a->get_string();
    }
    return nullptr;
}

bool ConfigValues::read_bool(const DataTree::Node* node, const char* key, bool& value) const {
    const DataTree::Attribute* a = find(node, key, DataTree::typeBool);
    if (a)
        value = a->get_bool();
    return a != nullptr;
}

bool ConfigValues::read_number(const DataTree::Node* node, const char* key, f32& value) const {
    const DataTree::Attribute* a = find(node, key, DataTree::typeNumber);
    if (!a)
        return false;
    const f32 number = a->get_number();
    if (_channel && std::isnan(number)) {
        Log::error(_channel, "\"%s\" of \"%s\" is not a number, keeping its default\n", key, node->name());
        return false;
    }
    value = number;
    return true;
}

bool ConfigValues::read_u32(const DataTree::Node* node, const char* key, u32& value) const {
    f32 number = 0.0f;
    if (!read_number(node, key, number))
        return false;
    value = to_u32(number);
    return true;
}

bool ConfigValues::read_string(const DataTree::Node* node, const char* key, const char*& value) const {
    const DataTree::Attribute* a = find(node, key, DataTree::typeString);
    if (a)
        value = a->get_string();
    return a != nullptr;
}

u32 ConfigValues::to_u32(f32 value) {
    if (!(value >= 1.0f))
        return 0;
    if (value >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return u32(value);
}
