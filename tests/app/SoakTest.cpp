#include "SoakDriver.h"

#include "adapters/viewer/ImageView.h"
#include "app/VorlaneDesktopController.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace lustrava;

// A short soak: a few hundred rebuilds and some loads must not grow memory or leave files open.
// bench/soak runs the long one.
TEST(Soak, RebuildsAndLoadsDoNotGrow)
{
    QTemporaryDir dir;
    const SoakResult r = runSoak(600, 30, dir.path(), 200);
    EXPECT_EQ(r.rebuilds, 600);
    EXPECT_EQ(r.measuredRebuilds, 400);
    EXPECT_GT(r.previewBytes, 0);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer has its own allocator, which the heap count does not see; LeakSanitizer checks.
#else
    EXPECT_LE(r.heapGrowth(), r.heapGrowthBound())
        << "heap grew from " << r.heapAfterWarmUp << " to " << r.heapAtEnd << " bytes";
#endif
    EXPECT_LE(r.openFilesAtEnd, r.openFilesBefore) << "file handles left open";
}

#if !defined(__SANITIZE_ADDRESS__)
// The verdict above catches what it is for: one preview kept per rebuild.
TEST(Soak, ALeakOfOnePreviewPerRebuildIsCaught)
{
    QTemporaryDir dir;
    std::vector<Bitmap> leaked;
    const SoakResult r = runSoak(300, 10, dir.path(), 100, [&leaked](VorlaneDesktopController &c) {
        leaked.push_back(c.resultView->image());
    });
    EXPECT_GT(r.heapGrowth(), r.heapGrowthBound());
}
#endif
