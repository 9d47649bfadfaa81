#include "Platform/steam/steam_Store.h"

#include "Core/base/Log.h"
#include "Core/base/Platform.h"
#include "Core/da/da_Parser.h"
#include "Core/da/da_Tree.h"
#include "Core/io/io_MemStream.h"
#include "Core/str/StringUtil.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace steam {

namespace {

constexpr const char* Channel = "steam-standin";
constexpr const char* Block = "steam_standin";
constexpr const char* StateFile = "achievements.txt";

enum ReadResult { readDone, readMissing, readFailed };

// The whole file, at most Store::MaxFileBytes of it, into text (count() is its size); readMissing when it does
// not exist; readFailed, logged, when it cannot be read.
ReadResult read_file(const char* path, Array<char>& text) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return readMissing;
        Log::error(Channel, "cannot open \"%s\": %s\n", path, StringUtil::system_error_text());
        return readFailed;
    }
    struct stat info;
    const char* fault = nullptr;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
        fault = "is not a readable file";
    else if (u64(info.st_size) > Store::MaxFileBytes)
        fault = "is too large";
    else if (!text.resize(u32(info.st_size)))
        fault = "does not fit in memory";
    u32 got = 0;
    while (!fault && got < text.count()) {
        const ssize_t n = ::read(fd, text.data() + got, text.count() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fault = "cannot be read";
        else if (n == 0)
            break; // shorter than it was: what is there counts
        else
            got += u32(n);
    }
    ::close(fd);
    if (fault) {
        Log::error(Channel, "\"%s\" %s (%u bytes at most)\n", path, fault, Store::MaxFileBytes);
        return readFailed;
    }
    text.resize(got);
    return readDone;
}

// One plain component of a path: printable, without a separator, neither "." nor "..".
bool is_plain_name(const char* name) {
    const size_t length = std::strlen(name);
    if (length == 0 || length > Store::MaxAppLength || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
        return false;
    for (const char* c = name; *c; ++c)
        if (*c < 0x20 || *c > 0x7E || *c == '/' || *c == '\\')
            return false;
    return true;
}

// An id keeps to one line of the state file and one token of the log: printable, without blanks.
bool is_valid_id(const char* id, size_t length) {
    if (length == 0 || length > Store::MaxIdLength)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (id[i] <= 0x20 || id[i] > 0x7E)
            return false;
    return true;
}

const char* string_value(const DataTree::Attribute* a) {
    return a && a->type() == DataTree::typeString ? a->get_string() : nullptr;
}

} // namespace

bool Store::load(const char* settings_file) {
    clear();
    bool enabled = false;
    if (!read_settings(settings_file, enabled) || !enabled || !read_state()) {
        clear();
        return false;
    }
    return true;
}

void Store::clear() {
    _achievements.clear();
    _folder[0] = 0;
    _file[0] = 0;
}

const char* Store::id(u32 index) const {
    return index < count() ? _achievements[index].id.text() : "";
}

u32 Store::find(const char* id) const {
    if (!id)
        return npos;
    for (u32 i = 0; i < count(); ++i)
        if (std::strcmp(_achievements[i].id.text(), id) == 0)
            return i;
    return npos;
}

void Store::unlock(u32 index) {
    if (index < count())
        _achievements[index].unlocked = true;
}

void Store::lock_all() {
    for (Achievement& a : _achievements)
        a.unlocked = false;
}

bool Store::read_settings(const char* settings_file, bool& enabled) {
    Array<char> text;
    const ReadResult read = read_file(settings_file, text);
    if (read != readDone)
        return read == readMissing; // no settings: the stand-in is off
    DataTree tree;
    DataParser parser;
    InMemStream stream(text.data(), text.count());
    if (!parser.parse(&stream, &tree, DataParser::formatText)) {
        const char* reason = parser.error_text();
        const size_t length = std::strlen(reason);
        Log::error(Channel, "\"%s\" is faulty: %.*s\n", settings_file,
                   int(length > 0 && reason[length - 1] == '\n' ? length - 1 : length), reason);
        return false;
    }
    const DataTree::Node* root = tree.node(u32(tree.root()));
    const DataTree::Node* node = root ? root->find_child(Block) : nullptr;
    if (!node) {
        Log::error(Channel, "\"%s\" has no block \"%s\"\n", settings_file, Block);
        return false;
    }
    const DataTree::Attribute* on = node->find_attribute("enabled");
    enabled = on && on->type() == DataTree::typeBool && on->get_bool();
    if (!enabled)
        return true;
    const char* app = string_value(node->find_attribute("app"));
    if (!app || !is_plain_name(app)) {
        Log::error(Channel, "\"%s\": the app name \"%s\" is not a plain file name of at most %u characters\n",
                   settings_file, app ? app : "", MaxAppLength);
        return false;
    }
    const DataTree::Node* list = node->find_child("achievements");
    if (!list || list->attributes().empty()) {
        Log::error(Channel, "\"%s\" lists no achievements\n", settings_file);
        return false;
    }
    for (const DataTree::Attribute* a : list->attributes()) {
        if (std::strcmp(a->name(), "id") != 0) {
            Log::error(Channel, "\"%s\": \"%s\" in the achievements, where only ids belong\n", settings_file,
                       a->name());
            return false;
        }
        if (!add_id(settings_file, string_value(a)))
            return false;
    }
    return set_paths(app);
}

bool Store::add_id(const char* settings_file, const char* id) {
    if (!id || !is_valid_id(id, std::strlen(id))) {
        Log::error(Channel, "\"%s\": the achievement id \"%.*s\" is not 1 to %u printable characters without blanks\n",
                   settings_file, int(MaxIdLength), id ? id : "", MaxIdLength);
        return false;
    }
    if (find(id) != npos) {
        Log::error(Channel, "\"%s\": the achievement id \"%s\" is listed twice\n", settings_file, id);
        return false;
    }
    if (count() == MaxAchievements) {
        Log::error(Channel, "\"%s\" lists more than %u achievements\n", settings_file, MaxAchievements);
        return false;
    }
    Achievement a;
    a.id.assign(id);
    return _achievements.push_back(a) != Array<Achievement>::npos;
}

bool Store::set_paths(const char* app) {
    char data_dir[MaxPath];
    if (!Platform::user_data_dir(data_dir, sizeof(data_dir))) {
        Log::error(Channel, "no user data folder (neither XDG_DATA_HOME nor HOME is an absolute path)\n");
        return false;
    }
    const int folder = StringUtil::format(_folder, sizeof(_folder), "%s/Brightfold/steam-standin/%s", data_dir, app);
    const int file = StringUtil::format(_file, sizeof(_file), "%s/%s", _folder, StateFile);
    if (folder < 0 || file < 0 || u32(file) >= sizeof(_file)) {
        Log::error(Channel, "the state file's path is longer than %u bytes: \"%s\"\n", MaxPath - 1, _file);
        return false;
    }
    return true;
}

bool Store::read_state() {
    Array<char> text;
    const ReadResult read = read_file(_file, text);
    if (read != readDone)
        return read == readMissing; // nothing unlocked yet
    const char* p = text.data();
    const char* end = p + text.count();
    while (p < end) {
        const char* line_end = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
        if (!line_end)
            line_end = end;
        size_t length = size_t(line_end - p);
        if (length > 0 && p[length - 1] == '\r')
            --length;
        if (length > 0) {
            char id[MaxIdLength + 1] = "";
            if (is_valid_id(p, length)) {
                std::memcpy(id, p, length);
                id[length] = 0;
            }
            const u32 index = find(id);
            if (index == npos) {
                Log::error(Channel, "\"%s\" names an achievement the settings do not list: \"%.*s\"\n", _file,
                           int(length < MaxIdLength ? length : MaxIdLength), p);
                return false;
            }
            unlock(index);
        }
        p = line_end + 1;
    }
    return true;
}

bool Store::save(int (*rename_step)(const char* from, const char* to)) {
    if (!_file[0])
        return false;
    Array<char> text;
    for (const Achievement& a : _achievements) {
        if (!a.unlocked)
            continue;
        if (text.append(a.id.length(), a.id.text()) == Array<char>::npos || text.push_back('\n') == Array<char>::npos)
            return false; // logged by the array
    }
    if (!Platform::create_directories(_folder)) {
        Log::error(Channel, "cannot create the folder \"%s\": %s; the previous state is kept\n", _folder,
                   StringUtil::system_error_text());
        return false;
    }
    char temporary[MaxPath + 32];
    StringUtil::format(temporary, sizeof(temporary), "%s.%u.tmp", _file, u32(getpid()));
    const Platform::ReplaceStep step = Platform::replace_file(_file, temporary, text.data(), text.count(), rename_step);
    if (step != Platform::replaceDone) {
        Log::error(Channel, "%s \"%s\": %s; the previous state is kept\n", Platform::replace_step_text(step), temporary,
                   StringUtil::system_error_text());
        return false;
    }
    return true;
}

} // namespace steam
