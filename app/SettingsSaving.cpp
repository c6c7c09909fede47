#include "SettingsSaving.h"

#include "platform/SettingsStore.h"

namespace lustrava {

namespace {

// Sooner than the store's own write a moment after a change, so that it is this one that says how it
// went.
constexpr int soonMilliseconds = 300;

} // namespace

SettingsSaving::SettingsSaving(SettingsStore &store, Alert alert, QObject *parent)
    : QObject(parent), m_store(store), m_alert(std::move(alert))
{
    m_soon.setSingleShot(true);
    m_soon.setInterval(soonMilliseconds);
    connect(&m_soon, &QTimer::timeout, this, &SettingsSaving::flushNow);
}

void SettingsSaving::changed()
{
    if (!m_soon.isActive())
        m_soon.start();
}

void SettingsSaving::flushNow()
{
    m_soon.stop();
    report(m_store.flush());
}

void SettingsSaving::report(const Status &written)
{
    if (written) {
        m_told.clear();
        return;
    }
    if (written.reason() == m_told)
        return;
    m_told = written.reason();
    if (m_alert)
        m_alert(failureMessage(),
                QStringLiteral("%1\n\nLustrava keeps your settings while it runs and tries again with your "
                               "next change.")
                    .arg(written.reason()));
}

QString SettingsSaving::failureMessage()
{
    return QStringLiteral("The settings could not be saved.");
}

} // namespace lustrava
