// SharedData: named number, boolean and string variables keyed by (owner UID, hash of the name), plus the
// registry of the name texts that messages and dumps show. Two stores exist, the world's (channel
// "game3d::World", owner UID 1) and the actors' (channel "game3d::Actor", the actor's UID); they never share
// entries. Variables come into being when they are set and are never removed.
//
// Each table is an open-addressing table (HashTab) in which the variables of one name of 64 owners in a row
// share a block of 64 slots, in owner order, and the blocks lie where a mix of the name and the rest of the
// owner puts them; it starts with 64 slots and doubles when an insertion runs off its end while more than
// three quarters of the slots are taken, or when no slot is free. Look-ups and overwrites go
// through each table's index of the whole (name, owner) key, so a thousand owners of one name cost no more
// than one; the answers are those of a scan of the whole table. Reading a variable that was never set logs an
// error on the store's channel and gives 0, false or "". Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/ct/HashTab.h"
#include "Core/str/FixedString.h"
#include "Core/str/StringPool.h"

namespace game3d {

class SharedData {
public:
    // A string variable keeps at most 27 characters.
    using Text = FixedString<32>;

    static SharedData& world();
    // Inline: the actors' per-frame steps ask for it.
    static SharedData& actors() {
        static SharedData* store = new SharedData("game3d::Actor");
        return *store;
    }

    explicit SharedData(const char* channel) : _channel(channel) {}
    SharedData(const SharedData&) = delete;
    SharedData& operator=(const SharedData&) = delete;

    // Records the name's text (the first registration of a hash wins, whatever its kind, and only it is
    // logged, at debug level) and returns its hash.
    u32 register_number_var(const char* name);
    u32 register_boolean_var(const char* name);
    u32 register_string_var(const char* name);
    static u32 name_hash(const char* name);
    // The registered text of the hash, or null.
    const char* registered_name(u32 hash) const;

    bool has_number_var(u32 uid, u32 hash) const { return _numbers.find(key(uid, hash)) != nullptr; }
    bool has_number_var(u32 uid, const char* name) const { return has_number_var(uid, name_hash(name)); }
    bool has_boolean_var(u32 uid, u32 hash) const { return _booleans.find(key(uid, hash)) != nullptr; }
    bool has_boolean_var(u32 uid, const char* name) const { return has_boolean_var(uid, name_hash(name)); }
    bool has_string_var(u32 uid, u32 hash) const { return _strings.find(key(uid, hash)) != nullptr; }
    bool has_string_var(u32 uid, const char* name) const { return has_string_var(uid, name_hash(name)); }

    // A missing variable logs "unknown variable [%08X] \"%s\", returning zero (uid= %u)\n" (false, empty
    // string) with the hash, the name (the given one, else the registered one or "<non-registered var>") and
    // the uid.
    f32 number_var(u32 uid, u32 hash) const;
    f32 number_var(u32 uid, const char* name) const;
    bool boolean_var(u32 uid, u32 hash) const;
    bool boolean_var(u32 uid, const char* name) const;
    // Points into the table: valid until the next set_string_var of this store.
    const char* string_var(u32 uid, u32 hash) const;
    const char* string_var(u32 uid, const char* name) const;

    // Create or overwrite; true. The key (0, 0) fails the assertion "key != 0" and stores nothing.
    bool set_number_var(u32 uid, u32 hash, f32 value);
    bool set_number_var(u32 uid, const char* name, f32 value) { return set_number_var(uid, name_hash(name), value); }
    // number_var and set_number_var for an owner that reads or writes one variable every frame: slot
    // remembers where the variable was last found (start it at HashTab::npos); the results are the same.
    f32 number_var_at(u32 uid, u32 hash, u32& slot) const {
        if (const auto* e = _numbers.find_at(key(uid, hash), slot))
            return e->value;
        return number_var(uid, hash);
    }
    bool set_number_var_at(u32 uid, u32 hash, f32 value, u32& slot) {
        if (auto* e = _numbers.find_at(key(uid, hash), slot)) {
            e->value = value;
            return true;
        }
        return set_number_var(uid, hash, value);
    }
    bool set_boolean_var(u32 uid, u32 hash, bool value);
    bool set_boolean_var(u32 uid, const char* name, bool value) { return set_boolean_var(uid, name_hash(name), value); }
    // Keeps the first 27 characters; null stores "".
    bool set_string_var(u32 uid, u32 hash, const char* value);
    bool set_string_var(u32 uid, const char* name, const char* value) {
        return set_string_var(uid, name_hash(name), value);
    }

    // The owner's variables through Log::write: a header with their count, then one line each in table
    // order, the registered name or, for a name never registered, its hash in brackets.
    void dump_number_vars(u32 uid, u32 indent) const;
    void dump_boolean_vars(u32 uid, u32 indent) const;
    void dump_string_vars(u32 uid, u32 indent) const;

    // Slots of the tables, for statistics and tests.
    u32 number_capacity() const { return _numbers.capacity(); }
    u32 boolean_capacity() const { return _booleans.capacity(); }
    u32 string_capacity() const { return _strings.capacity(); }

private:
    // The name hash in the low word, the owner in the high word (HashTab homes one name of 64 owners in a row in one
    // block).
    static u64 key(u32 uid, u32 hash) { return (u64(uid) << 32) | hash; }
    u32 register_name(const char* name, const char* kind);
    const char* name_for(u32 hash) const;

    StringPool _pool;
    HashTab<const char*> _names;
    HashTab<f32, u64, true> _numbers;
    HashTab<u8, u64, true> _booleans;
    HashTab<Text, u64, true> _strings;
    const char* _channel;
};

} // namespace game3d
