// ps_Container: the particle records of one particle system, carved from the process-wide particle memory.
//
// The particle memory is one block from the standard allocator under a space allocator named "PS-Mem" (8-byte
// alignment), so that every particle of the game lives in a bounded, contiguous region whose peak use is logged.
// A container takes its array of `capacity` records when its system activates (allocate) and gives it back when
// the system is recycled (release); the live records are packed at the front, no holes. Messages go to the
// channel "vfx.ParticleSystem". Main thread only.
#pragma once

#include "Engine/Particles/ps_Particle.h"

class SpaceAlloc;

class ps_Container {
public:
    static constexpr const char* Channel = "vfx.ParticleSystem";
    static constexpr u32 DefaultCapacity = 1024;
    static constexpr u32 DefaultMemorySize = 1048576;

    ps_Container() = default;
    // Gives the array back.
    ~ps_Container() { release(); }
    ps_Container(const ps_Container&) = delete;
    ps_Container& operator=(const ps_Container&) = delete;

    // ---- the particle memory ----
    // (Re)creates the particle memory with a block of that many bytes and logs "particle mem-size set to %s\n"
    // (debug; thousands separated by "'"). Arrays taken from an earlier block are forgotten by their
    // containers, never returned to the new one. False when the block cannot be had or holds no space (then
    // there is no particle memory).
    static bool set_memory_size(u32 bytes);
    // Destroys the allocator and frees the block; containers holding arrays forget them.
    static void shutdown_memory();
    // The "PS-Mem" allocator, null without particle memory. Like the other space allocators over a block of their
    // own it is not entered in the memory manager's registry, so the statistics do not list it.
    static SpaceAlloc* memory();
    // The block's size in bytes, 0 without particle memory.
    static u32 memory_size();
    // The largest use of the block seen at an allocation (block size minus the allocator's free bytes).
    static u32 peak_usage();
    // Starts the peak over at 0, as in a fresh process (tests that check the peak log run after others).
    static void forget_peak_usage();

    // ---- one system's records ----
    // The current count does nothing. Otherwise the live particles must be gone (assertion "_alive_count == 0";
    // any still alive are killed), the capacity is stored and a held array is reallocated to count records with
    // every alive flag clear; when that fails the container is left without an array.
    void set_capacity(u32 count);
    // Takes capacity records from "PS-Mem" (assertion "_Alloc" without particle memory), clears their alive
    // flags and the live count, and logs "particle-mem usage increased to %s\n" (debug) when the block's use
    // exceeds the peak seen so far. On failure the error "failed to allocate memory for particles\n", the
    // assertion "_particle" and no array; false. An array already held is given back first.
    bool allocate();
    // Gives the array back (the capacity stays); the live count becomes 0.
    void release();

    // An array from a particle memory that has since been shut down or made again is dropped at its next use:
    // the container then holds no array and no live particles, and nothing is written through the old one.

    // The next record at the end of the live ones, its alive flag set and the live count raised; null (nothing
    // written) without an array or when the container is full. The caller fills the rest.
    ps_Particle* append();
    // Removes the record at the index: with keep_order the following ones move down by one, otherwise the last
    // live record moves into its place. An index at or past the live count is the assertion and nothing.
    void remove(u32 index, bool keep_order);
    // Clears the alive flag of every live record; the live count becomes 0.
    void kill_all();

    u32 capacity() const { return _capacity; }
    u32 alive_count() const { return stale() ? 0 : _alive_count; }
    bool has_memory() const { return _particle != nullptr && !stale(); }
    ps_Particle* particles() {
        drop_stale();
        return _particle;
    }
    const ps_Particle* particles() const { return stale() ? nullptr : _particle; }
    ps_Particle& operator[](u32 i) { return _particle[i]; }
    const ps_Particle& operator[](u32 i) const { return _particle[i]; }

private:
    // Whether the array still belongs to the current particle memory.
    bool owns_current_block() const;
    // An array held from an earlier particle memory.
    bool stale() const { return _particle && _generation != s_generation; }
    void drop_stale() {
        if (stale()) {
            _particle = nullptr;
            _alive_count = 0;
        }
    }
    void clear_alive_flags();

    u32 _capacity = DefaultCapacity;
    u32 _alive_count = 0;
    ps_Particle* _particle = nullptr;
    u32 _generation = 0; // the particle memory the array came from

    // Raised by every new or shut-down particle memory.
    static inline u32 s_generation = 0;
};
