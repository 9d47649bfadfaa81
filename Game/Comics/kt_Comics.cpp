// The comics module's loads of its configuration and dialogs, and the comics' family of record classes.
#include "Game/Comics/kt_Comics.h"

#include "Core/base/Log.h"
#include "Core/da/da_Serializable.h"
#include "Core/da/da_Utility.h"
#include "Core/io/io_FileSystem.h"
#include "Core/mem/MemoryManager.h"
#include "Core/str/StringUtil.h"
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

Comics::Comics() : _config{}, _dialogs(MemoryManager::tmp_allocator()) {}

void Comics::load_config(const char* file_name) {
    _config.reset();
    if (file_name) {
        // A view filed nowhere: parses the file and loads the record from its block "kt_ComicsConfig", warning on
        // that channel when the block is missing; every failure keeps the defaults.
        Serializable view(&_config, &C::attribute_table());
        view.load_file(file_name);
    }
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
