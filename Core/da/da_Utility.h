// DataUtility: parsing a stream or a file into a DataTree with a temporary parser, and the raw value
// word of a numeric attribute.
#pragma once

#include "Core/base/Types.h"
#include "Core/da/da_Tree.h"

class InStream;

namespace DataUtility {

// Parses with the format detected from the first bytes; includes are read from the disk. Messages name the
// document by name (the file the stream reads), "stream" without one.
bool parse_stream(InStream* stream, DataTree* tree, const char* name = "stream");
// Opens the file through the archive slot of the file-system table (the disk when no archive is
// there); false, with the tree untouched, when it does not open. Includes are read the same way.
bool parse_file(const char* name, DataTree* tree);
// The 32-bit value word (a float's bits) of the node's attribute of that name when it is a number
// (typeNumber or typeBinaryFloat); false, with *val untouched, otherwise.
bool get_number_bits(const DataTree::Node* node, const char* name, u32* val);

} // namespace DataUtility
