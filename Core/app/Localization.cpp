#include "Core/app/Localization.h"

#include "Core/base/Log.h"
#include "Core/ct/Array.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/RegionAllocator.h"
#include "Core/str/StringUtil.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const Channel = "Localization";
constexpr u32 LineSize = 1024;
constexpr u32 KeySize = 128; // bytes of a key's UTF-8 form, terminator included
constexpr u32 TextBlockSize = 4096;
constexpr u32 TextGrowSize = 1024;

bool equal_ignoring_case(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const char ca = *a >= 'A' && *a <= 'Z' ? char(*a - 'A' + 'a') : *a;
        const char cb = *b >= 'A' && *b <= 'Z' ? char(*b - 'A' + 'a') : *b;
        if (ca != cb)
            return false;
        if (!ca)
            return true;
    }
}

// The hash of a key given as UTF-16 units: the units are converted to UTF-8 as far as KeySize bytes
// hold them, so an id and a token of the same text always meet.
u32 key_hash(const char16_t* units, u32 length) {
    char16_t wide[KeySize];
    const u32 kept = length < KeySize - 1 ? length : KeySize - 1;
    std::memcpy(wide, units, kept * sizeof(char16_t));
    wide[kept] = 0;
    char text[KeySize];
    StringUtil::utf16_to_utf8(wide, KeySize, text);
    return StringUtil::hash(text);
}

bool ends_key(char16_t c) {
    return c == 0 || c == '\n' || c == '\r' || c == ' ' || c == '!' || c == '.';
}

// Appends units while they fit the destination (one unit stays for the terminator).
struct Output {
    char16_t* text;
    u32 capacity;
    u32 used = 0;
    bool full = false;

    void put(const char16_t* units, u32 count) {
        for (u32 i = 0; i < count && !full; ++i) {
            if (used + 1 >= capacity)
                full = true;
            else
                text[used++] = units[i];
        }
    }
};

} // namespace

Localization::Localization() {
    _default = make_id("??", nullptr);
}

Localization::~Localization() {
    for (Locale& locale : _locales)
        delete locale.table;
    delete _texts;
}

Localization* Localization::Instance() {
    static Localization* instance = new Localization();
    return instance;
}

Localization::LocaleId Localization::make_id(const char* language, const char* variant) {
    LocaleId id;
    id.language_hash = language ? StringUtil::hash(language) : 0;
    id.variant_hash = StringUtil::hash(variant ? variant : "");
    if (language)
        std::strncpy(id.language, language, LocaleId::TextSize - 1);
    if (variant)
        std::strncpy(id.variant, variant, LocaleId::TextSize - 1);
    return id;
}

i32 Localization::find_locale(u32 language_hash, u32 variant_hash) const {
    for (u32 i = 0; i < _locales.count(); ++i)
        if (_locales[i].id.language_hash == language_hash && _locales[i].id.variant_hash == variant_hash)
            return i32(i);
    return -1;
}

const Localization::LocaleId& Localization::current_locale() const {
    return _selected >= 0 ? _locales[u32(_selected)].id : _default;
}

bool Localization::load_strings(const char* language, const char* variant, const char* path) {
    const char* lang_text = language ? language : "";
    FileSystem* files = FileSystem::Instance(3);
    InStream* in = path ? files->open_input(path) : nullptr;
    if (!in) {
        Log::note(Channel, "failed to load string(s) for locale \"%s\" from file \"%s\"\n", lang_text,
                  path ? path : "");
        return false;
    }
    const LocaleId id = make_id(language, variant);
    const i32 existing = find_locale(id.language_hash, id.variant_hash);
    Table* table = existing >= 0 ? _locales[u32(existing)].table : new Table(MemoryManager::tmp_allocator());

    i32 count = -1;
    Array<char> ext(MemoryManager::tmp_allocator());
    StringUtil::split_extension(path, nullptr, &ext);
    const char* ext_text = ext.count() ? ext.data() : "";
    if (!table) {
        Log::error(Channel, "failed to create a string table\n");
    } else if (!equal_ignoring_case(ext_text, "inf")) {
        Log::error(Channel, "unsupported string-table format (%s)\n", ext_text);
    } else {
        count = parse(*in, *table);
    }
    files->close(in);

    if (count >= 0 && existing < 0) {
        Locale locale;
        locale.table = table;
        locale.id = id;
        if (!_locales.push_back(locale))
            count = -1;
    }
    if (count < 0) {
        if (existing < 0)
            delete table;
        Log::note(Channel, "failed to load string(s) for locale \"%s\" from file \"%s\"\n", lang_text, path);
        return false;
    }
    if (variant && variant[0])
        Log::note(Channel, "loaded %u string(s) for locale \"%s.%s\"\n", u32(count), lang_text, variant);
    else
        Log::note(Channel, "loaded %u string(s) for locale \"%s\"\n", u32(count), lang_text);
    return true;
}

i32 Localization::parse(InStream& in, Table& table) {
    char line[LineSize];
    in.read_line(LineSize, line);
    if (!equal_ignoring_case(line, "[Strings]")) {
        Log::error(Channel, "missing \"[Strings]\" line\n");
        return -1;
    }
    in.read_line(LineSize, line);
    unsigned declared = 0;
    if (std::sscanf(line, "IDI_STRINGCOUNT = %u", &declared) != 1) {
        Log::error(Channel, "missing IDI_STRINGCOUNT line\n");
        return -1;
    }

    const u32 rest = in.remaining();
    Array<char> bytes(MemoryManager::tmp_allocator());
    Array<char16_t> units(MemoryManager::tmp_allocator());
    if (u64(rest) + 1 > 0x7FFFFFFFu || !bytes.resize(rest + 1) || !units.resize(rest + 1)) {
        Log::error(Channel, "failed to alloc %u bytes for a string table\n", rest);
        return -1;
    }
    const u32 got = in.read(rest, bytes.data());
    bytes[got] = 0;
    char16_t* text = units.data();
    const u32 length = StringUtil::utf8_to_utf16(bytes.data(), rest + 1, text);
    for (u32 i = 0; i < length; ++i)
        if (text[i] == '\r' || text[i] == '\n')
            text[i] = 0;

    u32 count = 0;
    for (u32 i = 0; i < length && (declared == 0 || count < declared);) {
        if (text[i] == 0) {
            ++i;
            continue;
        }
        u32 end = i;
        while (end < length && text[end])
            ++end;
        const char16_t* p = text + i;
        const u32 n = end - i;
        i = end;

        u32 k = 0;
        while (k < n && p[k] == ' ')
            ++k;
        const u32 id_start = k;
        while (k < n && p[k] != ' ')
            ++k;
        const u32 id_end = k;
        while (k < n && p[k] != '"')
            ++k;
        if (id_end >= n || k >= n)
            continue; // no space after the id or no text: not an entry
        const u32 start = k + 1;
        u32 stop = n;
        while (stop > start && p[stop - 1] == ' ')
            --stop;
        if (stop > start && p[stop - 1] == '"')
            --stop;

        const u32 key = key_hash(p + id_start, id_end - id_start);
        const char16_t* stored = key ? store_text(p + start, stop - start) : nullptr;
        if (!stored || table.insert(key, stored) == Table::npos) {
            Log::error(Channel, "failed to store a text\n");
            return -1;
        }
        ++count;
    }
    return i32(count);
}

const char16_t* Localization::store_text(const char16_t* text, u32 length) {
    if (!_texts)
        _texts = RegionAllocator::create(TextBlockSize, TextGrowSize);
    if (!_texts)
        return nullptr;
    char16_t* copy = static_cast<char16_t*>(_texts->alloc((length + 1) * u32(sizeof(char16_t))));
    if (!copy)
        return nullptr;
    std::memcpy(copy, text, length * sizeof(char16_t));
    copy[length] = 0;
    return copy;
}

void Localization::select_locale(const char* language, const char* variant) {
    const LocaleId id = make_id(language, variant);
    const char* lang_text = language ? language : "";
    const char* variant_text = variant ? variant : "";
    const i32 selected = find_locale(id.language_hash, id.variant_hash);
    const i32 fallback = find_locale(id.language_hash, StringUtil::hash(""));
    if (selected >= 0 && selected != _selected) {
        if (variant_text[0])
            Log::note(Channel, "\"%s.%s\" locale selected\n", lang_text, variant_text);
        else
            Log::note(Channel, "\"%s\" locale selected\n", lang_text);
    }
    if (selected >= 0)
        _selected = selected;
    if (fallback >= 0)
        _fallback = fallback;
    if (selected < 0 && fallback < 0) {
        if (variant_text[0])
            Log::error(Channel, "ignoring unknown locale \"%s.%s\"\n", lang_text, variant_text);
        else
            Log::error(Channel, "ignoring unknown locale \"%s\"\n", lang_text);
    }
}

const char16_t* Localization::lookup(u32 key) const {
    if (_selected < 0)
        return nullptr;
    if (const Table::Entry* e = _locales[u32(_selected)].table->find(key))
        return e->value;
    if (_fallback >= 0 && _fallback != _selected)
        if (const Table::Entry* e = _locales[u32(_fallback)].table->find(key))
            return e->value;
    return nullptr;
}

const char16_t* Localization::find(const char* id) const {
    return id ? lookup(StringUtil::hash(id)) : nullptr;
}

u32 Localization::expand(const char16_t* source, char16_t* destination, u32 capacity) const {
    if (!destination || capacity == 0)
        return 0;
    Output out{destination, capacity};
    for (const char16_t* s = source; s && *s && !out.full;) {
        if (*s != '$') {
            out.put(s++, 1);
            continue;
        }
        const char16_t* key = ++s;
        while (!ends_key(*s))
            ++s;
        const u32 length = u32(s - key);
        if (length == 0)
            continue;
        const char16_t* text = lookup(key_hash(key, length));
        if (text)
            out.put(text, StringUtil::wstring_length(text));
        else
            out.put(key, length);
    }
    destination[out.used] = 0;
    return out.used;
}

u32 Localization::expand_utf8(const char* source, char16_t* destination, u32 capacity) const {
    char16_t wide[MaxUtf8Source + 1];
    StringUtil::utf8_to_utf16(source, MaxUtf8Source + 1, wide);
    return expand(wide, destination, capacity);
}
