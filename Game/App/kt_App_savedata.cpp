// The save-data file: its read at start-up, the first profile, and its write.
#include "Game/App/kt_App.h"

#include "Core/app/up_SaveDataWin32.h"
#include "Core/base/Log.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_MemStream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Platform/win32/win32_User.h"

#include <cstdio>

namespace ktw1 {

namespace {

constexpr const char* Channel = "KTW1";
constexpr const char* Header = "ktw1_SaveData\r\n{\r\n";
constexpr const char* Footer = "}\r\n";
// The user-name buffer the first profile's name comes from, in UTF-16 units.
constexpr u32 UserNameUnits = 64;

// Keeps a save file that cannot be read back aside, so that the next write does not destroy it.
void keep_broken_file() {
    const char* path = SaveDataWin32::file_path();
    char broken[SaveDataWin32::MaxFilePath + 16];
    const int n = StringUtil::format(broken, sizeof(broken), "%s%s", path, Kitewing01App::BrokenSuffix);
    if (n < 0 || u32(n) >= sizeof(broken) || std::rename(path, broken) != 0) {
        Log::error(Channel, "the unreadable save data \"%s\" could not be kept aside\n", path);
        return;
    }
    Log::warning(Channel, "the save data \"%s\" is unreadable, kept as \"%s\"; starting from the defaults\n", path,
                 broken);
}

} // namespace

bool Kitewing01App::read_save_file() {
    u8* buffer = static_cast<u8*>(MemoryManager::alloc(MaxSaveDataSize));
    if (!buffer) {
        Log::error(Channel, "no memory to read the save data\n");
        return false;
    }
    u32 size = 0;
    bool loaded = false;
    // A missing or short file is no save data, and nothing is said of it.
    if (SaveDataWin32::read(MaxSaveDataSize, buffer, size) && SaveDataWin32::last_complete()) {
        InMemStream stream(buffer, size);
        Serializable view(&_savedata, &ktw1_SaveData::attribute_table());
        loaded = view.load_stream_named(&stream, SaveDataWin32::file_path());
        if (!loaded) {
            // A failed load leaves the record as it was: the defaults, which a partial parse must not touch.
            _savedata.reset();
            keep_broken_file();
        }
    }
    MemoryManager::free(buffer);
    return loaded;
}

void Kitewing01App::load_save_data() {
    _savedata.reset();
    _new_save_data = true;
    read_save_file();
    if (_savedata.profile.count() == 0) {
        create_default_profile();
    } else {
        _new_save_data = false;
        const i32 count = i32(_savedata.profile.count());
        if (_savedata.cur_profile_i < 0 || _savedata.cur_profile_i >= count) {
            Log::warning(Channel, "the stored current profile %i is not one of the %i profiles, taking profile 0\n",
                         _savedata.cur_profile_i, count);
            _savedata.cur_profile_i = 0;
        }
    }
    set_current_levels();
    unlock_items_within_stars();
}

void Kitewing01App::create_default_profile() {
    _savedata.profile.clear();
    _savedata.profile.set_count(1);
    _savedata.cur_profile_i = 0;
    ktw1_SaveData::Profile& profile = _savedata.profile[0];
    ktw1_SaveData::Profile::attribute_table().set_defaults(&profile);
    char16_t name[UserNameUnits] = {};
    DWORD units = UserNameUnits;
    if (GetUserNameW(name, &units))
        profile.name.assign(name);
    else
        profile.name.assign(u"<dev>");
    profile.settings.language.assign("EN");
}

ktw1_SaveData::Profile* Kitewing01App::current_profile() {
    const i32 i = _savedata.cur_profile_i;
    return i >= 0 && u32(i) < _savedata.profile.count() ? &_savedata.profile[u32(i)] : nullptr;
}

bool Kitewing01App::write_save_data(OutStream* stream) const {
    stream->printf("%s", Header);
    const bool ok = ktw1_SaveData::attribute_table().write_text(const_cast<ktw1_SaveData*>(&_savedata), 0, stream);
    stream->printf("%s", Footer);
    return ok;
}

void Kitewing01App::write_save_data() {
    GrowOutMemStream text;
    // A text the reader would not give back as it is costs only its own member, which the writer has named in the
    // log and left out: the member reads back at its default, and everything else is kept.
    if (!write_save_data(&text))
        Log::warning(Channel, "the save data is written without a text it cannot store; that member reads back at its "
                              "default\n");
    // The file is replaced whole through a temporary file; a failed write keeps the previous one.
    SaveDataWin32::write(text.data(), text.size());
}

} // namespace ktw1
