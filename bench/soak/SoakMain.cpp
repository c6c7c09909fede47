// The long soak of the live preview: 10,000 rebuilds and 200 picture loads by default.
//   bench_soak [REBUILDS [LOADS]]
// Prints RSS and the heap in use after the first 100 rebuilds and at the end, and open files; exits 1
// when the heap grew by more than the soak test allows or a file handle was left open.
#include "SoakDriver.h"

#include <QApplication>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rebuilds = argc > 1 ? std::max(100, atoi(argv[1])) : 10000;
    const int loads = argc > 2 ? std::max(0, atoi(argv[2])) : 200;
    QTemporaryDir dir;
    const lustrava::SoakResult r = lustrava::runSoak(rebuilds, loads, dir.path());
    std::printf("rebuilds %d, loads %d\nRSS after 100 rebuilds %.1f MB, at the end %.1f MB (%+.1f %%)\n"
                "heap in use %.1f MB, at the end %.1f MB (%+.2f MB, bound %.1f MB)\n"
                "open files before %d, after %d\n",
                r.rebuilds, r.loads, r.rssAfterWarmUp / 1e6, r.rssAtEnd / 1e6, r.growth() * 100,
                r.heapAfterWarmUp / 1e6, r.heapAtEnd / 1e6, r.heapGrowth() / 1e6, r.heapGrowthBound() / 1e6,
                r.openFilesBefore, r.openFilesAtEnd);
    return r.heapGrowth() <= r.heapGrowthBound() && r.openFilesAtEnd <= r.openFilesBefore ? 0 : 1;
}
