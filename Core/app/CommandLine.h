// CommandLine: the text the program was started with, asked whether an option is present and what
// its value is.
//
// Parsed once, on the first question: an argument "@path" is replaced by the whole content of that
// file (read through FileReader), with nothing after it; then '-' or '/' starts an option whose name
// runs to ':', '=', a space or the end, and whose value follows ':' or '=' up to the first space
// outside double quotes (the quotes are dropped); a bare option has the value "true". Anything else is
// a plain argument. Names compare without regard to case and keep the case they were written in.
// Names, values and plain arguments are cut at 1023 characters; only the first 16,383 characters of
// the given text are read. Texts live on the StrMem allocator.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/Array.h"

class CommandLine {
public:
    static constexpr u32 MaxTextLength = 16383;
    static constexpr u32 MaxPartLength = 1023;

    // Copies the text; null gives no options and no arguments.
    explicit CommandLine(const char* text);
    // The text of the program's arguments argv[1..argc-1], joined by single spaces. Every white-space
    // character inside an argument is put between double quotes, so that an argument the shell kept
    // whole ("-name=a b") stays one value.
    CommandLine(int argc, const char* const* argv);
    // Parses other first, then copies its text, options and arguments; the copy counts as parsed.
    CommandLine(const CommandLine& other);
    CommandLine& operator=(const CommandLine&) = delete;
    ~CommandLine();

    bool has_option(const char* name) const;
    // The value of the first option of that name ("" for an empty value), or null.
    const char* option(const char* name) const;

    // Does nothing once parsed.
    void parse() const;

    // The text: as given until parsed, then the expanded text. Null when built from null.
    const char* text() const { return _text; }
    u32 option_count() const;
    const char* option_name(u32 i) const;
    const char* option_value(u32 i) const;
    u32 argument_count() const;
    const char* argument(u32 i) const;

private:
    void free_all();

    mutable char* _text = nullptr;
    mutable bool _parsed = false;
    mutable Array<char*> _option_name;
    mutable Array<char*> _option_value;
    mutable Array<char*> _argument;
};
