#pragma once

// Window tests whose screens or scale factor are fixed when the application starts run this very test
// binary again with an environment of their own: the outer test writes the screens, starts the inner
// case and reads its verdict; the inner case skips when it is run without its flag.

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace lustrava::testing {

// Writes an offscreen platform configuration of the screens given in JSON ({ "screens": [...] }) and
// returns the platform's name with it, for QT_QPA_PLATFORM.
inline QString offscreenWithScreens(const QTemporaryDir &dir, const char *screensJson)
{
    const QString config = dir.filePath(QStringLiteral("screens.json"));
    QFile file(config);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(screensJson);
    file.close();
    return QStringLiteral("offscreen:configfile=") + config;
}

// Runs the test cases the filter names in a fresh process of this binary, with the variables given on
// top of this process's environment, and expects them to pass; otherwise what it printed is told.
inline void expectInnerCasePasses(const char *filter,
                                  const std::vector<std::pair<QString, QString>> &variables,
                                  const std::string &context = {}, int timeoutMilliseconds = 120000)
{
    QProcess inner;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : variables)
        env.insert(name, value);
    inner.setProcessEnvironment(env);
    inner.setProcessChannelMode(QProcess::MergedChannels);
    inner.start(QCoreApplication::applicationFilePath(), { QStringLiteral("--gtest_filter=") + filter });
    ASSERT_TRUE(inner.waitForFinished(timeoutMilliseconds)) << context;
    const QByteArray output = inner.readAll();
    EXPECT_EQ(inner.exitCode(), 0) << context << ":\n" << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << context << ":\n" << output.toStdString();
}

} // namespace lustrava::testing
