#pragma once

#include <string>
#include <vector>

// Whether the x86 forms are built in; elsewhere only the plain kernels exist.
#if defined(__SSE2__) && (defined(__x86_64__) || defined(__i386__))
#define LUSTRAVA_X86_KERNELS 1
#else
#define LUSTRAVA_X86_KERNELS 0
#endif

namespace lustrava {

// The implementations of the pixel kernels (resampling, warp, reflection strip, the viewer's pixels). All
// give the same bytes: plain is the reference, a per-pixel statement of the arithmetic in
// docs/rounding.md; the others are the vectorised forms, written by hand (sse2, avx2, avx512) or once on
// Highway in kernels/ and compiled for each of its targets (ssse3, sse4, avx2, avx512 on x86-64; neon,
// sve on arm64). On x86-64 each level can run everything below it: a kernel without a form of its own
// at a level uses the next one down, so ask `activeKernels() >= Kernels::Avx2`, not equality; that
// order says nothing on arm64, where only plain, neon and sve exist.
enum class Kernels { Plain, Sse2, Ssse3, Sse4, Avx2, Avx512, Neon, Sve };

// Whether this processor can run them (asked once).
bool canRun(Kernels kernels);
// Every implementation this processor can run, plain first, each better than the one before.
std::vector<Kernels> runnableKernels();
const char *kernelsName(Kernels kernels);
// The names of runnableKernels(), separated by spaces: "plain sse2 ssse3 sse4 avx2 avx512".
std::string runnableKernelsNames();

// The implementation in use: LUSTRAVA_KERNELS (one of the names above), read once; unset, unknown or
// beyond the processor, the best it can run.
Kernels activeKernels();

// Why the LUSTRAVA_KERNELS of this process names no implementation, for the programs to refuse it with:
// empty when it is unset or names one (one beyond this processor gives way to the best it runs).
std::string kernelsSettingProblem();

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
