#include "Core/ct/ContainerSupport.h"

#include "Core/base/Log.h"

void containers::report_alloc_failure(const char* channel, u64 bytes) {
    Log::error(channel, "failed to allocate %llu bytes\n", static_cast<unsigned long long>(bytes));
}

void containers::report_full(const char* channel, u32 capacity) {
    Log::error(channel, "all %u slots are taken, refusing a new key\n", capacity);
}
