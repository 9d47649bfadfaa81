// Writes a DataTree as a compiled configuration file ("TCB3"): a 16-byte header (signature, method,
// packed size, unpacked size; little-endian), then the payload stored as is (method 0) or compressed
// with LZF (method 1) or LZ4 (method 4, with the library's high-compression matcher). The payload is the
// name table (every node name, attribute name and string value once) followed by the node records depth
// first. Reading the result back with DataParser gives the same tree, without the attributes' source texts.
#pragma once

#include "Core/base/Types.h"

#include <string>
#include <vector>

class DataTree;

namespace tcb {

// Appends the file's bytes to out. False with the reason in error (out then unchanged) when the tree has
// no root, more than 65,535 distinct names, more than 65,535 attributes in a node, a UTF-16 text of
// more than 1,023 UTF-8 bytes, or the compressor fails.
bool write(const DataTree& tree, u32 method, std::vector<u8>& out, std::string& error);

} // namespace tcb
