// Texts that a reference script prints in sections: the script's standard output, its "@@ name" sections and
// their tab-separated fields.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace test {

// What a reference script prints on its standard output; a failing run is a test failure.
inline std::string script_output(const char* script) {
    std::string text;
    FILE* pipe = popen((std::string("/usr/bin/python3 '") + script + "'").c_str(), "r");
    EXPECT_NE(pipe, nullptr) << script;
    if (!pipe)
        return text;
    char buffer[4096];
    while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
        text.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0) << script;
    return text;
}

// The sections of a reference script's output: a line "@@ name" starts the section name, the lines after it (each
// with its line feed) are its text.
inline std::map<std::string, std::string> script_sections(const char* script) {
    std::map<std::string, std::string> out;
    std::istringstream in(script_output(script));
    std::string line, name;
    while (std::getline(in, line)) {
        if (line.rfind("@@ ", 0) == 0)
            name = line.substr(3);
        else
            out[name] += line + "\n";
    }
    return out;
}

// The tab-separated fields of a line; a trailing tab ends with an empty field.
inline std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, '\t'))
        out.push_back(field);
    if (!line.empty() && line.back() == '\t')
        out.push_back("");
    return out;
}

} // namespace test
