// Reference values that a Python script writes as text: the script runs into a folder (once per folder and
// script version, see fixture_folder.py), which then holds a file of "name numbers..." lines.
#pragma once

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test {

using ReferenceTable = std::map<std::string, std::vector<double>>;

// Runs script with the folder as its argument and reads the folder's file.
inline ReferenceTable reference_table(const std::string& script, const std::string& folder,
                                      const std::string& file = "expected.txt") {
    const std::string command = "/usr/bin/python3 '" + script + "' '" + folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    ReferenceTable out;
    std::istringstream in(read_file(folder + "/" + file));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        fields >> name;
        double v;
        while (fields >> v)
            out[name].push_back(v);
    }
    EXPECT_FALSE(out.empty()) << folder << "/" << file;
    return out;
}

} // namespace test
