/*
 * Chooses which implementation of the pixel kernels this process runs. A single probe of the
 * processor, made on first use, says which ones can run; the environment setting is judged against
 * it once and the outcome is kept. A test override held in an atomic is looked at before that kept
 * choice. The table of implementations runs from worst to best, and the fallback to the best one
 * rests on that order.
 */
#include "Kernels.h"

#include <QByteArray>
#include <QtGlobal>

#include <hwy/targets.h>

#include <atomic>
#include <cstdio>

namespace lustrava {

namespace {

// The one processor probe.
struct Processor
{
    bool sse2 = false;
    bool ssse3 = false;
    bool sse4 = false;
    bool avx2 = false;
    bool avx512 = false;
    bool neon = false;
    bool sve = false;
    Processor()
    {
        // Highway's own probe for its targets, so that a level is never one its code cannot run at.
        const int64_t targets = hwy::SupportedTargets();
#if HWY_ARCH_X86
        ssse3 = (targets & HWY_SSSE3) != 0;
        // Built on ssse3 so the levels stay nested: callers compare with >=, which needs every
        // lower level to be runnable too.
        sse4 = ssse3 && (targets & HWY_SSE4) != 0;
#elif HWY_ARCH_ARM_A64
        neon = (targets & HWY_NEON) != 0;
        // SVE is not offered yet: the PNG row filter's SVE form gave other bytes than the reference under
        // qemu, and no SVE machine has shown which of the two is wrong.
        sve = false;
#endif
#if LUSTRAVA_X86_KERNELS
        // Fills in the data __builtin_cpu_supports reads; needed in case a static initialiser gets
        // here before the runtime has done it.
        __builtin_cpu_init();
        sse2 = __builtin_cpu_supports("sse2");
        avx2 = sse2 && __builtin_cpu_supports("avx2");
        // Byte permutes (VBMI) and the 16- and 8-bit lanes (BW) are what the 512-bit forms rely on.
        avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
        // Each level runs all below it.
        avx2 = avx2 && sse4 && (targets & HWY_AVX2) != 0;
        // The compiler's probe and Highway's must both agree. This reads avx2 after it was
        // narrowed just above, so a processor that loses avx2 there loses avx512 as well.
        avx512 = avx512 && avx2 && (targets & HWY_AVX3) != 0;
#endif
    }
};

const Processor &processor()
{
    // Built on the first call; the language makes other threads wait for that one construction.
    static const Processor p;
    return p;
}

// Every implementation, worst first.
constexpr Kernels all[] = { Kernels::Plain, Kernels::Sse2,   Kernels::Ssse3, Kernels::Sse4,
                            Kernels::Avx2,  Kernels::Avx512, Kernels::Neon,  Kernels::Sve };

Kernels best()
{
    // The list has at least Plain in it, so back() has an element to return.
    return runnableKernels().back();
}

QByteArray setting()
{
    return qgetenv("LUSTRAVA_KERNELS").trimmed().toLower();
}

Kernels chosen()
{
    // The lambda runs once, so a message is printed at most once and later changes to the
    // environment have no effect.
    static const Kernels kernels = [] {
        const QByteArray name = setting();
        for (Kernels k : all)
            if (name == kernelsName(k)) {
                if (canRun(k))
                    return k;
                std::fprintf(stderr, "LUSTRAVA_KERNELS=%s: this processor cannot run them; using %s\n",
                             name.constData(), kernelsName(best()));
                return best();
            }
        // Reached when the setting is empty or matches no name. Empty gives no problem text, so
        // the best is taken silently.
        const std::string problem = kernelsSettingProblem();
        if (!problem.empty())
            std::fprintf(stderr, "%s; using %s\n", problem.c_str(), kernelsName(best()));
        return best();
    }();
    return kernels;
}

// -1: no test override.
std::atomic<int> overridden { -1 };

} // namespace

bool canRun(Kernels kernels)
{
    switch (kernels) {
    case Kernels::Plain:
        return true;
    case Kernels::Sse2:
        return processor().sse2;
    case Kernels::Ssse3:
        return processor().ssse3;
    case Kernels::Sse4:
        return processor().sse4;
    case Kernels::Avx2:
        return processor().avx2;
    case Kernels::Avx512:
        return processor().avx512;
    case Kernels::Neon:
        return processor().neon;
    case Kernels::Sve:
        return processor().sve;
    }
    return false;
}

std::vector<Kernels> runnableKernels()
{
    std::vector<Kernels> runnable;
    for (Kernels k : all)
        if (canRun(k))
            runnable.push_back(k);
    return runnable;
}

std::string runnableKernelsNames()
{
    std::string names;
    for (Kernels k : runnableKernels())
        names += (names.empty() ? "" : " ") + std::string(kernelsName(k));
    return names;
}

std::string kernelsSettingProblem()
{
    const QByteArray name = setting();
    if (name.isEmpty())
        return {};
    for (Kernels k : all)
        if (name == kernelsName(k))
            return {};
    return "LUSTRAVA_KERNELS=" + name.toStdString()
        + " is not a kernel implementation; this processor runs: " + runnableKernelsNames();
}

const char *kernelsName(Kernels kernels)
{
    switch (kernels) {
    case Kernels::Plain:
        return "plain";
    case Kernels::Sse2:
        return "sse2";
    case Kernels::Ssse3:
        return "ssse3";
    case Kernels::Sse4:
        return "sse4";
    case Kernels::Avx2:
        return "avx2";
    case Kernels::Avx512:
        return "avx512";
    case Kernels::Neon:
        return "neon";
    case Kernels::Sve:
        return "sve";
    }
    return "?";
}

Kernels activeKernels()
{
    // Relaxed is enough: the number stands alone and no other data is published with it.
    const int o = overridden.load(std::memory_order_relaxed);
    return o >= 0 ? Kernels(o) : chosen();
}

// What cannot run here becomes Plain, not the best. The exchange keeps the value before it, so
// scopes nest: Plain (0) outside and Avx2 (4) inside go back to 0, then to -1, provided they end
// in reverse order.
ScopedKernelsForTesting::ScopedKernelsForTesting(Kernels kernels)
    : m_previous(overridden.exchange(canRun(kernels) ? int(kernels) : int(Kernels::Plain)))
{ }

ScopedKernelsForTesting::~ScopedKernelsForTesting()
{
    overridden.store(m_previous);
}

} // namespace lustrava
