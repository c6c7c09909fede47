#include "SoakDriver.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;

// A short soak: a few hundred rebuilds and some loads must not grow memory or leave files open.
// bench/soak runs the long one.
TEST(Soak, RebuildsAndLoadsDoNotGrow)
{
    QTemporaryDir dir;
    const SoakResult r = runSoak(600, 30, dir.path(), 200);
    EXPECT_EQ(r.rebuilds, 600);
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine, so RSS says nothing here; LeakSanitizer does.
#else
    EXPECT_LE(r.growth(), 0.10) << "RSS grew from " << r.rssAfterWarmUp << " to " << r.rssAtEnd;
#endif
    EXPECT_LE(r.openFilesAtEnd, r.openFilesBefore) << "file handles left open";
}
