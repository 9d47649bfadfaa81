// Configuration trees from text, for the tests of whatever reads configuration nodes (the test program
// links the data-tree library).
#pragma once

#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace test {

// The tree of a text configuration; the test fails when it does not parse.
inline std::unique_ptr<DataTree> parse(const std::string& text) {
    auto tree = std::make_unique<DataTree>();
    DataParser parser;
    InMemStream stream(text.data(), u32(text.size()));
    EXPECT_TRUE(parser.parse(&stream, tree.get())) << text;
    return tree;
}

} // namespace test
