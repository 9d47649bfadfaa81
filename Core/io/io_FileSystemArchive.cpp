#include "Core/io/io_FileSystemArchive.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/io/Compression.h"
#include "Core/io/io_Stream.h"
#include "Core/mem/MemoryManager.h"
#include "Core/mem/mem_SpaceAlloc.h"
#include "Core/str/StringUtil.h"

#include <cstring>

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
    : _entries(MemoryManager::default_allocator()), _index(MemoryManager::default_allocator()),
      _hashes(MemoryManager::default_allocator()), _open(MemoryManager::default_allocator()) {}

ArchiveFS::~ArchiveFS() {
    // Disk streams belong to the disk; unpacked and stored ones die with the archive.
    for (OpenStream& open : _open) {
        if (!open.buffer)
            continue;
        delete open.stream;
        if (!open.not_owned && _alloc)
            _alloc->free(open.buffer);
    }
    _open.clear();
    release_buffer();
    _names.clear();
    if (_blob_copy)
        MemoryManager::std_allocator()->free(_blob_copy);
    if (_archive_stream)
        _archive_disk->close(_archive_stream);
}

void ArchiveFS::bind(const char* archive_file, const char* source_dir, u32 buffer_size) {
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
        in = disk()->open_input(_archive_path.text());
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
        _names.clear();
        _entries.clear();
        _index.clear();
        _hashes.clear();
        _entry_count = 0;
        _blob_size = 0;
        _blob = nullptr;
        _archive_stream = nullptr;
        _archive_disk = nullptr;
        if (_blob_copy)
            MemoryManager::std_allocator()->free(_blob_copy);
        _blob_copy = nullptr;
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

bool ArchiveFS::read_archive(InStream& in) {
    const char* path = _archive_path.text();
    char size_text[StringUtil::NumberTextSize];
    if (!_names.read(in)) {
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
    if (!_entries.resize(count)) {
        Log::error(Channel, "failed to alloc %s bytes for the entries\n", thousands(size_text, table_bytes));
        return false;
    }
    if (count > 0) {
        const u8* table = in.peek(u32(table_bytes));
        if (!table) {
            Log::error(Channel, "archive \"%s\" is damaged: its entries cannot be read\n", path);
            return false;
        }
        for (u32 i = 0; i < count; ++i) {
            const u8* p = table + u64(i) * EntryBytes;
            Entry& e = _entries[i];
            e.name = streambytes::load_le32(p);
            e.offset = streambytes::load_le32(p + 4);
            e.size = streambytes::load_le32(p + 8);
            e.stored = streambytes::load_le32(p + 12);
            e.method = streambytes::load_le32(p + 16);
        }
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
    if (!build_index()) {
        Log::error(Channel, "failed to alloc %s bytes for the entries\n", thousands(size_text, table_bytes));
        return false;
    }
    return true;
}

bool ArchiveFS::take_blob(InStream& in, u32 blob_size) {
    static const u8 empty[1] = {};
    // peek gives bytes in place only while more than it asks for remain.
    const u8* mapped = blob_size ? in.peek(blob_size - 1) : empty;
    if (mapped) {
        _blob = mapped;
        if (blob_size) {
            _archive_stream = &in;
            _archive_disk = disk();
        }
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

// The eight bytes folded so that bytes path_equal takes as equal become equal: '\\' becomes '/', then
// every byte gets the bit 0x20 (which makes ASCII capitals small and leaves '/', digits and the other
// small letters as they are; it joins a few other pairs too, which the comparison tells apart).
[[gnu::always_inline]] inline u64 fold_word(u64 w) {
    constexpr u64 ones = 0x0101010101010101ull, high = 0x8080808080808080ull, low7 = 0x7F7F7F7F7F7F7F7Full;
    const u64 x = w ^ (u64('\\') * ones); // zero bytes where w holds '\\'
    if ((x - ones) & ~x & high) {
        const u64 zero = ~(((x & low7) + low7) | x | low7);
        const u64 mask = (zero >> 7) * 0xFF;
        w = (w & ~mask) | (u64('/') * ones & mask);
    }
    return w | (u64(0x20) * ones);
}

} // namespace

u32 ArchiveFS::path_hash(const char* path) {
    size_t length = std::strlen(path);
    while (length && (path[length - 1] == '/' || path[length - 1] == '\\'))
        --length;
    constexpr u64 K = 0x9E3779B97F4A7C15ull;
    u64 h = 0x84222325CBF29CE4ull ^ length;
    if (length >= 8) {
        // Whole words, the last one ending with the text (it may overlap the one before).
        size_t at = 0;
        for (; at + 8 < length; at += 8) {
            u64 w;
            std::memcpy(&w, path + at, 8);
            h = (h ^ fold_word(w)) * K;
        }
        u64 w;
        std::memcpy(&w, path + length - 8, 8);
        h = (h ^ fold_word(w)) * K;
    } else {
        u64 w = 0;
        for (size_t k = 0; k < length; ++k)
            w |= u64(u8(path[k])) << (8 * k);
        h = (h ^ fold_word(w)) * K;
    }
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    return u32(h);
}

bool ArchiveFS::build_index() {
    u32 slots = 16;
    while (slots < 2 * u64(_entry_count))
        slots *= 2;
    if (!_index.resize(slots) || !_hashes.resize(_entry_count))
        return false;
    std::memset(_index.data(), 0, slots * sizeof(u32));
    for (u32 i = 0; i < _entry_count; ++i)
        _hashes[i] = _entries[i].name < _names.count() ? path_hash(_names.name(_entries[i].name)) : 0;
    // The slots are met in no order: each is asked for a few entries ahead.
    constexpr u32 Ahead = 16;
    const u32 mask = slots - 1;
    for (u32 i = 0; i < _entry_count; ++i) {
        if (i + Ahead < _entry_count)
            __builtin_prefetch(&_index[_hashes[i + Ahead] & mask], 1);
        if (_entries[i].name >= _names.count())
            continue; // names nothing: never found
        u32 at = _hashes[i] & mask;
        while (_index[at])
            at = (at + 1) & mask;
        _index[at] = i + 1;
    }
    return true;
}

void ArchiveFS::uninitialize() {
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

i32 ArchiveFS::find_entry(const char* path, bool report) const {
    // The archive's root is its current directory "/": a name asked for from there is the stored name.
    if (path[0] == '/' || path[0] == '\\')
        ++path;
    if (_index.empty())
        return -1;
    const u32 mask = _index.count() - 1;
    const u32 h = path_hash(path);
    for (u32 at = h & mask; _index[at]; at = (at + 1) & mask) {
        const u32 i = _index[at] - 1;
        if (_hashes[i] != h)
            continue;
        const Entry& e = _entries[i];
        if (!StringUtil::path_equal(_names.name(e.name), path))
            continue;
        if (entry_fits(e))
            return i32(i);
        if (report) {
            char size_text[StringUtil::NumberTextSize];
            Log::error(Channel, "entry %u \"%s\" is damaged: %u bytes at offset %u, %u unpacked, in %s bytes of data\n",
                       i, path, e.stored, e.offset, e.size, thousands(size_text, _blob_size));
        }
    }
    return -1;
}

bool ArchiveFS::track(InStream* stream, u8* buffer, bool not_owned) {
    const u32 before = _open.count();
    _open.push_back(OpenStream{stream, buffer, not_owned});
    return _open.count() == before + 1;
}

InStream* ArchiveFS::open_entry(const Entry& e) {
    char size_text[StringUtil::NumberTextSize];
    if (e.method == Compression::methodStored) {
        InMemStream* stream = new InMemStream(_blob + e.offset, e.size);
        if (stream && !track(stream, const_cast<u8*>(_blob), true)) {
            delete stream;
            return nullptr;
        }
        return stream;
    }
    if (!ASSERT(_alloc))
        return nullptr;
    u8* buffer = static_cast<u8*>(_alloc->alloc(e.size));
    if (!buffer) {
        Log::error(Channel, "failed to alloc %s bytes for decompressed data\n", thousands(size_text, e.size));
        return nullptr;
    }
    if (!Compression::decompress(e.method, _blob + e.offset, e.stored, buffer, e.size)) {
        Log::error(Channel, "failed to decompress data\n");
        _alloc->free(buffer);
        return nullptr;
    }
    InMemStream* stream = new InMemStream(buffer, e.size);
    if (!stream || !track(stream, buffer, false)) {
        delete stream;
        _alloc->free(buffer);
        return nullptr;
    }
    return stream;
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
    if (_bound)
        return find_entry(path, false) >= 0;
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
    if (!_bound) {
        char buffer[PassThroughPathSize + 1];
        if (const char* full = pass_through(wildcard, buffer))
            disk_list(full, list);
        return true;
    }
    for (u32 i = 0; i < _entry_count; ++i) {
        const u32 index = _entries[i].name;
        if (index < _names.count() && StringUtil::wildcard_match(wildcard, _names.name(index)))
            add(_names.name(index), list);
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
    if (!_bound) {
        char buffer[PassThroughPathSize + 1];
        const char* full = pass_through(path, buffer);
        InStream* stream = full ? disk()->open_input(full) : nullptr;
        if (stream && !track(stream, nullptr, false)) {
            disk()->close(stream);
            return nullptr;
        }
        return stream;
    }
    const i32 index = find_entry(path, true);
    InStream* stream = index >= 0 ? open_entry(_entries[u32(index)]) : nullptr;
    if (!stream)
        Log::error(Channel, "archive has no file named \"%s\"\n", path);
    return stream;
}

void ArchiveFS::close(Stream* stream) {
    for (u32 i = 0; i < _open.count(); ++i) {
        if (_open[i].stream != stream)
            continue;
        const OpenStream open = _open[i];
        _open.erase(&_open[i]);
        if (!open.buffer) {
            disk()->close(stream);
            return;
        }
        delete open.stream;
        if (!open.not_owned && _alloc) {
            _alloc->free(open.buffer);
            if (!_bound && unpacked_open() == 0)
                release_buffer(); // a region kept past uninitialize goes with its last stream
        }
        return;
    }
}
