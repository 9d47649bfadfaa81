// What the tests of the game's shared pieces share: the sections of skin_ref.py (the 32-bit float models of the
// segment stamp, the fade, the time-scale ramps, the gauge segments and the HUD geometry), read once a process.
#pragma once

#include "ReferenceScript.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace skin_test {

// The rows of a section, each split at its tabs.
inline std::vector<std::vector<std::string>> ref_rows(const std::string& section) {
    static const std::map<std::string, std::string> sections = test::script_sections(TARVOS_SKIN_REF);
    std::vector<std::vector<std::string>> rows;
    const auto found = sections.find(section);
    EXPECT_NE(found, sections.end()) << section;
    if (found == sections.end())
        return rows;
    std::istringstream in(found->second);
    for (std::string line; std::getline(in, line);)
        rows.push_back(test::split_tabs(line));
    return rows;
}

} // namespace skin_test
