// Canonical text of a data tree for table tests: one line per node ("name {" ... "}") and per attribute
// ("name:T=value" with the type letter b c d f n s t w, or "?" for none), two spaces per level.
#pragma once

#include "Core/da/da_Tree.h"
#include "Core/str/StringUtil.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace test {

inline std::string dump_value(const DataTree::Attribute* a) {
    char text[8192];
    switch (a->type()) {
    case DataTree::typeNumber:
        std::snprintf(text, sizeof(text), "n=%g", double(a->get_number()));
        return text;
    case DataTree::typeBinaryFloat:
        std::snprintf(text, sizeof(text), "f=0x%08X", a->value_bits());
        return text;
    case DataTree::typeBool:
        return a->get_bool() ? "b=1" : "b=0";
    case DataTree::typeString: {
        // A run at a time between line breaks, which are written as escapes.
        std::string s = "s=\"";
        for (const char* p = a->get_string(); *p;) {
            const size_t run = std::strcspn(p, "\r\n");
            s.append(p, run);
            p += run;
            if (*p)
                s += *p++ == '\n' ? "\\n" : "\\r";
        }
        return s + "\"";
    }
    case DataTree::typeColor:
        std::snprintf(text, sizeof(text), "c=%08X", a->get_color());
        return text;
    case DataTree::typeUTF16String: {
        std::string s = "w=\"";
        for (const char16_t* p = a->get_wstring(); *p; ++p) {
            if (*p == '\n')
                s += "\\n";
            else if (*p == '\r')
                s += "\\r";
            else if (*p < 128)
                s += char(*p);
            else {
                std::snprintf(text, sizeof(text), "\\u%04X", unsigned(*p));
                s += text;
            }
        }
        return s + "\"";
    }
    case DataTree::typeDate:
        std::snprintf(text, sizeof(text), "d=%lld", static_cast<long long>(a->get_date().value()));
        return text;
    case DataTree::typeTimespan:
        std::snprintf(text, sizeof(text), "t=%lld", static_cast<long long>(a->get_timespan().value()));
        return text;
    default:
        return "?";
    }
}

inline void dump_node(const DataTree::Node* n, int depth, std::string& out) {
    const std::string indent(size_t(depth) * 2, ' ');
    for (const DataTree::Attribute* a : n->attributes())
        out += indent + a->name() + ":" + dump_value(a) +
               (a->source_text() ? std::string(" <") + a->source_text() + ">" : "") + "\n";
    for (const DataTree::Node* c : n->children()) {
        out += indent + c->name() + " {\n";
        dump_node(c, depth + 1, out);
        out += indent + "}\n";
    }
}

// The same with each attribute's name hash and, for the types that keep their value in the value word,
// that word, so that a value stored differently shows even where its text is alike.
inline void dump_node_exact(const DataTree::Node* n, int depth, std::string& out) {
    const std::string indent(size_t(depth) * 2, ' ');
    char words[32];
    for (const DataTree::Attribute* a : n->attributes()) {
        const bool in_word = a->type() == DataTree::typeNumber || a->type() == DataTree::typeBool ||
                             a->type() == DataTree::typeColor || a->type() == DataTree::typeBinaryFloat;
        if (in_word)
            std::snprintf(words, sizeof(words), " #%08X %08X", a->name_hash(), a->value_bits());
        else
            std::snprintf(words, sizeof(words), " #%08X", a->name_hash());
        out += indent + a->name() + ":" + dump_value(a) + words +
               (a->source_text() ? std::string(" <") + a->source_text() + ">" : "") + "\n";
    }
    for (const DataTree::Node* c : n->children()) {
        out += indent + c->name() + " {\n";
        dump_node_exact(c, depth + 1, out);
        out += indent + "}\n";
    }
}

inline std::string dump(const DataTree& tree) {
    std::string out;
    if (tree.root() >= 0)
        dump_node(tree.node(u32(tree.root())), 0, out);
    return out;
}

} // namespace test
