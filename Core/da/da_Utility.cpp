#include "Core/da/da_Utility.h"

#include "Core/base/Debug.h"
#include "Core/da/da_FileSource.h"
#include "Core/da/da_Parser.h"

namespace DataUtility {

bool parse_stream(InStream* stream, DataTree* tree, const char* name) {
    DataParser parser;
    return parser.parse(stream, name, tree, DataParser::formatDetect);
}

bool parse_file(const char* name, DataTree* tree) {
    DataFileSource* files = DataFileSource::Instance(DataFileSource::ArchiveSlot);
    InStream* stream = name ? files->open(name) : nullptr;
    if (!stream)
        return false;
    DataParser parser;
    parser.use_archive(true);
    const bool ok = parser.parse(stream, name, tree, DataParser::formatDetect);
    files->close(stream);
    return ok;
}

bool get_number_bits(const DataTree::Node* node, const char* name, u32* val) {
    const bool have_node = ASSERT(node);
    if (!ASSERT(val) || !have_node)
        return false;
    const DataTree::Attribute* a = node->find_attribute(name);
    if (!a || (a->type() != DataTree::typeNumber && a->type() != DataTree::typeBinaryFloat))
        return false;
    *val = a->value_bits();
    return true;
}

} // namespace DataUtility
