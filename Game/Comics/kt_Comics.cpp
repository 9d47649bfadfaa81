// The comics module's loads of its configuration and dialogs, and the comics' family of record classes.
#include "Game/Comics/kt_Comics.h"

#include "Core/app/Localization.h"
#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_FileSystem.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
#include "Driver/audio/audio_Volume.h"
#include "Engine/Camera/cam_Camera.h"
#include "Engine/Render2D/Render2D.h"
#include "Engine/Sound3D/a_Sound.h"
#include "Game/Config/kt_RecordClasses.h"

namespace ktw1 {

namespace {

constexpr const char* Channel = "kt.Comics";
constexpr u32 PackageFileSystem = 3;

using C = kt_ComicsConfig;
using D = kt_ComicsDialogConfig;

// The family takes its slot in the game's list before the program's entry point.
[[maybe_unused]] const bool s_family_handed_in = [] {
    u32 count = 0;
    const AttributeTable* const* tables = comics_record_tables(count);
    set_record_family(familyComics, tables, count);
    return true;
}();

// The script table joins the registry before the script environment starts.
[[maybe_unused]] const bool s_script_table_registered = ScriptableBase::register_type_info(&comics_script_type_info());

constexpr f32 SoundGainFactor = 0.3f;
constexpr u32 MaxSoundNames = 8;

Comics* s_current = nullptr;

} // namespace

const AttributeTable* const* comics_record_tables(u32& count) {
    static const AttributeTable* const list[] = {
        // The configuration, in the order of its tables ("character" stays the save data's, "text_area" makes the
        // dialog box's text area and "origin" the balloon's origin).
        &C::attribute_table(), &C::TextArea::attribute_table(), &C::Frame::attribute_table(),
        &C::Character::attribute_table(), &C::Icon::attribute_table(), &C::Balloon::attribute_table(),
        &C::BalloonOrigin::attribute_table(), &C::BalloonTextArea::attribute_table(),
        &C::TextAreaOrigin::attribute_table(), &C::Size::attribute_table(),
        // The dialogs.
        &D::attribute_table(), &D::Line::attribute_table()};
    count = u32(sizeof(list) / sizeof(list[0]));
    return list;
}

Comics::Comics() : _config{}, _dialogs(MemoryManager::tmp_allocator()), _player(*this) {
    if (!s_current)
        s_current = this;
}

Comics::~Comics() {
    if (s_current == this)
        s_current = nullptr;
    for (Sound* sound : _sounds) {
        sound->stop();
        delete sound;
    }
}

Comics* Comics::current() {
    return s_current;
}

void Comics::load_config(const char* file_name) {
    _config.reset();
    if (file_name) {
        // A view filed nowhere: parses the file and loads the record from its block "kt_ComicsConfig", warning on
        // that channel when the block is missing; every failure keeps the defaults.
        Serializable view(&_config, &C::attribute_table());
        if (!view.load_file(file_name))
            Log::warning(Channel, "the comics configuration \"%s\" does not load, the defaults stay\n", file_name);
    }
    _player.build_images(_config);
    D::register_position_enum();
}

void Comics::load_dialogs(const char* pattern) {
    if (pattern)
        _pattern.assign(pattern);
    // The positions' defaults and loads need their enum, also when no configuration was loaded before.
    D::register_position_enum();
    _dialogs.clear();
    const char* wildcard = pattern ? pattern : _pattern.text();
    Array<FileSystem::Name> files(MemoryManager::tmp_allocator());
    if (wildcard[0])
        FileSystem::Instance(PackageFileSystem)->list_files(wildcard, &files);
    for (const FileSystem::Name& file : files)
        load_dialog_file(file.data());
    Log::note(Channel, "loaded %u dialogs\n", _dialogs.count());
}

void Comics::load_dialog_file(const char* path) {
    DataTree tree;
    if (!DataUtility::parse_file(path, &tree))
        return;
    const DataTree::Node* root = tree.node(u32(tree.root()));
    if (!root)
        return;
    Array<DataTree::Node*> nodes(MemoryManager::tmp_allocator());
    const u32 found = root->find_children("dialog", nodes);
    const u32 first = _dialogs.count();
    if (found == 0)
        return;
    if (!_dialogs.resize(first + found)) {
        Log::error(Channel, "no room for the %u dialogs of \"%s\", ignoring them\n", found, path);
        return;
    }
    for (u32 i = 0; i < found; ++i) {
        kt_ComicsDialogConfig& dialog = _dialogs[first + i];
        D::attribute_table().set_defaults(&dialog);
        D::attribute_table().load(nodes[i], &dialog);
    }
}

const kt_ComicsDialogConfig* Comics::dialog_at(u32 index) const {
    return index < _dialogs.count() ? &_dialogs[index] : nullptr;
}

const kt_ComicsDialogConfig* Comics::find_dialog(const char* name) const {
    if (!name)
        return nullptr;
    const u32 hash = StringUtil::hash(name);
    for (const kt_ComicsDialogConfig& dialog : _dialogs)
        if (dialog.uid.hash() == hash)
            return &dialog;
    return nullptr;
}

} // namespace ktw1

namespace ktw1 {

const kt_ComicsConfig::Character* Comics::find_character(u32 hash) const {
    for (const kt_ComicsConfig::Character& character : _config.character)
        if (character.uid.hash() == hash)
            return &character;
    return nullptr;
}

const kt_ComicsConfig::Icon* Comics::find_icon(const ShortName& character, const ShortName& emotion) const {
    const kt_ComicsConfig::Character* found = find_character(character.hash());
    if (!found)
        Log::error(Channel, "character \"%s\" not found\n", character.text());
    for (u32 i = 0; found && i < found->icon.count(); ++i)
        if (found->icon[i].emotion.hash() == emotion.hash())
            return &found->icon[i];
    Log::error(Channel, "emotion \"%s\" for character \"%s\" not found\n", emotion.text(), character.text());
    return nullptr;
}

bool Comics::find_emotion_image(const ShortName& character, const ShortName& emotion, TextureImage& image) {
    const kt_ComicsConfig::Icon* icon = find_icon(character, emotion);
    if (!icon)
        return false;
    const u32 built = image.construct(icon->image.text());
    ASSERT_TEXT(built != 0, "ic");
    return true;
}

Sound* Comics::idle_sound() {
    for (Sound* sound : _sounds)
        if (!sound->is_playing())
            return sound;
    auto* sound = new Sound;
    if (!sound)
        return nullptr;
    if (_sounds.push_back(sound) == Array<Sound*>::npos) {
        Log::error(Channel, "no room for a further emotion sound, %u pooled\n", _sounds.count());
        delete sound;
        return nullptr;
    }
    return sound;
}

bool Comics::play_emotion_sound(const ShortName& character, const ShortName& emotion) {
    const kt_ComicsConfig::Icon* icon = find_icon(character, emotion);
    if (!icon)
        return false;
    Sound* sound = idle_sound();
    if (!sound)
        return false;
    char buffer[sizeof(icon->sound)];
    char* names[MaxSoundNames] = {};
    u32 count = 0;
    StringUtil::tokenize(icon->sound.text(), ",; ", sizeof(buffer), buffer, MaxSoundNames, names, &count);
    const i32 pick = _random.next_int(i32(count));
    const char* name = pick >= 0 && u32(pick) < count ? names[pick] : "";
    sound->set_buffer(name);
    sound->play();
    sound->set_gain(SoundGainFactor * Audio::sfx_volume());
    return true;
}

void Comics::show_remark(f32 x, f32 y, f32 z, const char* character, const char* emotion, const char* text_key,
                         f32 duration) {
    auto* camera = static_cast<cam::Camera*>(static_cast<cam::HandleOwner*>(Handle::get(_camera)));
    if (!camera)
        return;
    if (_config.balloon.count() == 0) {
        Log::error(Channel, "no balloon configured, showing no remark\n");
        return;
    }
    const kt_ComicsConfig::Balloon& balloon = _config.balloon[0];
    if (!(balloon.text_area.size.x != 0.0f && balloon.text_area.size.y != 0.0f)) {
        Log::error(Channel, "the text area of the balloon \"%s\" is %g x %g, showing no remark\n", balloon.image.text(),
                   f64(balloon.text_area.size.x), f64(balloon.text_area.size.y));
        return;
    }
    Vector2 anchor;
    camera->world_to_screen(x, y, z, anchor);
    find_emotion_image(ShortName(character), ShortName(emotion), _remark.portrait);

    const char16_t* text = text_key ? Localization::Instance()->find(text_key) : nullptr;
    char16_t decoded[256];
    if (!text) {
        // The key itself, at most 255 characters.
        StringUtil::utf8_to_utf16(text_key ? text_key : "", 256, decoded);
        text = decoded;
    }
    _remark.show(balloon, FontList::get_font(_config.font.text()), _config.text_color, text, anchor, duration,
                 *Render2D::Instance());
}

bool Comics::show_dialog(const char* uid) {
    const ShortName name(uid);
    const kt_ComicsDialogConfig* dialog = nullptr;
    for (const kt_ComicsDialogConfig& candidate : _dialogs)
        if (candidate.uid.hash() == name.hash()) {
            dialog = &candidate;
            break;
        }
    if (!dialog) {
        Log::error(Channel, "dialog \"%s\" not found, ignoring\n", name.text());
        return false;
    }
    _player.start(*dialog);
    return true;
}

void Comics::update(f32 dt) {
    _remark.update(dt);
}

void Comics::draw(Render2D* render) {
    if (!render)
        return;
    _remark.draw(*render);
    _player.draw(*render, _debug);
}

} // namespace ktw1
