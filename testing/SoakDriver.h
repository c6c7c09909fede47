#pragma once

#include <QString>

namespace lustrava {

// Drives the live preview the way hours of use would: rebuilds through sliderChanged with changing
// settings and background colours, and picture loads alternating between the formats.
struct SoakResult
{
    qint64 rssAfterWarmUp = 0; // bytes, after the warm-up rebuilds
    qint64 rssAtEnd = 0;
    int openFilesBefore = 0; // after the warm-up rebuilds
    int openFilesAtEnd = 0;
    int rebuilds = 0;
    int loads = 0;
    double growth() const
    {
        return rssAfterWarmUp ? double(rssAtEnd - rssAfterWarmUp) / double(rssAfterWarmUp) : 0;
    }
};

// Runs in the calling thread's QApplication, with a window of its own and settings under workDir.
// Memory and open files are first measured after warmUp rebuilds.
SoakResult runSoak(int rebuilds, int loads, const QString &workDir, int warmUp = 100);

qint64 residentBytes();
int openFileCount();

} // namespace lustrava
