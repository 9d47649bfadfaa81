// What the writers of .tc descriptions share: the text parsed into a DataTree, and a block of the root.
#pragma once

#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"

#include <string>

namespace tc_source {

// Parses the text form; false with the parser's message (without its closing line breaks) in error.
inline bool parse(const std::string& source, DataTree& tree, std::string& error) {
    DataParser parser;
    InMemStream stream(source.data(), u32(source.size()));
    if (!parser.parse(&stream, &tree, DataParser::formatText)) {
        error = parser.error_text();
        while (!error.empty() && error.back() == '\n')
            error.pop_back();
        return false;
    }
    return true;
}

// The root's block of that name, or null with the error "no "<name>" block".
inline DataTree::Node* block(DataTree& tree, const char* name, std::string& error) {
    DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
    DataTree::Node* found = root ? root->find_child(name) : nullptr;
    if (!found)
        error = std::string("no \"") + name + "\" block";
    return found;
}

// True when a path that a description names stays inside the description's folder: not empty, not
// absolute, no ".." component.
inline bool inside_folder(const std::string& name) {
    return !name.empty() && name[0] != '/' && name != ".." && name.rfind("../", 0) != 0 &&
           name.find("/../") == std::string::npos &&
           !(name.size() >= 3 && name.compare(name.size() - 3, 3, "/..") == 0);
}

// The path of a file that a description names, resolved against the description's folder.
inline std::string beside(const std::string& description_path, const std::string& name) {
    const size_t slash = description_path.rfind('/');
    return (slash == std::string::npos ? std::string() : description_path.substr(0, slash + 1)) + name;
}

} // namespace tc_source
