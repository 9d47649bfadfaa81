// The module list from the dynamic loader, the log-file view over a read-only mapping and the process
// list from /proc.
#include "Core/diag/DebugUtilityWin32.h"

#include "Core/base/Debug.h"
#include "Core/base/Log.h"
#include "Core/base/LogOutputs.h"
#include "Core/base/Platform.h"
#include "Core/diag/FixedBlockPool.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <elf.h>
#include <link.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Enumeration {
    ModuleInfo* records;
    u32 module_count;
    u32 cur_index;
};

// Copies the text, cut to fit, terminated within the buffer.
void copy_text(char* out, size_t size, const char* text) {
    if (size == 0)
        return;
    const size_t n = text ? strnlen(text, size - 1) : 0;
    if (n)
        std::memcpy(out, text, n);
    out[n] = 0;
}

// The GNU build id among the module's notes; its length, 0 when there is none.
u32 build_id(const dl_phdr_info* info, const u8** id) {
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_NOTE)
            continue;
        const u8* at = reinterpret_cast<const u8*>(info->dlpi_addr + ph.p_vaddr);
        const u8* end = at + ph.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
            const u8* name = at + sizeof(ElfW(Nhdr));
            const u8* desc = name + ((note->n_namesz + 3) & ~3u);
            const u8* next = desc + ((note->n_descsz + 3) & ~3u);
            if (next > end)
                break;
            if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                *id = desc;
                return note->n_descsz;
            }
            at = next;
        }
    }
    return 0;
}

int on_module(dl_phdr_info* info, size_t, void* data) {
    Enumeration& e = *static_cast<Enumeration*>(data);
    if (!ASSERT(e.cur_index < e.module_count))
        return 1;
    ModuleInfo& m = e.records[e.cur_index];
    m = ModuleInfo();
    char path[256] = {};
    if (info->dlpi_name && info->dlpi_name[0])
        copy_text(path, sizeof(path), info->dlpi_name);
    else if (e.cur_index == 0)
        Platform::executable_path(path, sizeof(path));
    const char* slash = std::strrchr(path, '/');
    copy_text(m.name, sizeof(m.name), slash ? slash + 1 : path);
    copy_text(m.pdb_path, sizeof(m.pdb_path), path);
    uintptr_t low = ~uintptr_t(0), high = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD)
            continue;
        low = ph.p_vaddr < low ? ph.p_vaddr : low;
        high = ph.p_vaddr + ph.p_memsz > high ? ph.p_vaddr + ph.p_memsz : high;
    }
    if (high > low) {
        m.base_address = u64(info->dlpi_addr + low);
        m.size = u32(high - low);
    }
    struct stat st;
    if (path[0] == '/' && stat(path, &st) == 0)
        m.time_stamp = u32(st.st_mtime);
    const u8* id = nullptr;
    const u32 length = build_id(info, &id);
    if (length >= 16) {
        std::memcpy(&m.guid_data1, id, 4);
        std::memcpy(&m.guid_data2, id + 4, 2);
        std::memcpy(&m.guid_data3, id + 6, 2);
        std::memcpy(m.guid_data4, id + 8, 8);
        if (length >= 20)
            std::memcpy(&m.age, id + 16, 4);
    }
    ++e.cur_index;
    return 0;
}

FixedBlockStaticHolder& view_pool() {
    static FixedBlockStaticHolder holder(sizeof(LogFileView), "linux/DebugUtilityWin32.cpp", __LINE__);
    return holder;
}

} // namespace

void* LogFileView::operator new(size_t) noexcept {
    return view_pool().allocate();
}

void LogFileView::operator delete(void* block) {
    view_pool().release(block);
}

LogFileView::LogFileView(LogOutput* output, int fd) : InMemStream(nullptr, 0), _output(output) {
    _output->set_enabled(false);
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size <= 0)
        return;
    const size_t size = size_t(st.st_size);
    void* view = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED)
        return;
    _view = view;
    _view_size = size;
    set_buffer(view, u32(size > 0xFFFFFFFFu ? 0xFFFFFFFFu : size));
}

LogFileView::~LogFileView() {
    if (_view)
        munmap(_view, _view_size);
    _output->set_enabled(true);
}

namespace DebugUtilityWin32 {

u32 enumerate_modules(ModuleInfo* records, u32 capacity, bool) {
    if (!records)
        return 0;
    Enumeration e = {records, capacity, 0};
    dl_iterate_phdr(&on_module, &e);
    return e.cur_index;
}

LogFileView* open_log_file_view() {
    LogOutput* outputs[8];
    u32 count = 8;
    Log::get_outputs(outputs, count);
    FileLogOutput* file_output = nullptr;
    for (u32 i = 0; i < count && i < 8 && !file_output; ++i)
        if (outputs[i]->type_id() == FileLogOutput::type_id_of())
            file_output = static_cast<FileLogOutput*>(outputs[i]);
    if (!file_output || !file_output->enabled() || !file_output->file())
        return nullptr;
    std::fflush(file_output->file());
    const int fd = fileno(file_output->file());
    LogFileView* view = new LogFileView(file_output, fd);
    if (!view)
        Log::warning("DebugUtilityWin32", "no free log-file view (limit %u)\n",
                     FixedBlockStaticHolder::DefaultBlockCount);
    return view;
}

void list_processes(void (*line)(const char* path, void* user), void* user) {
    if (!line)
        return;
    DIR* proc = opendir("/proc");
    if (!proc)
        return;
    while (const dirent* entry = readdir(proc)) {
        if (!std::isdigit(static_cast<unsigned char>(entry->d_name[0])))
            continue;
        char link[300], path[260];
        std::snprintf(link, sizeof(link), "/proc/%s/exe", entry->d_name);
        const ssize_t n = readlink(link, path, sizeof(path) - 1);
        // Processes that may not be queried are left out.
        if (n <= 0)
            continue;
        path[n] = 0;
        line(path, user);
    }
    closedir(proc);
}

} // namespace DebugUtilityWin32
