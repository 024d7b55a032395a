#pragma once

// Marks a hot pixel loop to be compiled three times, for AVX-512
// (x86-64-v4), for AVX2 with FMA (x86-64-v3) and for the baseline
// instruction set, with the best one the processor runs picked when the
// program loads (AVX-512 halves the time of the Kuwahara blend against
// AVX2 on the machines this is built on). Every
// such loop goes through this one macro so a build can turn the clones off:
// sanitizer builds must (ThreadSanitizer crashes on the load-time resolvers).
// MIRLONDA_SIMD_CLONES comes from the CMake option of the same name.
#if defined(MIRLONDA_SIMD_CLONES) && MIRLONDA_SIMD_CLONES && defined(__GNUC__) && !defined(__clang__) \
    && defined(__x86_64__)
#define MIRLONDA_VECTOR_CLONES __attribute__((target_clones("arch=x86-64-v4", "arch=x86-64-v3", "default")))
#else
#define MIRLONDA_VECTOR_CLONES
#endif
