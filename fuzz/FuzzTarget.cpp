// One libFuzzer target: LUSTRAVA_FUZZ_ENTRY names the entry function it drives.
#include "FuzzEntries.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QStandardPaths::setTestModeEnabled(true);
    // Image plugins, fonts and colour spaces want an application; it lives as long as the process.
    static int argc = 1;
    static char name[] = "lustrava-fuzz";
    static char *argv[] = { name, nullptr };
    new QGuiApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString problem = lustrava::fuzz::LUSTRAVA_FUZZ_ENTRY(data, size);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "fuzz check failed: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
