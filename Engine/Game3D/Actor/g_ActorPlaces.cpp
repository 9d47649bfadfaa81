// Where actors are made: the objects of one size (one kind) come from blocks of places of that size, one after the
// other, each place on cache lines of its own (an odd number of them), taken from the heap as the earlier ones fill
// and kept until the process ends. A place given back is handed out again before any new one, the first given-back
// place in the order the places were made first. A world step walks its actors in the order they were made, and they
// then lie at an even stride, in rising addresses within a block, whatever the program allocated between them and
// whichever of them died before: the fields each frame reads are in the fewest lines, met in the order the memory
// holds them. Sizes past the table's room go to the heap as before.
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

// The places of one size. A block starts with a line that links it to the size's next block and holds which of its
// places were given back; its places follow.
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
        // The first block with a place given back, from the earliest that may have one.
        for (Block* block = _given_from; block; block = block->next) {
            if (block->given != 0) {
                _given_from = block;
                const u32 index = u32(__builtin_ctzll(block->given));
                block->given &= block->given - 1;
                char* place = places_of(block) + _stride * index;
                TV_UNPOISON(place, _stride);
                return place;
            }
        }
        _given_from = nullptr;
        if (!_last || _used == _per_block) {
            void* bytes =
                ::operator new(PlaceAlignment + _per_block * _stride, std::align_val_t(PlaceAlignment), std::nothrow);
            if (!bytes)
                return nullptr;
            Block* block = new (bytes) Block();
            TV_POISON(places_of(block), _per_block * _stride);
            (_last ? _last->next : _first) = block;
            _last = block;
            _used = 0;
        }
        char* place = places_of(_last) + _stride * _used++;
        TV_UNPOISON(place, _stride);
        return place;
    }
    // Takes place back; false when it is not one of this size's places.
    bool give_back(void* place) {
        const char* p = static_cast<const char*>(place);
        // Whether the walk has come to the earliest block take searches, which this block must not come before.
        bool searched = false;
        for (Block* block = _first; block; block = block->next) {
            searched = searched || block == _given_from;
            const char* first = places_of(block);
            if (p < first || p >= first + _per_block * _stride)
                continue;
            block->given |= u64(1) << ((p - first) / _stride);
            TV_POISON(place, _stride);
            if (!searched)
                _given_from = block;
            return true;
        }
        return false;
    }

private:
    // A block's first line. MaxPlaces places at most, one bit each.
    struct Block {
        Block* next = nullptr;
        u64 given = 0;
    };
    static_assert(MaxPlaces <= 64 && sizeof(Block) <= PlaceAlignment);

    static char* places_of(Block* block) { return reinterpret_cast<char*>(block) + PlaceAlignment; }

    size_t _size = 0;
    size_t _stride = 0;
    size_t _per_block = 0;
    // The blocks in the order they were made, and the places the last one has handed out.
    Block* _first = nullptr;
    Block* _last = nullptr;
    size_t _used = 0;
    // The earliest block that may hold a place given back; none when no block does.
    Block* _given_from = nullptr;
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
        SizePlaces* places = find(size, false);
        if (!places || !places->give_back(place))
            ::operator delete(place, std::align_val_t(PlaceAlignment));
    }
    // For a constructor that threw, whose size the placement form is not told.
    void give_back(void* place) {
        if (!place)
            return;
        std::lock_guard<std::mutex> lock(_lock);
        for (u32 i = 0; i < _count; ++i)
            if (_sizes[i].give_back(place))
                return;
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
