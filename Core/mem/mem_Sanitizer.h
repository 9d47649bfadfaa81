// Whether this build runs under AddressSanitizer, whichever compiler or build option turned it on: the engine
// heap then poisons what it does not hand out and registers its regions with the leak checker.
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
