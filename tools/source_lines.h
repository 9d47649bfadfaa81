// What the content writers of line-oriented text sources share: the lines with their numbers and their
// comments ("//" to the end of the line) cut off, the fields of a line, and names looked up in a table.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace source_lines {

// Calls visit(number, code) for every line, numbered from 1, with its comment cut off; stops at the first
// visit that answers false, and answers whether none did.
template <class Visit> bool each_line(const std::string& source, Visit visit) {
    size_t start = 0;
    for (unsigned number = 1; start <= source.size(); ++number) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos)
            end = source.size();
        std::string code = source.substr(start, end - start);
        start = end + 1;
        if (const size_t comment = code.find("//"); comment != std::string::npos)
            code.erase(comment);
        if (!visit(number, code))
            return false;
    }
    return true;
}

// The fields of a line, split at blanks, tabs, carriage returns and the extra separators given.
inline std::vector<std::string> fields_of(const std::string& code, const char* separators = ",") {
    std::vector<std::string> fields;
    std::string field;
    for (char c : code + " ") {
        if (c == ' ' || c == '\t' || c == '\r' || std::string(separators).find(c) != std::string::npos) {
            if (!field.empty())
                fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

// The value of the entry named so in a table of {name, value} entries; false when none is.
template <class Entry, size_t N, class Value>
bool find_name(const Entry (&table)[N], const std::string& name, Value& value) {
    for (const Entry& entry : table)
        if (name == entry.name) {
            value = entry.value;
            return true;
        }
    return false;
}

} // namespace source_lines
