// Reading a JSON or XML document with the reader and with its reference (the reader as it was, in
// ReaderReference.h), for the tests and the fuzz target that hold the two to the same results.
#pragma once

#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"

#include "DataTreeDump.h"
#include "ReaderReference.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace test {

// What one reading gives: the result and error text, the log lines, the tree (each attribute with its
// name hash and, for the types that keep it there, its value word), its counts, and where the stream
// was left.
struct Reading {
    bool ok = false;
    std::string error, log, tree;
    u32 nodes = 0, attributes = 0, position = 0;
    bool operator==(const Reading&) const = default;

    std::string text() const {
        return std::string(ok ? "ok" : "failed") + "\nerror: " + error + "\nlog:\n" + log + "nodes " +
               std::to_string(nodes) + ", attributes " + std::to_string(attributes) + ", stream at " +
               std::to_string(position) + "\ntree:\n" + tree;
    }
};

// Reads size bytes as JSON or XML (format) into a tree that already holds a document, so that what a
// failure leaves of it shows, with the reader or its reference. Log clears and gives the log lines
// recorded meanwhile: `void clear()` and `std::string text()`.
template <class Log> Reading read_document(bool use_reference, i32 format, const void* data, u32 size, Log& log) {
    DataTree tree;
    {
        DataParser filler;
        const char before[] = "kept = 1\nblock { x = 2 }\n";
        InMemStream in(before, u32(sizeof(before) - 1));
        filler.parse(&in, &tree, DataParser::formatText);
    }
    log.clear();
    InMemStream in(data, size);
    Reading r;
    if (use_reference) {
        FixedString<256> error;
        r.ok = format == DataParser::formatXML ? ::reference::read_xml(&in, "stream", &tree, error)
                                               : ::reference::read_json(&in, &tree, error);
        r.error = error.text();
    } else {
        DataParser parser;
        r.ok = parser.parse(&in, &tree, format);
        r.error = parser.error_text();
    }
    r.log = log.text();
    r.position = in.position();
    r.nodes = tree.node_count();
    r.attributes = tree.attribute_count();
    if (tree.root() >= 0)
        dump_node_exact(tree.node(u32(tree.root())), 0, r.tree);
    return r;
}

// The text as a C string literal (octal escapes, which never swallow a following digit).
inline std::string literal(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '\\' || c == '"') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c >= ' ' && c < 127) {
            out += c;
        } else {
            char code[8];
            std::snprintf(code, sizeof(code), "\\%03o", unsigned(u8(c)));
            out += code;
        }
    }
    return out + "\"";
}

// A shorter text on which disagrees(text) still holds: runs of bytes dropped while it does, halving the
// run down to single bytes, within a bounded number of tries.
template <class Disagrees> std::string shrink(std::string text, Disagrees disagrees) {
    u32 budget = 4000;
    for (size_t step = text.size() / 2; step >= 1 && budget; step /= 2) {
        for (size_t at = 0; at < text.size() && budget; --budget) {
            const std::string shorter = text.substr(0, at) + text.substr(std::min(text.size(), at + step));
            if (disagrees(shorter))
                text = shorter;
            else
                at += step;
        }
    }
    return text;
}

} // namespace test
