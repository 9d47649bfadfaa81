// Where actors are made: the objects of one size (one kind) come from blocks of places of that size, one after the
// other, each place on cache lines of its own (an odd number of them), taken from the heap as the earlier ones fill
// and kept until the process ends; a place given back is the next one of its size handed out. A world step walks its
// actors in the order they were made, and they then lie at an even stride whatever the program allocated between
// them, with the fields each frame reads in the fewest lines. Sizes past the table's room go to the heap as before.
#include "Core/mem/mem_Sanitizer.h"
#include "Engine/Game3D/Actor/g_Actor.h"

#include <mutex>
#include <new>

namespace game3d {

namespace {

constexpr size_t PlaceAlignment = 64;
// A block holds about this many bytes of places, and between MinPlaces and MaxPlaces of them.
constexpr size_t BlockBytes = 96 * 1024;
constexpr size_t MinPlaces = 8;
constexpr size_t MaxPlaces = 64;
// Distinct actor sizes with places of their own.
constexpr u32 MaxSizes = 32;

// The places of one size. A block starts with a line that links it to the size's earlier block; its places follow.
class SizePlaces {
public:
    void start(size_t size) {
        _size = size;
        // An odd number of lines: the same field of the places in a row then falls in every set of the caches,
        // not in every second or fourth.
        size_t lines = (size + PlaceAlignment - 1) / PlaceAlignment;
        lines += 1 - lines % 2;
        _stride = lines * PlaceAlignment;
        const size_t places = BlockBytes / _stride;
        _per_block = places < MinPlaces ? MinPlaces : places > MaxPlaces ? MaxPlaces : places;
    }
    size_t size() const { return _size; }

    void* take() {
        if (_free) {
            Free* place = _free;
            TV_UNPOISON(place, _stride);
            _free = place->next;
            return place;
        }
        if (!_block || _used == _per_block) {
            char* block = static_cast<char*>(
                ::operator new(PlaceAlignment + _per_block * _stride, std::align_val_t(PlaceAlignment), std::nothrow));
            if (!block)
                return nullptr;
            *reinterpret_cast<char**>(block) = _block;
            TV_POISON(block + PlaceAlignment, _per_block * _stride);
            _block = block;
            _used = 0;
        }
        char* place = _block + PlaceAlignment + _stride * _used++;
        TV_UNPOISON(place, _stride);
        return place;
    }
    void give_back(void* place) {
        Free* f = static_cast<Free*>(place);
        f->next = _free;
        _free = f;
        TV_POISON(reinterpret_cast<char*>(place) + sizeof(Free), _stride - sizeof(Free));
    }
    // Whether place lies in one of this size's blocks.
    bool holds(const void* place) const {
        const char* p = static_cast<const char*>(place);
        for (const char* block = _block; block; block = *reinterpret_cast<char* const*>(block))
            if (p >= block + PlaceAlignment && p < block + PlaceAlignment + _per_block * _stride)
                return true;
        return false;
    }

private:
    struct Free {
        Free* next;
    };
    size_t _size = 0;
    size_t _stride = 0;
    size_t _per_block = 0;
    char* _block = nullptr;
    size_t _used = 0;
    Free* _free = nullptr;
};

// Every size's places; the sizes in the order first made. The table is locked, so that no place is handed out twice
// whichever thread makes or deletes an actor.
class ActorPlaces {
public:
    void* take(size_t size) {
        std::lock_guard<std::mutex> lock(_lock);
        SizePlaces* places = find(size, true);
        return places ? places->take() : ::operator new(size, std::align_val_t(PlaceAlignment), std::nothrow);
    }
    void give_back(void* place, size_t size) {
        if (!place)
            return;
        std::lock_guard<std::mutex> lock(_lock);
        if (SizePlaces* places = find(size, false))
            places->give_back(place);
        else
            ::operator delete(place, std::align_val_t(PlaceAlignment));
    }
    // For a constructor that threw, whose size the placement form is not told.
    void give_back(void* place) {
        if (!place)
            return;
        std::lock_guard<std::mutex> lock(_lock);
        for (u32 i = 0; i < _count; ++i) {
            if (_sizes[i].holds(place)) {
                _sizes[i].give_back(place);
                return;
            }
        }
        ::operator delete(place, std::align_val_t(PlaceAlignment));
    }

private:
    SizePlaces* find(size_t size, bool make) {
        for (u32 i = 0; i < _count; ++i)
            if (_sizes[i].size() == size)
                return &_sizes[i];
        if (!make || _count == MaxSizes)
            return nullptr;
        _sizes[_count].start(size);
        return &_sizes[_count++];
    }

    std::mutex _lock;
    SizePlaces _sizes[MaxSizes];
    u32 _count = 0;
};

ActorPlaces& places() {
    // Never destroyed: actors that outlive the statics still give their places back.
    static ActorPlaces* store = new ActorPlaces();
    return *store;
}

} // namespace

void* Actor::operator new(size_t size) {
    void* place = places().take(size);
    if (!place)
        throw std::bad_alloc();
    return place;
}

void* Actor::operator new(size_t size, const std::nothrow_t&) noexcept {
    return places().take(size);
}

void Actor::operator delete(void* place, size_t size) noexcept {
    places().give_back(place, size);
}

void Actor::operator delete(void* place, const std::nothrow_t&) noexcept {
    places().give_back(place);
}

} // namespace game3d
