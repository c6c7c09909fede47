#pragma once

#include <QString>

#include <functional>

namespace lustrava {

class VorlaneDesktopController;

// Drives the live preview the way hours of use would: rebuilds through sliderChanged with changing
// settings and background colours, and picture loads alternating between the formats.
struct SoakResult
{
    qint64 rssAfterWarmUp = 0; // bytes, after the warm-up rebuilds
    qint64 rssAtEnd = 0;
    // Bytes the allocator has handed out and not had back: unlike RSS, freed memory the allocator
    // keeps for reuse does not count, so only what the program still holds grows it.
    qint64 heapAfterWarmUp = 0;
    qint64 heapAtEnd = 0;
    // The pixel bytes of the largest preview shown while measuring: what a leak of one preview adds.
    qint64 previewBytes = 0;
    int measuredRebuilds = 0; // rebuilds between the two measurements
    int openFilesBefore = 0; // after the warm-up rebuilds
    int openFilesAtEnd = 0;
    int rebuilds = 0;
    int loads = 0;
    double growth() const
    {
        return rssAfterWarmUp ? double(rssAtEnd - rssAfterWarmUp) / double(rssAfterWarmUp) : 0;
    }
    qint64 heapGrowth() const { return heapAtEnd - heapAfterWarmUp; }
    // What the heap may grow by: what leaking one preview in every sixteen rebuilds would add.
    // Memory the program rightly keeps varies by a few megabytes with the history of sizes (the
    // allocator's per-thread caches, the viewer's scaled copy); a leak grows with every rebuild.
    qint64 heapGrowthBound() const { return qint64(measuredRebuilds) * previewBytes / 16; }
};

// Runs in the calling thread's QApplication, with a window of its own and settings under workDir.
// Memory and open files are first measured after warmUp rebuilds, then at the end, each time with
// the first picture loaded at the default settings. afterRebuild, when given, runs after every
// rebuild (a test makes a leak with it).
SoakResult runSoak(int rebuilds, int loads, const QString &workDir, int warmUp = 100,
                   const std::function<void(VorlaneDesktopController &)> &afterRebuild = {});

qint64 residentBytes();
qint64 heapBytesInUse();
int openFileCount();

} // namespace lustrava
