#include "Engine/Game3D/World/g_RandomSequence.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/script/script_ShadowImpl.h"
#include "Engine/Game3D/World/g_ScriptNumbers.h"

namespace game3d {

namespace {

constexpr const char* Channel = "game3d.RandomSequence";

// The slot of the uid, or null after the assertion and the error naming the uid and the call.
RandomSequence* slot(u32 uid, const char* call) {
    if (!ASSERT_TEXT(uid < RandomSequence::MaxCount, "uid < MaxCount")) {
        Log::error(Channel, "no random sequence with uid %u, ignoring %s\n", uid, call);
        return nullptr;
    }
    return &RandomSequence::pool()[uid];
}

} // namespace

RandomSequence* RandomSequence::pool() {
    static RandomSequence* sequences = [] {
        RandomSequence* made = new RandomSequence[MaxCount];
        static bool registered = false;
        ScriptableBase::register_once(&type_info(), registered);
        return made;
    }();
    return sequences;
}

u32 RandomSequence::create() {
    RandomSequence* sequences = pool();
    for (u32 i = 0; i < MaxCount; ++i)
        if (!sequences[i]._in_use) {
            sequences[i]._in_use = true;
            sequences[i]._last = 0;
            return i;
        }
    return InvalidUid;
}

void RandomSequence::destroy(u32 uid) {
    if (RandomSequence* s = slot(uid, "Destroy"))
        s->_in_use = false;
}

u32 RandomSequence::next_value(u32 uid, u32 n) {
    RandomSequence* s = slot(uid, "NextValue");
    if (!s)
        return 0;
    ASSERT_TEXT(s->_in_use, "_Object[uid]._is_used");
    return s->next(n);
}

u32 RandomSequence::next(u32 n) {
    if (n == 0)
        return 0;
    const u32 m = n + 1;
    u32 candidate;
    do {
        const u32 sum = _s0 + _s1 + _s2;
        candidate = m ? _s1 % m : _s1;
        _s0 = _s1;
        _s1 = _s2;
        _s2 = 2 * sum + ((sum & 0x70000000u) ? 1u : 0u);
    } while (candidate == _last);
    _last = candidate;
    return candidate;
}

// ---- the script class ----

namespace {

int script_create(lua_State* L) {
    return script::push_number(L, f64(RandomSequence::create()));
}

int script_destroy(lua_State* L) {
    script::Args args(L, script::argsAtLeast1);
    RandomSequence::destroy(script_u32(args.pop_number()));
    return 0;
}

int script_next_value(lua_State* L) {
    script::Args args(L, script::argsAtLeast2);
    const u32 n = script_u32(args.pop_number());
    const u32 uid = script_u32(args.pop_number());
    return script::push_number(L, f64(RandomSequence::next_value(uid, n)));
}

} // namespace

const ScriptableBase::TypeInfo& RandomSequence::type_info() {
    static const ScriptableBase::Entry entries[] = {
        {ScriptableBase::kindFunction, "Create", 0, &script_create},
        {ScriptableBase::kindFunction, "Destroy", 1, &script_destroy},
        {ScriptableBase::kindFunction, "NextValue", 2, &script_next_value},
        {ScriptableBase::kindEnd, nullptr, 0, nullptr},
    };
    static const ScriptableBase::TypeInfo info{"RandomSequence", entries};
    return info;
}

} // namespace game3d
