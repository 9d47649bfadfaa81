// Which sanitizer this build runs under, whichever compiler or build option turned it on: under
// AddressSanitizer the engine heap poisons what it does not hand out and registers its regions with the leak
// checker.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TV_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TV_ADDRESS_SANITIZER
#define TV_ADDRESS_SANITIZER 0
#endif

// Marks memory a pool keeps but does not hand out as unaddressable under AddressSanitizer, and hands it out again;
// nothing in other builds.
#if TV_ADDRESS_SANITIZER
#include <sanitizer/asan_interface.h>
#define TV_POISON(address, size) ASAN_POISON_MEMORY_REGION((address), (size))
#define TV_UNPOISON(address, size) ASAN_UNPOISON_MEMORY_REGION((address), (size))
#else
#define TV_POISON(address, size) ((void)(address), (void)(size))
#define TV_UNPOISON(address, size) ((void)(address), (void)(size))
#endif

#if defined(__SANITIZE_THREAD__)
#define TV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define TV_THREAD_SANITIZER 1
#endif
#endif
#ifndef TV_THREAD_SANITIZER
#define TV_THREAD_SANITIZER 0
#endif
