// The final class every registered particle preset object is made of: ps_PresetInstance<C>, whose first base is
// ps_Disposable and whose second is the preset class C (a vfx::ParticleSystem). The particle manager keeps and
// deletes the object through its vfx::ParticleSystem part; deleting it through that part, its Updatable part or
// its ps_Disposable part runs one teardown and returns the whole block from its start:
//
//  - the preset class releases its texture image's frames and its particle memory ("PS-Mem");
//  - the system leaves the update list;
//  - the node leaves its parent keeping its place in the world (its local transform becomes its world
//    transform, refreshed through the part it hangs on), and its children lose their parent, each keeping its
//    local transform and its own children;
//  - the emitter's reflection interface goes with the emitter.
//
// Main thread only, like every particle system.
#pragma once

namespace ktw1 {

// The first base of a preset object, at its start: one virtual operation, the deleting destructor.
class ps_Disposable {
public:
    virtual ~ps_Disposable();

protected:
    ps_Disposable() = default;
    ps_Disposable(const ps_Disposable&) = delete;
    ps_Disposable& operator=(const ps_Disposable&) = delete;
};

// The object a preset's creator allocates for the preset class C; it adds no members of its own.
template <class C> class ps_PresetInstance final : public ps_Disposable, public C {
public:
    using C::C;
    ps_PresetInstance() = default;
    ~ps_PresetInstance() override = default;
};

} // namespace ktw1
