#include "platform/SettingsStore.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;

TEST(SettingsStore, KeepsFloatsAndBoolsAcrossReopen)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.conf");
    {
        SettingsStore store(path);
        store.setFloat("perspectiveWidth", 12.5f);
        store.setFloat("alpha", 0.1f);
        store.setBool("applyBackgroundColor", true);
        ASSERT_TRUE(store.flush());
    }
    SettingsStore again(path);
    EXPECT_EQ(again.floatValue("perspectiveWidth"), 12.5f);
    EXPECT_EQ(again.floatValue("alpha"), 0.1f);
    EXPECT_EQ(again.boolValue("applyBackgroundColor"), true);
    EXPECT_FALSE(again.floatValue("offset").has_value());
}

TEST(SettingsStore, NonsenseReadsAsAbsent)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("s.conf");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[General]\nperspectiveWidth=hello\noffset=nan\nstart=inf\ngradient=1e300\nalpha=42\n"
            "applyBackgroundColor=maybe\n\x01\x02\xff garbage line\n");
    f.close();
    SettingsStore store(path);
    EXPECT_FALSE(store.floatValue("perspectiveWidth"));
    EXPECT_FALSE(store.floatValue("offset"));
    EXPECT_FALSE(store.floatValue("start"));
    EXPECT_FALSE(store.floatValue("gradient"));
    EXPECT_EQ(store.floatValue("alpha"), 42.0f);
    EXPECT_FALSE(store.boolValue("applyBackgroundColor"));
}
