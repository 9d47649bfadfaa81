// The game settings' five attribute tables, their defaults, loading and the safe write of their file.
#include "Game/Config/kt_Game.h"

#include "Core/base/Log.h"
#include "Core/da/da_AttributeTable.h"
#include "Core/da/da_Serializable.h"
#include "Core/io/io_FileSystem.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_Stream.h"
#include "Core/str/StringUtil.h"

#include <cstddef>

namespace ktw1 {

namespace {

using G = ktw1_Game;

constexpr const char* Channel = "ktw1_Game";

// The tables in their order; the owner is built before the records it embeds, whose keys its handlers ask for
// at each use.
struct Tables {
    AttributeTable game{"ktw1_Game", "ktw1_Game", &create_reflected_object<G>};
    AttributeTable posteffect{"posteffect", "posteffect", &create_reflected_object<G::PostEffect>};
    AttributeTable dbg_pos{"dbg_pos", "dbg_pos", &create_reflected_object<G::DbgPos>};
    AttributeTable dbg_q{"dbg_q", "dbg_q", &create_reflected_object<G::DbgQ>};
    AttributeTable dbg{"dbg", "dbg", &create_reflected_object<G::Dbg>};

    Tables() {
        game.add_bool("profiling_enabled", offsetof(G, profiling_enabled), 0);
        game.add_bool("stresstest_mode", offsetof(G, stresstest_mode), 0);
        game.add_bool("dev_mode", offsetof(G, dev_mode), 1);
        game.add_bool("bypass_menu", offsetof(G, bypass_menu), 0);
        game.add_bool("escape_menu", offsetof(G, escape_menu), 1);
        game.add_bool("dont_finish_mission", offsetof(G, dont_finish_mission), 0);
        game.add_bool("dont_show_dialogs", offsetof(G, dont_show_dialogs), 0);
        game.add_bool("draw_visual", offsetof(G, draw_visual), 1);
        game.add_bool("draw_hud", offsetof(G, draw_hud), 1);
        game.add_bool("draw_debug", offsetof(G, draw_debug), 0);
        game.add_bool("draw_clipping", offsetof(G, draw_clipping), 0);
        game.add_bool("draw_ai", offsetof(G, draw_ai), 0);
        game.add_struct(offsetof(G, posteffect), &posteffect);
        game.add_struct(offsetof(G, dbg_pos), &dbg_pos);
        game.add_struct(offsetof(G, dbg_q), &dbg_q);
        game.add_struct(offsetof(G, dbg), &dbg);
        game.finish();

        posteffect.add_bool("enabled", offsetof(G::PostEffect, enabled), 1);
        posteffect.finish();

        dbg_pos.add_float("x", offsetof(G::DbgPos, x), 0.0f);
        dbg_pos.add_float("y", offsetof(G::DbgPos, y), 0.0f);
        dbg_pos.add_float("z", offsetof(G::DbgPos, z), 0.0f);
        dbg_pos.finish();

        dbg_q.add_float("x", offsetof(G::DbgQ, x), 0.0f);
        dbg_q.add_float("y", offsetof(G::DbgQ, y), 0.0f);
        dbg_q.add_float("z", offsetof(G::DbgQ, z), 0.0f);
        dbg_q.add_float("w", offsetof(G::DbgQ, w), 1.0f);
        dbg_q.finish();

        dbg.add_string("test_spawn_cls", offsetof(G::Dbg, test_spawn_cls), "");
        dbg.add_string("test_spawn_subcls", offsetof(G::Dbg, test_spawn_subcls), "");
        dbg.finish();
    }
};

Tables& tables() {
    static Tables t;
    return t;
}

// The tables exist before the program's entry point.
[[maybe_unused]] const Tables& s_tables_built = tables();

} // namespace

const AttributeTable& ktw1_Game::attribute_table() {
    return tables().game;
}
const AttributeTable& ktw1_Game::PostEffect::attribute_table() {
    return tables().posteffect;
}
const AttributeTable& ktw1_Game::DbgPos::attribute_table() {
    return tables().dbg_pos;
}
const AttributeTable& ktw1_Game::DbgQ::attribute_table() {
    return tables().dbg_q;
}
const AttributeTable& ktw1_Game::Dbg::attribute_table() {
    return tables().dbg;
}

void ktw1_Game::reset() {
    tables().game.set_defaults(this);
}

bool ktw1_Game::load(InStream* stream) {
    // A view of its own, filed nowhere: the record gets no registered interface.
    Serializable view(this, &tables().game);
    return view.load_stream(stream);
}

bool ktw1_Game::load_file(const char* file_name) {
    Serializable view(this, &tables().game);
    return view.load_file(file_name);
}

bool ktw1_Game::write(OutStream* stream) const {
    if (!stream)
        return false;
    void* record = const_cast<ktw1_Game*>(this);
    AttributeTable::write_block_begin(0, tables().game.name(), stream);
    const bool ok = tables().game.write_text(record, 0, stream);
    AttributeTable::write_block_end(0, stream);
    return ok;
}

bool ktw1_Game::save_file(const char* file_name) const {
    if (StringUtil::is_empty(file_name))
        return false;
    GrowOutMemStream text;
    if (!write(&text)) {
        Log::error(Channel, "\"%s\" is not written: a member could not be written\n", file_name);
        return false;
    }
    char temporary[1024];
    const int n = StringUtil::format(temporary, sizeof(temporary), "%s.tmp", file_name);
    if (n < 0 || u32(n) >= sizeof(temporary)) {
        Log::error(Channel, "file name too long, \"%s\" is not written\n", file_name);
        return false;
    }
    FileSystem* disk = FileSystem::Instance(0);
    OutStream* out = disk->open_output(temporary);
    if (!out)
        return false; // the disk file reports why
    bool written = out->write(text.data(), text.size()) == text.size();
    disk->close(out);
    // What reached the disk, read back: a write that failed when the buffer was flushed shows here.
    if (InStream* back = written ? disk->open_input(temporary) : nullptr) {
        written = back->size() == text.size();
        disk->close(back);
    } else {
        written = false;
    }
    if (!written) {
        Log::error(Channel, "cannot write \"%s\", \"%s\" is kept as it was\n", temporary, file_name);
        disk->delete_files(temporary);
        return false;
    }
    if (!disk->move_file(temporary, file_name)) {
        Log::error(Channel, "cannot rename \"%s\" to \"%s\", \"%s\" is kept as it was\n", temporary, file_name,
                   file_name);
        disk->delete_files(temporary);
        return false;
    }
    return true;
}

} // namespace ktw1
