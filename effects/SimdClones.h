#pragma once

// Marks a hot pixel loop to be compiled twice, for AVX2 and for the baseline
// instruction set, with the faster one picked when the program loads. Every
// such loop goes through this one macro so a build can turn the clones off:
// sanitizer builds must (ThreadSanitizer crashes on the load-time resolvers).
// MIRLONDA_SIMD_CLONES comes from the CMake option of the same name.
#if defined(MIRLONDA_SIMD_CLONES) && MIRLONDA_SIMD_CLONES && defined(__GNUC__) && !defined(__clang__) \
    && defined(__x86_64__)
#define MIRLONDA_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define MIRLONDA_AVX2_CLONES
#endif
