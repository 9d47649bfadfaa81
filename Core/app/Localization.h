// Localization: the translated UTF-16 texts of the user interface, in one string table per locale,
// keyed by StringUtil::hash of the text id. Channel "Localization".
//
// A locale is a language ("EN") with an optional variant ("gp", "kb"). One locale is selected; a
// look-up tries its table and then the table of its language without variant (the fallback). Texts
// refer to other texts with "$KEY" tokens, which expand replaces.
//
// String-table files (".inf", read through slot 3 of the file-system table) are 8-bit text:
//   [Strings]                       (any case)
//   IDI_STRINGCOUNT = <n>           (at most n entries are read; 0: no limit)
//   <id> = "<text>"                 (UTF-8; one entry per line, empty lines skipped)
// The id runs up to the first space, the text from the first double quote to the end of the line,
// without trailing spaces and one closing double quote. Lines without a space after the id or without
// a double quote are skipped. There is no escape or comment syntax.
//
// At most 32 locales; tables and texts are never removed. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/CArray.h"
#include "Core/ct/HashTab.h"

class InStream;
class RegionAllocator;

class Localization {
public:
    static constexpr u32 MaxLocales = 32;
    static constexpr u32 MaxKeyLength = 127;
    // Characters of the UTF-8 source of expand_utf8 that are used.
    static constexpr u32 MaxUtf8Source = 512;

    // A language and a variant: the hash of each full text and its first 11 characters.
    struct LocaleId {
        static constexpr u32 TextSize = 12;
        u32 language_hash = 0;
        u32 variant_hash = 0;
        char language[TextSize] = {};
        char variant[TextSize] = {};
    };

    Localization();
    ~Localization();
    Localization(const Localization&) = delete;
    Localization& operator=(const Localization&) = delete;

    // The process's tables.
    static Localization* Instance();

    // Loads the file into the table of the locale (variant may be null), creating the table when the
    // locale is new and merging into it otherwise (a repeated id takes the new text). True on success;
    // a failure leaves every table as it was.
    bool load_strings(const char* language, const char* variant, const char* path);
    bool load_strings(const char* language, const char* path) { return load_strings(language, nullptr, path); }

    // Selects the locale (variant may be null) and the fallback of its language. An unknown locale is
    // logged and changes nothing; when only the fallback is known, the selected locale stays.
    void select_locale(const char* language, const char* variant);
    // The selected locale, or the language "??" while none is.
    const LocaleId& current_locale() const;

    // The text of the id in the selected table, else in the fallback table; null when none is selected
    // or neither holds the id.
    const char16_t* find(const char* id) const;

    // Copies source into destination (capacity units, terminator included) with every '$' token
    // replaced by its text: the key runs from after the '$' to the next line feed, carriage return,
    // space, '!', '.' or the end (that character is copied as usual); a key without a text gives the
    // key itself. The output is cut to fit and always terminated (nothing for a capacity of 0). Returns
    // the units written before the terminator.
    u32 expand(const char16_t* source, char16_t* destination, u32 capacity) const;
    // The first 512 characters of the UTF-8 source, decoded, then expand.
    u32 expand_utf8(const char* source, char16_t* destination, u32 capacity) const;

private:
    using Table = HashTab<const char16_t*>;
    struct Locale {
        Table* table = nullptr;
        LocaleId id;
    };

    static LocaleId make_id(const char* language, const char* variant);
    i32 find_locale(u32 language_hash, u32 variant_hash) const;
    // Parses the stream into the table; the number of texts read, or -1 (logged).
    i32 parse(InStream& in, Table& table);
    const char16_t* store_text(const char16_t* text, u32 length);
    const char16_t* lookup(u32 key) const;

    CArray<Locale, MaxLocales> _locales;
    i32 _selected = -1;
    i32 _fallback = -1;
    RegionAllocator* _texts = nullptr;
    LocaleId _default;
};
