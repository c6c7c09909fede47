#pragma once

// Included by a kernel file after its Highway targets, in its HWY_ONCE part: chooses the entry of an
// HWY_EXPORT table for a level, rather than the best target Highway would choose, so that tests and
// LUSTRAVA_KERNELS can run every target this processor has.

#include "platform/Kernels.h"

#include <hwy/targets.h>

#include <array>
#include <cstdint>

namespace lustrava::kernels {

// The Highway targets that can stand for a level, best first, then zeros. Highway 1.0.3 has no SSE2
// target (and its baseline under GCC 12.2 is scalar): the sse2 level is a form of the kernel's own.
inline std::array<int64_t, 4> highwayTargets(Kernels level)
{
    switch (level) {
    case Kernels::Plain:
    case Kernels::Sse2:
        return {};
    case Kernels::Ssse3:
        return { HWY_SSSE3 };
    case Kernels::Sse4:
        return { HWY_SSE4, HWY_SSSE3 };
    case Kernels::Avx2:
        return { HWY_AVX2, HWY_SSE4, HWY_SSSE3 };
    case Kernels::Avx512:
        return { HWY_AVX3, HWY_AVX2, HWY_SSE4, HWY_SSSE3 };
    case Kernels::Neon:
        return { HWY_NEON };
    case Kernels::Sve:
        return { HWY_SVE, HWY_NEON };
    }
    return {};
}

// Whether a level is one of Highway's targets (and not the reference or the sse2 forms).
inline bool runsOnHighway(Kernels level)
{
    return highwayTargets(level)[0] != 0;
}

// The function of `table` (HWY_DISPATCH_TABLE of an HWY_EXPORT) compiled for the best target of the
// level that this file was built for; the baseline (scalar) when it was built for none of them.
template<class Function>
Function targetFor(Function const *table, Kernels level)
{
    for (const int64_t target : highwayTargets(level))
        if (target != 0 && (target & HWY_TARGETS) != 0) {
            const auto index = size_t(__builtin_ctzll(uint64_t(HWY_CHOSEN_TARGET_SHIFT(target))));
            if (table[index] != nullptr)
                return table[index];
        }
    return table[HWY_MAX_DYNAMIC_TARGETS + 1];
}

} // namespace lustrava::kernels
