// Include in a test binary's main file only. Under the address sanitizer an
// allocation too big to be had gives null, as the normal allocator does,
// instead of ending the process: the system's archive library asks for
// (size_t)-3 bytes on some damaged RAR 5 headers and fails cleanly on null.
// Options given in ASAN_OPTIONS still apply on top of these.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CARTOVANE_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CARTOVANE_ADDRESS_SANITIZER 1
#endif

#ifdef CARTOVANE_ADDRESS_SANITIZER
extern "C" const char* __asan_default_options() {
    return "allocator_may_return_null=1";
}
#endif
