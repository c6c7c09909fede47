#pragma once

#include "app/MainInterface.h"

#include "adapters/viewer/ImageView.h"
#include "platform/SettingsStore.h"

#include <QApplication>
#include <QMessageBox>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lustrava::testing {

// Each test gets its own settings file; launch() runs start-up as the application does.
class LaunchFixture : public ::testing::Test
{
protected:
    QString settingsPath() const { return m_dir.filePath(QStringLiteral("lustrava.conf")); }

    // Writes raw values into the settings file before a launch.
    void storeRaw(const QString &key, const QString &value)
    {
        QSettings raw(settingsPath(), QSettings::IniFormat);
        raw.setValue(key, value);
    }

    // Loads the interface and shows the window; with finishLaunching the built-in picture arrives.
    void launch(bool finishLaunching = true)
    {
        close();
        ui = loadMainInterface(settingsPath());
        ui.window->resize(1100, 760);
        ui.window->show();
        QApplication::processEvents();
        if (finishLaunching)
            controller().applicationWillFinishLaunching();
    }

    // The controller goes before the window it points into.
    void close()
    {
        ui.controller.reset();
        ui.window.reset();
    }

    VorlaneDesktopController &controller() { return *ui.controller; }

    // The alert sheets on the window, taken down once looked at, so that the next call starts clean.
    struct Shown
    {
        QString text, informative;
    };
    QList<Shown> takeAlerts()
    {
        QList<Shown> shown;
        for (QMessageBox *box : ui.window->findChildren<QMessageBox *>()) {
            shown.append({ box->text(), box->informativeText() });
            delete box;
        }
        return shown;
    }
    ImageView &viewer() { return *ui.controller->resultView; }
    // Tells one shown picture from the next.
    qint64 shownKey() { return viewer().image().image().cacheKey(); }

    QTemporaryDir m_dir;
    MainInterface ui;
};

} // namespace lustrava::testing
