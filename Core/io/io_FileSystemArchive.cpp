#include "Core/io/io_FileSystemArchive.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/Compression.h"
#include "Core/io/io_MemStream.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/str/StringUtil.h"

#include <cstring>
#include <emmintrin.h>
#include <new>

namespace {

const char* const Channel = "ArchiveFS";
constexpr u32 EntryBytes = 20;
constexpr u32 BufferAlignment = 128;
constexpr u32 NameBytes = 1024;

FileSystem* disk() {
    return FileSystem::Instance(0);
}

const char* thousands(char (&text)[StringUtil::NumberTextSize], u64 value) {
    return StringUtil::format_thousands(text, i64(value), '\'');
}

// The text as a listed name: NUL-terminated, at most NameBytes bytes.
bool make_name(const char* text, FileSystem::Name* name) {
    const u32 length = u32(::strnlen(text, NameBytes - 1));
    const char terminator = 0;
    name->clear();
    name->append(length, text);
    name->append(1, &terminator);
    return name->count() == length + 1;
}

} // namespace

ArchiveFS::ArchiveFS()
    : _name_offsets(MemoryManager::default_allocator()), _open(MemoryManager::default_allocator()),
      _spare_streams(MemoryManager::default_allocator()) {}

ArchiveFS::~ArchiveFS() {
    // Disk streams belong to the disk; unpacked and stored ones die with the archive.
    for (OpenStream& open : _open) {
        if (!open.buffer)
            continue;
        destroy_stream(open.stream);
        if (!open.not_owned && _alloc)
            _alloc->free(open.buffer);
    }
    _open.clear();
    for (void* block : _spare_streams)
        MemoryManager::default_allocator()->free(block);
    _spare_streams.clear();
    release_buffer();
    release_index();
    _names.clear();
    if (_blob_copy)
        MemoryManager::std_allocator()->free(_blob_copy);
    if (_archive_stream)
        _archive_disk->close(_archive_stream);
}

void ArchiveFS::bind(const char* archive_file, const char* source_dir, u32 buffer_size) {
    std::lock_guard<std::mutex> hold(_lock);
    if (_bound || _blob) {
        Log::warning(Channel, "already bound to \"%s\", ignoring\n", _archive_path.text());
        return;
    }
    archive_file = archive_file ? archive_file : "";
    source_dir = source_dir ? source_dir : "";
    // A path cut to fit would name another file or directory.
    if (std::strlen(archive_file) > FilePath::Capacity) {
        Log::error(Channel, "archive path \"%s\" is longer than %u characters, ignoring it\n", archive_file,
                   FilePath::Capacity);
        archive_file = "";
    }
    if (std::strlen(source_dir) > FilePath::Capacity) {
        Log::error(Channel, "source-dir \"%s\" is longer than %u characters, ignoring it\n", source_dir,
                   FilePath::Capacity);
        source_dir = "";
    }
    _archive_path.assign(archive_file);
    _source_dir.assign(source_dir);

    InStream* in = nullptr;
    if (!_archive_path.empty()) {
        // Mounting reads the tables; the entries' data is touched when they are opened.
        in = disk()->open_input_partial(_archive_path.text());
        if (!in)
            Log::warning(Channel, "archive \"%s\" not found\n", _archive_path.text());
    }
    if (!_source_dir.empty()) {
        if (disk()->dir_exists(_source_dir.text())) {
            char size_text[StringUtil::NumberTextSize];
            Log::note(Channel, "using source-dir \"%s\",  buffer-size = %s\n", _source_dir.text(),
                      thousands(size_text, buffer_size));
            if (in)
                disk()->close(in);
            return;
        }
        _source_dir.assign("");
    }
    if (!in)
        return;

    char signature[4] = {};
    if (in->read(4, signature) != 4 || std::memcmp(signature, "TARC", 4) != 0) {
        Log::error(Channel, "invalid signature\n");
        disk()->close(in);
        return;
    }
    if (!read_archive(*in)) {
        disk()->close(in);
        forget_archive();
        return;
    }
    _bound = true;
    Log::note(Channel, "bound to \"%s\", source dir is \"%s\"\n", _archive_path.text(), _source_dir.text());

    char size_text[StringUtil::NumberTextSize];
    _alloc_block = MemoryManager::std_allocator()->alloc_aligned(buffer_size, BufferAlignment);
    if (_alloc_block) {
        _alloc = new SpaceAlloc("ArchMem", _alloc_block, buffer_size, 8);
        if (!_alloc) {
            MemoryManager::std_allocator()->free(_alloc_block);
            _alloc_block = nullptr;
        }
    }
    if (!_alloc)
        Log::error(Channel, "failed to alloc %s bytes for buffer", thousands(size_text, buffer_size));
    // A mapped blob keeps its stream open until the file system goes.
    if (_archive_stream != in)
        disk()->close(in);
}

void ArchiveFS::forget_archive() {
    _names.clear();
    _name_area = nullptr;
    _name_bytes = 0;
    _names_in_place = false;
    _name_offsets.clear();
    _table = nullptr;
    release_index();
    _entry_count = 0;
    _blob_size = 0;
    _blob = nullptr;
    _archive_stream = nullptr;
    _archive_disk = nullptr;
    if (_blob_copy)
        MemoryManager::std_allocator()->free(_blob_copy);
    _blob_copy = nullptr;
}

bool ArchiveFS::read_archive(InStream& in) {
    const char* path = _archive_path.text();
    char size_text[StringUtil::NumberTextSize];
    if (!read_names(in)) {
        Log::error(Channel, "archive \"%s\" is damaged: its name table cannot be read\n", path);
        return false;
    }
    if (in.remaining() < 4) {
        Log::error(Channel, "archive \"%s\" is damaged: it ends before its entry count\n", path);
        return false;
    }
    const u32 count = in.read_uint32_ordered();
    const u64 table_bytes = u64(count) * EntryBytes;
    // The entry table and the blob size behind it must lie inside the file.
    if (table_bytes + 4 > in.remaining()) {
        Log::error(Channel, "archive \"%s\" is damaged: %u entries do not fit in its %u bytes\n", path, count,
                   in.size());
        return false;
    }
    if (count > 0) {
        const u8* table = in.peek(u32(table_bytes));
        if (!table) {
            Log::error(Channel, "archive \"%s\" is damaged: its entries cannot be read\n", path);
            return false;
        }
        _table = table;
        in.skip(u32(table_bytes));
    }
    _entry_count = count;

    const u32 blob_size = in.read_uint32_ordered();
    if (blob_size > in.remaining()) {
        Log::error(Channel, "archive \"%s\" is damaged: its data of %s bytes runs past the end of the file\n", path,
                   thousands(size_text, blob_size));
        return false;
    }
    if (!take_blob(in, blob_size))
        return false;
    _blob_size = blob_size;
    // The tables are read where the stream holds them: it stays open until the file system goes.
    _archive_stream = &in;
    _archive_disk = disk();
    return true;
}

bool ArchiveFS::take_blob(InStream& in, u32 blob_size) {
    static const u8 empty[1] = {};
    // peek gives bytes in place only while more than it asks for remain.
    const u8* mapped = blob_size ? in.peek(blob_size - 1) : empty;
    if (mapped) {
        _blob = mapped;
        return true;
    }
    char size_text[StringUtil::NumberTextSize];
    _blob_copy = static_cast<u8*>(MemoryManager::std_allocator()->alloc(blob_size));
    if (!_blob_copy) {
        Log::error(Channel, "failed alloc %s bytes for file-data\n", thousands(size_text, blob_size));
        return false;
    }
    if (in.read(blob_size, _blob_copy) != blob_size) {
        Log::error(Channel, "archive \"%s\" is damaged: its data cannot be read\n", _archive_path.text());
        MemoryManager::std_allocator()->free(_blob_copy);
        _blob_copy = nullptr;
        return false;
    }
    _blob = _blob_copy;
    return true;
}

namespace {

// The path hash takes the folded text sixteen bytes at a time, its bytes past the text cleared, as two
// 64-bit lanes: each lane is multiplied by three and the block added; the two lanes and the length
// are mixed at the end. The blocks of one name wait for each other by two additions only, so a name
// costs about as much as finding its end.
alignas(16) constexpr u8 LaneIndex[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// Bytes path_equal takes as equal become equal: '\\' becomes '/', then every byte gets the bit 0x20
// (which makes ASCII capitals small and leaves '/', digits and the other small letters as they are; it
// joins a few other pairs too, which the comparison tells apart).
[[gnu::always_inline]] inline __m128i fold_block(__m128i v) {
    const __m128i backslash = _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'));
    v = _mm_xor_si128(v, _mm_and_si128(backslash, _mm_set1_epi8('\\' ^ '/')));
    return _mm_or_si128(v, _mm_set1_epi8(0x20));
}

// The first n bytes of the block (n at most 16), the others zero.
[[gnu::always_inline]] inline __m128i keep_first(__m128i v, u32 n) {
    const __m128i lanes = _mm_load_si128(reinterpret_cast<const __m128i*>(LaneIndex));
    return _mm_and_si128(v, _mm_cmplt_epi8(lanes, _mm_set1_epi8(char(n))));
}

[[gnu::always_inline]] inline __m128i absorb(__m128i sum, __m128i v) {
    return _mm_add_epi64(_mm_add_epi64(sum, _mm_slli_epi64(sum, 1)), v);
}

[[gnu::always_inline]] inline u32 finish_hash(__m128i sum, u32 length) {
    const u64 low = u64(_mm_cvtsi128_si64(sum));
    const u64 high = u64(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
    u64 h = low + high * 0x9E3779B97F4A7C15ull + u64(length) * 0xC2B2AE3D27D4EB4Full;
    h = (h ^ (h >> 33)) * 0xFF51AFD7ED558CCDull;
    return u32(h ^ (h >> 33));
}

// The bytes [at, length) of the path, fewer than 16, as a block whose other bytes are zero. A path of at
// least 8 bytes gives them through loads that end at its end, shifted down into place, so that the
// hash does not wait for bytes stored on the stack to be read back.
[[gnu::always_inline]] inline __m128i tail_block(const char* path, u32 at, u32 length) {
    const u32 rest = length - at;
    if (length >= 8) {
        u64 end;
        std::memcpy(&end, path + length - 8, 8);
        if (rest < 8)
            return _mm_cvtsi64_si128(i64(end >> (8 * (8 - rest))));
        u64 low;
        std::memcpy(&low, path + at, 8);
        const u64 high = rest > 8 ? end >> (8 * (16 - rest)) : 0;
        return _mm_set_epi64x(i64(high), i64(low));
    }
    alignas(16) u8 last[16] = {};
    std::memcpy(last, path + at, rest);
    return _mm_load_si128(reinterpret_cast<const __m128i*>(last));
}

bool is_separator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

u32 ArchiveFS::path_hash(const char* path, u32 length) {
    while (length && is_separator(path[length - 1]))
        --length;
    __m128i sum = _mm_setzero_si128();
    u32 at = 0;
    for (; at + 16 <= length; at += 16)
        sum = absorb(sum, fold_block(_mm_loadu_si128(reinterpret_cast<const __m128i*>(path + at))));
    if (at < length)
        sum = absorb(sum, keep_first(fold_block(tail_block(path, at, length)), length - at));
    return finish_hash(sum, length);
}

u32 ArchiveFS::path_hash(const char* path) {
    return path_hash(path, u32(std::strlen(path)));
}

bool ArchiveFS::read_names(InStream& in) {
    // The checks of NameTable::read, made where the stream holds the table.
    if (const u8* head = in.peek(7)) {
        const u32 bytes = streambytes::load_le32(head);
        const u32 count = streambytes::load_le32(head + 4);
        const u32 room = in.remaining() - 8;
        if (count <= NameTable::MaxNames && (bytes == 0) == (count == 0) && bytes <= room && bytes / 4 >= count) {
            // The index hashes names by whole blocks of 16 bytes: 15 bytes past the area must be there to read.
            const u8* table = bytes ? in.peek(8 + bytes + 15 - 1) : head;
            if (table && scan_names(table + 8, bytes, count)) {
                _name_area = count ? reinterpret_cast<const char*>(table + 8) : "";
                _name_bytes = bytes;
                _names_in_place = true;
                in.skip(8 + bytes);
                return true;
            }
        }
    }
    if (!_names.read(in))
        return false;
    const u32 count = _names.count();
    if (!_name_offsets.resize(count))
        return false;
    _name_area = count ? _names.name(0) : "";
    _name_bytes = count ? u32(_names.name(count - 1) - _name_area) + u32(std::strlen(_names.name(count - 1))) + 1 : 0;
    for (u32 i = 0; i < count; ++i)
        _name_offsets.data()[i] = u32(_names.name(i) - _name_area);
    return true;
}

// Every name terminated inside the area, its padding too, and the names filling the area exactly.
bool ArchiveFS::scan_names(const u8* area, u32 bytes, u32 count) {
    return _name_offsets.resize(count) && NameTable::scan(area, bytes, count, _name_offsets.data());
}

void ArchiveFS::release_index() {
    if (_slot_block)
        MemoryManager::default_allocator()->free(_slot_block);
    _slot_block = nullptr;
    _ready_slots.store(nullptr, std::memory_order_relaxed);
    _slots = nullptr;
    _slot_mask = 0;
    _index_tried = false;
}

bool ArchiveFS::build_index() {
    _index_tried = true;
    char size_text[StringUtil::NumberTextSize];
    const u32 name_count = _name_offsets.count();
    const u32* offsets = _name_offsets.data();
    // At least two slots for every entry, so that a look-up mostly reads the slot its hash picks.
    u32 slots = 16, shift = 28;
    while (slots < u64(_entry_count) * 2)
        slots *= 2, --shift;
    // Each stored name is hashed once, however many entries carry it.
    Array<u32> hashes(MemoryManager::tmp_allocator());
    const u64 bytes = u64(slots) * sizeof(Slot) + alignof(Slot);
    if (bytes > 0x7FFFFFFFull || !hashes.resize(name_count) ||
        !(_slot_block = MemoryManager::default_allocator()->alloc(u32(bytes)))) {
        Log::error(Channel, "failed to alloc %s bytes for the entries\n",
                   thousands(size_text, bytes + u64(name_count) * 4));
        release_index();
        _index_tried = true;
        return false;
    }
    u32* hash = hashes.data();
    for (u32 n = 0; n < name_count; ++n) {
        const char* name = _name_area + offsets[n];
        if (!_names_in_place) {
            hash[n] = path_hash(name);
            continue;
        }
        // In place, a name is measured and hashed in one pass over its blocks.
        const char* p = name;
        __m128i sum = _mm_setzero_si128(), block;
        u32 zeros;
        for (;; p += 16) {
            block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            zeros = u32(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())));
            if (zeros)
                break;
            sum = absorb(sum, fold_block(block));
        }
        const u32 nul = u32(__builtin_ctz(zeros));
        const u32 length = u32(p - name) + nul;
        if (length && is_separator(name[length - 1])) {
            hash[n] = path_hash(name, length);
            continue;
        }
        if (nul)
            sum = absorb(sum, keep_first(fold_block(block), nul));
        hash[n] = finish_hash(sum, length);
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(_slot_block);
    Slot* table = reinterpret_cast<Slot*>((start + alignof(Slot) - 1) & ~uintptr_t(alignof(Slot) - 1));
    for (u32 k = 0; k < slots; ++k)
        table[k].name = Empty;
    const u32 mask = slots - 1;
    for (u32 i = 0; i < _entry_count; ++i) {
        const u32 n = streambytes::load_le32(_table + u64(i) * EntryBytes);
        if (n >= name_count)
            continue; // names nothing: never found
        const Entry e = entry(i);
        const bool general = e.method != Compression::methodStored || !entry_fits(e);
        u32 k = hash[n] >> shift;
        while (table[k].name != Empty)
            k = (k + 1) & mask;
        Slot& slot = table[k];
        slot.key = general ? hash[n] | General : hash[n] & ~General;
        slot.name = offsets[n];
        slot.offset = general ? i : e.offset;
        slot.size = general ? 0 : e.size;
        const char* name = _name_area + offsets[n];
        // The name's first bytes, zero-padded: without a NUL in them a shorter path never equals them.
        const size_t length = ::strnlen(name, InlineName);
        std::memset(slot.text, 0, InlineName);
        std::memcpy(slot.text, name, length);
    }
    _slots = table;
    _slot_mask = mask;
    _slot_shift = shift;
    _ready_slots.store(table, std::memory_order_release);
    return true;
}

ArchiveFS::Entry ArchiveFS::entry(u32 i) const {
    const u8* p = _table + u64(i) * EntryBytes;
    return Entry{streambytes::load_le32(p), streambytes::load_le32(p + 4), streambytes::load_le32(p + 8),
                 streambytes::load_le32(p + 12), streambytes::load_le32(p + 16)};
}

const char* ArchiveFS::entry_name(u32 i) const {
    const u32 n = streambytes::load_le32(_table + u64(i) * EntryBytes);
    return n < _name_offsets.count() ? _name_area + _name_offsets.data()[n] : nullptr;
}

void ArchiveFS::uninitialize() {
    std::lock_guard<std::mutex> hold(_lock);
    _bound = false;
    const u32 unpacked = unpacked_open();
    if (unpacked == 0) {
        release_buffer();
        return;
    }
    // Their buffers live in the region: it goes with the last of them.
    Log::warning(Channel, "%u unpacked stream(s) still open, \"ArchMem\" stays until they are closed\n", unpacked);
}

u32 ArchiveFS::unpacked_open() const {
    u32 count = 0;
    for (const OpenStream& open : _open)
        count += open.buffer && !open.not_owned ? 1 : 0;
    return count;
}

void ArchiveFS::release_buffer() {
    delete _alloc;
    _alloc = nullptr;
    if (_alloc_block)
        MemoryManager::std_allocator()->free(_alloc_block);
    _alloc_block = nullptr;
}

bool ArchiveFS::entry_fits(const Entry& e) const {
    if (e.method == Compression::methodStored)
        return e.stored == e.size && u64(e.offset) + e.size <= _blob_size;
    return u64(e.offset) + e.stored <= _blob_size;
}

void ArchiveFS::report_damaged(u32 i, const char* path, const Entry& e) const {
    char size_text[StringUtil::NumberTextSize];
    Log::error(Channel, "entry %u \"%s\" is damaged: %u bytes at offset %u, %u unpacked, in %s bytes of data\n", i,
               path, e.stored, e.offset, e.size, thousands(size_text, _blob_size));
}

i32 ArchiveFS::scan_entries(const char* path, bool report, Entry* found) const {
    for (u32 i = 0; i < _entry_count; ++i) {
        const char* name = entry_name(i);
        if (!name || !StringUtil::path_equal(name, path))
            continue;
        const Entry e = entry(i);
        if (entry_fits(e)) {
            *found = e;
            return i32(i);
        }
        if (report)
            report_damaged(i, path, e);
    }
    return -1;
}

ArchiveFS::Query ArchiveFS::make_query(const char* path) {
    // The archive's root is its current directory "/": a name asked for from there is the stored name.
    if (path[0] == '/' || path[0] == '\\')
        ++path;
    const u32 length = u32(std::strlen(path));
    return Query{path, length, path_hash(path, length)};
}

void ArchiveFS::prefetch_slot(const Query& query) const {
    if (const Slot* slots = _ready_slots.load(std::memory_order_acquire))
        __builtin_prefetch(slots + (query.hash >> _slot_shift));
}

bool ArchiveFS::find_entry(const Query& query, bool report, Entry* found) {
    const char* path = query.path;
    if (!_index_tried)
        build_index();
    if (!_slots)
        return scan_entries(path, report, found) >= 0;
    const u32 length = query.length;
    const u32 h = query.hash;
    for (u32 k = h >> _slot_shift;; k = (k + 1) & _slot_mask) {
        const Slot& slot = _slots[k];
        if (slot.name == Empty)
            return false;
        if ((slot.key ^ h) & ~General)
            continue;
        // A name stored exactly as asked for is the common case; any other spelling is compared as a path.
        const char* name = _name_area + slot.name;
        const bool exact = length < InlineName
                               ? std::memcmp(slot.text, path, length + 1) == 0
                               : u64(slot.name) + length < _name_bytes && std::memcmp(name, path, length + 1) == 0;
        if (!exact && !StringUtil::path_equal(name, path))
            continue;
        if (!(slot.key & General)) {
            *found = Entry{0, slot.offset, slot.size, slot.size, Compression::methodStored};
            return true;
        }
        const Entry e = entry(slot.offset);
        if (entry_fits(e)) {
            *found = e;
            return true;
        }
        if (report)
            report_damaged(slot.offset, path, e);
    }
}

bool ArchiveFS::track(InStream* stream, u8* buffer, bool not_owned) {
    const u32 before = _open.count();
    _open.push_back(OpenStream{stream, buffer, not_owned});
    return _open.count() == before + 1;
}

InMemStream* ArchiveFS::make_stream(const u8* data, u32 size) {
    void* block = nullptr;
    if (!_spare_streams.empty()) {
        block = *_spare_streams.last();
        _spare_streams.pop_back();
    } else {
        block = MemoryManager::default_allocator()->alloc(u32(sizeof(InMemStream)));
    }
    return block ? new (block) InMemStream(data, size) : nullptr;
}

// The memory of a stream that make_stream made goes to the spare streams (or back to its allocator).
void ArchiveFS::destroy_stream(InStream* stream) {
    if (!stream)
        return;
    stream->~InStream();
    if (_spare_streams.push_back(stream) == Array<void*>::npos)
        MemoryManager::default_allocator()->free(stream);
}

bool ArchiveFS::open_entry(const Entry& e, InMemStream* stream) {
    char size_text[StringUtil::NumberTextSize];
    if (e.method == Compression::methodStored) {
        if (!stream)
            return false;
        stream->set_buffer(_blob + e.offset, e.size);
        return true;
    }
    if (!ASSERT(_alloc))
        return false;
    u8* buffer = static_cast<u8*>(_alloc->alloc(e.size));
    if (!buffer) {
        Log::error(Channel, "failed to alloc %s bytes for decompressed data\n", thousands(size_text, e.size));
        return false;
    }
    if (!Compression::decompress(e.method, _blob + e.offset, e.stored, buffer, e.size)) {
        Log::error(Channel, "failed to decompress data\n");
        _alloc->free(buffer);
        return false;
    }
    if (!stream) {
        _alloc->free(buffer);
        return false;
    }
    stream->set_buffer(buffer, e.size);
    OpenStream* record = _open.last();
    record->buffer = buffer;
    record->not_owned = false;
    return true;
}

const char* ArchiveFS::pass_through(const char* path, char (&buffer)[PassThroughPathSize + 1]) const {
    if (_source_dir.empty() || StringUtil::is_absolute_path(path))
        return path;
    if (!StringUtil::path_stays_inside(path)) {
        Log::error(Channel, "path \"%s\" leaves the source-dir \"%s\", refused\n", path, _source_dir.text());
        return nullptr;
    }
    const size_t length = _source_dir.length() + 1 + std::strlen(path);
    if (length > PassThroughPathSize) {
        Log::error(Channel, "path \"%s/%s\" is longer than %u characters, refused\n", _source_dir.text(), path,
                   PassThroughPathSize);
        return nullptr;
    }
    std::memcpy(buffer, _source_dir.text(), _source_dir.length());
    buffer[_source_dir.length()] = '/';
    std::memcpy(buffer + _source_dir.length() + 1, path, std::strlen(path) + 1);
    return buffer;
}

bool ArchiveFS::exists(const char* path) {
    if (!path)
        return false;
    Entry e;
    const Query query = make_query(path);
    prefetch_slot(query);
    std::lock_guard<std::mutex> hold(_lock);
    if (_bound)
        return find_entry(query, false, &e);
    char buffer[PassThroughPathSize + 1];
    const char* full = pass_through(path, buffer);
    return full && disk()->exists(full);
}

template <class T, class DiskList, class Add>
bool ArchiveFS::list_entries(const char* wildcard, Array<T>* list, DiskList disk_list, Add add) {
    const bool have_list = ASSERT(list);
    if (!ASSERT(wildcard) || !have_list) {
        if (have_list)
            list->clear();
        return false;
    }
    list->clear();
    std::lock_guard<std::mutex> hold(_lock);
    if (!_bound) {
        char buffer[PassThroughPathSize + 1];
        if (const char* full = pass_through(wildcard, buffer))
            disk_list(full, list);
        return true;
    }
    for (u32 i = 0; i < _entry_count; ++i) {
        const char* name = entry_name(i);
        if (name && StringUtil::wildcard_match(wildcard, name))
            add(name, list);
    }
    return true;
}

bool ArchiveFS::list_files(const char* wildcard, Array<Name>* list) {
    return list_entries(
        wildcard, list, [](const char* path, Array<Name>* out) { disk()->list_files(path, out); },
        [](const char* entry, Array<Name>* out) {
            Name name(MemoryManager::tmp_allocator());
            if (make_name(entry, &name))
                out->push_back(static_cast<Name&&>(name));
        });
}

bool ArchiveFS::list_files_w(const char* wildcard, Array<WideName>* list) {
    return list_entries(
        wildcard, list, [](const char* path, Array<WideName>* out) { disk()->list_files_w(path, out); },
        [](const char* entry, Array<WideName>* out) {
            char16_t wide[WideName::Units];
            StringUtil::utf8_to_utf16(entry, WideName::Units, wide);
            out->push_back(WideName(wide));
        });
}

bool ArchiveFS::list_dirs(const char*, Array<Name>*) {
    return false;
}
bool ArchiveFS::dir_exists(const char*) {
    return false;
}
bool ArchiveFS::create_dir(const char*) {
    return false;
}
bool ArchiveFS::remove_dir(const char*) {
    return false;
}
bool ArchiveFS::delete_files(const char*) {
    return false;
}
bool ArchiveFS::copy_file(const char*, const char*) {
    return false;
}
bool ArchiveFS::move_file(const char*, const char*) {
    return false;
}
bool ArchiveFS::copy_files(const char*, const char*) {
    return false;
}
bool ArchiveFS::move_files(const char*, const char*) {
    return false;
}
bool ArchiveFS::set_current_dir(const char*) {
    return false;
}
void ArchiveFS::module_path(Array<char>*) {}
OutStream* ArchiveFS::open_output(const char*) {
    return nullptr;
}

void ArchiveFS::current_dir_w(WideName* out) {
    if (out)
        out->assign(u"/");
}

const char* ArchiveFS::current_dir(Array<char>* dir) {
    if (!dir || !make_name("/", dir))
        return nullptr;
    return dir->data();
}

Date ArchiveFS::file_time(const char* url, u32 which) {
    if (!ASSERT(url))
        return Date();
    std::lock_guard<std::mutex> hold(_lock);
    if (_bound)
        return disk()->file_time(_archive_path.text(), which);
    char buffer[PassThroughPathSize + 1];
    const char* full = pass_through(url, buffer);
    return full ? disk()->file_time(full, which) : Date();
}

InStream* ArchiveFS::open_input_w(const char16_t* path) {
    if (!path)
        return nullptr;
    char text[1024];
    const u32 units = StringUtil::utf16_to_utf8(path, sizeof(text), text);
    if (units != StringUtil::wstring_length(path)) {
        Log::error(Channel, "path \"%s...\" is longer than %u bytes, refused\n", text, u32(sizeof(text) - 1));
        return nullptr;
    }
    return open_input(text);
}

InStream* ArchiveFS::open_input(const char* path) {
    if (!path)
        return nullptr;
    // The slot the path's hash picks is on its way while the lock is taken.
    const Query query = make_query(path);
    prefetch_slot(query);
    std::unique_lock<std::mutex> hold(_lock);
    if (!_bound) {
        // The source directory stays as bind set it: the disk reads the file while other threads go on.
        hold.unlock();
        char buffer[PassThroughPathSize + 1];
        const char* full = pass_through(path, buffer);
        InStream* stream = full ? disk()->open_input(full) : nullptr;
        hold.lock();
        if (stream && !track(stream, nullptr, false)) {
            disk()->close(stream);
            return nullptr;
        }
        return stream;
    }
    // The stream and its record are made while the path's slot is on its way; an open that finds no
    // usable entry gives them back.
    InMemStream* stream = make_stream(nullptr, 0);
    if (stream && !track(stream, const_cast<u8*>(_blob), true)) {
        destroy_stream(stream);
        stream = nullptr;
    }
    Entry e;
    if (find_entry(query, true, &e) && open_entry(e, stream))
        return stream;
    if (stream) {
        _open.pop_back();
        destroy_stream(stream);
    }
    Log::error(Channel, "archive has no file named \"%s\"\n", path);
    return nullptr;
}

void ArchiveFS::close(Stream* stream) {
    std::unique_lock<std::mutex> hold(_lock);
    // The stream opened last is the one most often closed first.
    for (u32 i = _open.count(); i-- > 0;) {
        OpenStream* record = _open.data() + i;
        if (record->stream != stream)
            continue;
        const OpenStream open = *record;
        *record = *_open.last();
        _open.pop_back();
        if (!open.buffer) {
            hold.unlock();
            disk()->close(stream);
            return;
        }
        destroy_stream(open.stream);
        if (!open.not_owned && _alloc) {
            _alloc->free(open.buffer);
            if (!_bound && unpacked_open() == 0)
                release_buffer(); // a region kept past uninitialize goes with its last stream
        }
        return;
    }
}
