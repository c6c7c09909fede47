#pragma once

#include <vector>

// Whether the x86 forms are built in; elsewhere only the plain kernels exist.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define LUSTRAVA_X86_KERNELS 1
#else
#define LUSTRAVA_X86_KERNELS 0
#endif

namespace lustrava {

// The implementations of the pixel kernels (resampling, warp, reflection strip). All give the same
// bytes: plain is the reference, a per-pixel statement of the arithmetic in docs/rounding.md and the
// only one on processors other than x86; sse2, avx2 and avx512 are the table-driven, vectorised forms.
// Each level can run everything below it: a kernel without a form of its own at a level uses the next
// one down, so ask `activeKernels() >= Kernels::Avx2`, not equality.
enum class Kernels { Plain, Sse2, Avx2, Avx512 };

// Whether this processor can run them (asked once).
bool canRun(Kernels kernels);
// Every implementation this processor can run, plain first.
std::vector<Kernels> runnableKernels();
const char *kernelsName(Kernels kernels);

// The implementation in use: LUSTRAVA_KERNELS ("plain", "sse2", "avx2" or "avx512"), read once; unset,
// unknown or beyond the processor, the best it can run.
Kernels activeKernels();

// For tests: runs the kernels of the given implementation while it lives. Not for use while other
// threads render.
class ScopedKernelsForTesting
{
public:
    explicit ScopedKernelsForTesting(Kernels kernels);
    ~ScopedKernelsForTesting();
    ScopedKernelsForTesting(const ScopedKernelsForTesting &) = delete;
    ScopedKernelsForTesting &operator=(const ScopedKernelsForTesting &) = delete;

private:
    int m_previous;
};

} // namespace lustrava
