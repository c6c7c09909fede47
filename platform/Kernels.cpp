#include "Kernels.h"

#include <QByteArray>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace lustrava {

namespace {

// The one processor probe.
struct Processor
{
    bool sse2 = false;
    bool avx2 = false;
    bool avx512 = false;
    Processor()
    {
#if LUSTRAVA_X86_KERNELS
        __builtin_cpu_init();
        sse2 = __builtin_cpu_supports("sse2");
        avx2 = sse2 && __builtin_cpu_supports("avx2");
        // Byte permutes (VBMI) and the 16- and 8-bit lanes (BW) are what the 512-bit forms rely on.
        avx512 = avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi");
#endif
    }
};

const Processor &processor()
{
    static const Processor p;
    return p;
}

Kernels best()
{
    for (Kernels k : { Kernels::Avx512, Kernels::Avx2, Kernels::Sse2 })
        if (canRun(k))
            return k;
    return Kernels::Plain;
}

Kernels chosen()
{
    static const Kernels kernels = [] {
        const QByteArray name = qgetenv("LUSTRAVA_KERNELS").trimmed().toLower();
        for (Kernels k : { Kernels::Plain, Kernels::Sse2, Kernels::Avx2, Kernels::Avx512 })
            if (name == kernelsName(k)) {
                if (canRun(k))
                    return k;
                std::fprintf(stderr, "LUSTRAVA_KERNELS=%s: this processor cannot run them; using %s\n",
                             name.constData(), kernelsName(best()));
                return best();
            }
        if (!name.isEmpty())
            std::fprintf(stderr, "LUSTRAVA_KERNELS=%s is not one of plain, sse2, avx2, avx512; using %s\n",
                         name.constData(), kernelsName(best()));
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
    case Kernels::Avx2:
        return processor().avx2;
    case Kernels::Avx512:
        return processor().avx512;
    }
    return false;
}

std::vector<Kernels> runnableKernels()
{
    std::vector<Kernels> all;
    for (Kernels k : { Kernels::Plain, Kernels::Sse2, Kernels::Avx2, Kernels::Avx512 })
        if (canRun(k))
            all.push_back(k);
    return all;
}

const char *kernelsName(Kernels kernels)
{
    switch (kernels) {
    case Kernels::Plain:
        return "plain";
    case Kernels::Sse2:
        return "sse2";
    case Kernels::Avx2:
        return "avx2";
    case Kernels::Avx512:
        return "avx512";
    }
    return "?";
}

Kernels activeKernels()
{
    const int o = overridden.load(std::memory_order_relaxed);
    return o >= 0 ? Kernels(o) : chosen();
}

ScopedKernelsForTesting::ScopedKernelsForTesting(Kernels kernels)
    : m_previous(overridden.exchange(canRun(kernels) ? int(kernels) : int(Kernels::Plain)))
{ }

ScopedKernelsForTesting::~ScopedKernelsForTesting()
{
    overridden.store(m_previous);
}

} // namespace lustrava
