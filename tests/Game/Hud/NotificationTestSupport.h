// What the notification tests share: the sections notification_ref.py prints (the documented placement sequence,
// opacity timelines and record writer in Python) and configuration nodes parsed from text.
#pragma once

#include "Core/da/da_Tree.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_MemStream.h"

#include "ReferenceScript.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace notification_test {

// A section of notification_ref.py's output; a missing one fails the test.
inline const std::string& ref_section(const std::string& name) {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_NOTIFICATION_REF);
    const auto it = sections.find(name);
    EXPECT_NE(it, sections.end()) << name;
    static const std::string none;
    return it != sections.end() ? it->second : none;
}

// The lines of a section.
inline std::vector<std::string> ref_lines(const std::string& name) {
    std::vector<std::string> out;
    std::string line;
    for (char c : ref_section(name)) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    return out;
}

// The child of the root of a parsed text configuration.
struct ConfigNode {
    DataTree tree;
    const DataTree::Node* node = nullptr;

    explicit ConfigNode(const std::string& text, const char* name = "kt_NotificationConfig") {
        InMemStream stream(text.data(), u32(text.size()));
        EXPECT_TRUE(DataUtility::parse_stream(&stream, &tree)) << text;
        const DataTree::Node* root = tree.root() >= 0 ? tree.node(u32(tree.root())) : nullptr;
        node = root ? root->find_child(name) : nullptr;
    }
};

} // namespace notification_test
