// RandomSequence: generators of random integers in 0..n that never give the same value twice in a row, for
// picking variations without immediate repeats; the script class "RandomSequence" ("Create", "Destroy",
// "NextValue").
//
// The pool of 128 exists from the first pool() call (the world's construction makes it) to the end of the
// process; a sequence's uid is its index in the pool. Every generator starts from the same state, so sequences
// created in the same order and asked the same questions give the same values in every run; "Create" does not
// reset the state, so a slot taken again goes on from where its previous user left it. Nothing frees
// sequences when a level ends. Main thread only.
#pragma once

#include "Core/base/Types.h"
#include "Core/script/script_ScriptableBase.h"

namespace game3d {

class RandomSequence : public ScriptableBase {
public:
    static constexpr u32 MaxCount = 128;
    // What "Create" gives when every sequence is in use.
    static constexpr u32 InvalidUid = 0xFFFFFFFFu;

    // The pool; the first call makes it and registers the script class.
    static RandomSequence* pool();

    // Takes the first free sequence, its last value set to 0; InvalidUid when all are in use.
    static u32 create();
    // Frees the sequence. A uid of 128 or more fails the assertion "uid < MaxCount", logs an error naming it
    // and does nothing.
    static void destroy(u32 uid);
    // The sequence's next value (see next). A uid of 128 or more fails the assertion "uid < MaxCount", logs an
    // error naming it and gives 0; a free sequence fails the assertion "_Object[uid]._is_used" and draws all
    // the same.
    static u32 next_value(u32 uid, u32 n);

    RandomSequence() = default;
    ~RandomSequence() override = default;

    // A value in 0..n other than the last one given (n = 4294967295: any 32-bit value but the last); 0 for
    // n = 0, the state and the last value unchanged.
    u32 next(u32 n);
    bool in_use() const { return _in_use; }

    static const ScriptableBase::TypeInfo& type_info();

private:
    u32 _s0 = 0xABCDABCDu;
    u32 _s1 = 0xDEADBEAFu;
    u32 _s2 = 0xBEBEBEBEu;
    u32 _last = 0;
    bool _in_use = false;
};

} // namespace game3d
