// ConfigValues: typed reads of a configuration node's attributes, each with a default.
//
// Every read takes the node (null reads as a node without attributes), the key, and the variable
// that holds the default. It answers true and sets the variable when the attribute is there with
// the requested type. It answers false and leaves the default when the node or the attribute is
// missing, and when the attribute has another type; that is reported by the kind of reader:
//   logging(channel)  the error "\"%s\" of \"%s\" must be a %s, keeping its default\n" (key, node
//                     name, "bool", "number" or "text") on the channel;
//   asserting()       the type assertion of the attribute's getter ("_type == typeBool",
//                     "_type == typeNumber || _type == typeBinaryFloat", "_type == typeString"),
//                     and no log line of the reader's own.
// A number is an attribute of typeNumber or typeBinaryFloat. A logging reader also refuses a
// number that is NaN, with the error "\"%s\" of \"%s\" is not a number, keeping its default\n"; an
// asserting one reads it as it is (and as 0 for read_u32).
#pragma once

#include "Core/base/Types.h"
#include "Core/da/da_Tree.h"

class ConfigValues {
public:
    // channel: a text that lives as long as the reader.
    static constexpr ConfigValues logging(const char* channel) { return ConfigValues(channel); }
    static constexpr ConfigValues asserting() { return ConfigValues(nullptr); }

    bool read_bool(const DataTree::Node* node, const char* key, bool& value) const;
    bool read_number(const DataTree::Node* node, const char* key, f32& value) const;
    // A number converted by to_u32.
    bool read_u32(const DataTree::Node* node, const char* key, u32& value) const;
    // The text stays in the tree: valid while the tree holds the attribute.
    bool read_string(const DataTree::Node* node, const char* key, const char*& value) const;

    // A configured number as u32: truncated toward zero; below 1 and NaN give 0, and values from
    // 2^32 on give 0xFFFFFFFF.
    static u32 to_u32(f32 value);

private:
    // channel null: asserting.
    explicit constexpr ConfigValues(const char* channel) : _channel(channel) {}

    // The attribute when it has the type (typeNumber also takes typeBinaryFloat); null when it is
    // missing, and null after the report when it has another type. type is typeBool, typeNumber or
    // typeString.
    const DataTree::Attribute* find(const DataTree::Node* node, const char* key, DataTree::Type type) const;

    const char* _channel;
};
