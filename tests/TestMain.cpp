#include "TestFonts.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never touch a real user's settings or files, nor another test's: ctest runs every test in a
    // process of its own, many at once, and test-mode folders live under the home folder.
    const QTemporaryDir home;
    if (home.isValid())
        qputenv("HOME", QFile::encodeName(home.path()));
    // Text is measured in pixels: every machine must lay it out in the same fonts.
    const QString fonts = home.isValid()
        ? lustrava::testing::setUpTestFonts(home.filePath(QStringLiteral(".test-fonts")))
        : QStringLiteral("There is no folder for the test fonts.");
    if (!fonts.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(fonts));
        return 1;
    }
    QStandardPaths::setTestModeEnabled(true);
    QApplication app(argc, argv);
    if (const QString wrong = lustrava::testing::checkTestFonts(); !wrong.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(wrong));
        return 1;
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
