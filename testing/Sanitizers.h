#pragma once

// Whether this build runs under AddressSanitizer. Its shadow memory reserves terabytes of address space
// and its runtime starts threads of its own, so a limit on address space, stacks or processes tests the
// sanitizer rather than the program: such cases skip there (the normal suite runs them).
#if defined(__SANITIZE_ADDRESS__)
#define LUSTRAVA_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define LUSTRAVA_ADDRESS_SANITIZER 1
#endif
#endif
