#include "Core/app/SimpleConfig.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/Platform.h"
#include "Core/base/Timespan.h"
#include "Core/io/io_FileReader.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"

#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr u32 MaxPart = 251; // characters of a key or value being read

// A key or value being read: further characters are dropped.
struct Part {
    char text[MaxPart + 1] = {};
    u32 length = 0;
    void add(char c) {
        if (length < MaxPart)
            text[length++] = c;
        text[length] = 0;
    }
    void clear() {
        length = 0;
        text[0] = 0;
    }
    bool empty() const { return length == 0; }
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

enum State { stateBetween, stateKey, stateAfterKey, stateAfterEquals, stateValue, stateAfterValue };

} // namespace

SimpleConfig::SimpleConfig() = default;
SimpleConfig::~SimpleConfig() = default;

void SimpleConfig::store(const char* section, const char* key, const char* value) {
    char full[MaxPart * 2 + 2];
    if (section[0])
        StringUtil::format(full, sizeof(full), "%s.%s", section, key);
    else
        StringUtil::format(full, sizeof(full), "%s", key);
    // Compared as stored, so that a key longer than a stored key can be defined again.
    const FixedString<64> stored(full);
    for (Entry& entry : _entries) {
        if (strcasecmp(entry.key.text(), stored.text()) == 0) {
            entry.value = value;
            return;
        }
    }
    Entry entry;
    entry.key = stored;
    entry.value = value;
    _entries.push_back(entry);
}

void SimpleConfig::set(const char* key, const char* value) {
    if (key && key[0])
        store("", key, value ? value : "");
}

bool SimpleConfig::load(const char* text) {
    if (!text)
        return false;
    ASSERT_TEXT(std::strlen(text) < TextSize, "strlen(text) < (sizeof(buf)/sizeof(buf[0]))");
    // The first 1023 characters, unescaped. Unescaping never lengthens a text, and unescape keeps at
    // most its size - 2 characters: one byte more than the text and its terminator loses nothing.
    char cut[TextSize];
    const size_t length = strnlen(text, TextSize - 1);
    std::memcpy(cut, text, length);
    cut[length] = 0;
    char buf[TextSize + 1];
    StringUtil::unescape(cut, sizeof(buf), buf);

    _entries.clear();
    _sections.clear();
    State state = stateBetween;
    Part key, value, section;
    bool quoted = false;
    const u32 n = u32(std::strlen(buf));
    auto finish = [&]() {
        store(section.text, key.text, value.text);
        key.clear();
        value.clear();
    };

    for (u32 i = 0; i < n; ++i) {
        const char c = buf[i];
        if (c == '/' && buf[i + 1] == '/') {
            i += 2;
            while (i < n && buf[i] != '\r' && buf[i] != '\n')
                ++i;
            continue; // the loop's step skips the line end itself
        }
        if (c == '{') {
            if (state == stateKey || state == stateAfterKey) {
                section.clear();
                for (u32 k = 0; k < key.length; ++k)
                    section.add(key.text[k]);
                _sections.push_back(FixedString<64>(section.text));
                key.clear();
                state = stateBetween;
            }
            continue;
        }
        if (c == '}' && state == stateBetween) {
            section.clear();
            continue;
        }
        const bool last = i + 1 == n;
        switch (state) {
        case stateBetween:
            if (!is_blank(c) && c != ',' && c != ';') {
                key.add(c);
                state = stateKey;
            }
            break;
        case stateKey:
            if (is_blank(c))
                state = stateAfterKey;
            else if (c == '=')
                state = stateAfterEquals;
            else
                key.add(c);
            break;
        case stateAfterKey:
            if (c == '=')
                state = stateAfterEquals;
            break;
        case stateAfterEquals:
            if (is_blank(c))
                break;
            if (c == ';') {
                finish();
                state = stateBetween;
                break;
            }
            if (c == '"' && !(quoted && i > 0 && buf[i - 1] == '\\')) {
                quoted = true;
            } else {
                quoted = false;
                value.add(c);
            }
            state = stateValue;
            break;
        case stateValue:
            if (last) {
                // The text ends inside the value: its last character belongs to it, except one that
                // would have ended the value (a closing quote, or a line end, ';', ',' or a blank
                // after an unquoted value).
                const bool closes = quoted ? (c == '"' && buf[i - 1] != '\\')
                                           : (c == '\n' || c == '\r' || c == ';' || c == ',' || is_blank(c));
                if (!closes)
                    value.add(c);
                finish();
                if (c == '}')
                    section.clear();
                state = stateBetween;
                break;
            }
            if (c == '}') {
                finish();
                section.clear();
                state = stateBetween;
            } else if (quoted) {
                if (c == '"' && buf[i - 1] != '\\') {
                    finish();
                    state = stateAfterValue;
                } else {
                    value.add(c);
                }
            } else if (c == '\n' || c == '\r' || c == ';' || c == ',') {
                finish();
                state = stateBetween;
            } else if (is_blank(c)) {
                finish();
                state = stateAfterValue;
            } else {
                value.add(c);
            }
            break;
        case stateAfterValue:
            if (c == ';') {
                state = stateBetween;
            } else if (c == '}') {
                section.clear();
                state = stateBetween;
            }
            break;
        }
    }
    if (state == stateValue)
        finish();
    return true;
}

const char* SimpleConfig::find(const char* key) const {
    if (!key)
        return nullptr;
    for (const Entry& entry : _entries)
        if (strcasecmp(entry.key.text(), key) == 0)
            return entry.value.text();
    return nullptr;
}

f32 SimpleConfig::get_number(const char* key) const {
    const char* value = find(key);
    return value ? StringUtil::to_f32(StringUtil::parse_float(value)) : 0.0f;
}

bool SimpleConfig::get_bool(const char* key) const {
    const char* value = find(key);
    return value && (strcasecmp(value, "true") == 0 || strcasecmp(value, "yes") == 0);
}

// ---- the scratch pad ----

namespace {

SimpleConfig* g_scratch_pad = nullptr;
i64 g_scratch_time = 0;
f32 g_countdown = 0.0f;

// "<directory of the executable>/scratchpad.txt", or "scratchpad.txt" when that directory is empty.
void scratch_pad_path(char (&path)[252]) {
    char executable[1024] = {};
    Platform::executable_path(executable, sizeof(executable));
    Array<char> dir(MemoryManager::string_allocator());
    StringUtil::split_path(executable, &dir, nullptr);
    const char* directory = dir.count() > 0 ? dir.data() : "";
    if (directory[0])
        std::snprintf(path, sizeof(path), "%s/%s", directory, "scratchpad.txt");
    else
        std::snprintf(path, sizeof(path), "%s", "scratchpad.txt");
}

// Reads at most MaxScratchPadRead bytes of the file into the scratch pad; false when it does not open.
bool read_scratch_pad(FileReader& files, const char* path) {
    InStream* stream = files.open(path);
    if (!stream)
        return false;
    char text[SimpleConfig::MaxScratchPadRead + 1];
    const u32 read = stream->read(SimpleConfig::MaxScratchPadRead, text);
    text[read] = 0;
    files.close(stream);
    g_scratch_pad->load(text);
    return true;
}

} // namespace

SimpleConfig* SimpleConfig::scratch_pad() {
    if (g_scratch_pad)
        return g_scratch_pad;
    char path[252];
    scratch_pad_path(path);
    FileReader& files = *FileReader::Instance();
    g_scratch_pad = new SimpleConfig;
    g_scratch_time = files.file_time(path, 2).value();
    g_countdown = ReloadInterval;
    if (files.exists(path) && read_scratch_pad(files, path))
        Log::debug("SimpleConfig", "scratchpas loaded from \"%s\"\n", path);
    else
        Log::debug("SimpleConfig", "file \"%s\" not exists, scratchpad not loaded\n", path);
    return g_scratch_pad;
}

void SimpleConfig::update(f32 dt) {
    g_countdown -= dt;
    if (!g_scratch_pad) {
        scratch_pad();
        return;
    }
    if (g_countdown >= 0.0f)
        return;
    char path[252];
    scratch_pad_path(path);
    FileReader& files = *FileReader::Instance();
    if (files.exists(path)) {
        const i64 time = files.file_time(path, 2).value();
        if (g_scratch_time < time && read_scratch_pad(files, path))
            Log::debug("ScratchPad", "re-loaded from \"%s\"\n", path);
        g_scratch_time = time;
    }
    g_countdown = ReloadInterval;
}
