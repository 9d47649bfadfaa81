// The sections world_ref.py prints, read once per process.
#pragma once

#include "ReferenceScript.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace world_test {

using test::script_output;
using test::script_sections;
using test::split_tabs;

inline const std::map<std::string, std::string>& reference() {
    static const std::map<std::string, std::string> sections = script_sections(TARVOS_WORLD_REF_SCRIPT);
    return sections;
}

inline std::string ref(const std::string& section) {
    const auto it = reference().find(section);
    EXPECT_NE(it, reference().end()) << section;
    return it != reference().end() ? it->second : std::string();
}

// The reference hash of a name the script lists.
inline u32 ref_hash(const std::string& name) {
    std::istringstream in(ref("hash"));
    std::string n, hex;
    while (in >> n >> hex)
        if (n == name)
            return u32(std::stoul(hex, nullptr, 16));
    ADD_FAILURE() << "no reference hash for " << name;
    return 0;
}

} // namespace world_test
