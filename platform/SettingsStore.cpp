#include "SettingsStore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace lustrava {

SettingsStore::SettingsStore(const QString &filePath) : m_path(filePath)
{
    reload();
}

QString SettingsStore::defaultFilePath()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(dir).filePath(QStringLiteral("lustrava/lustrava.conf"));
}

std::optional<float> SettingsStore::floatValue(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    // Beyond this a number rounds to an infinite float. Up to it, it rounds to a finite one (at most
    // the largest float), so every value that setFloat writes reads back.
    constexpr double floatOverflow = 0x1.ffffffp127;
    if (!ok || !std::isfinite(d) || std::abs(d) >= floatOverflow)
        return std::nullopt;
    return float(d);
}

std::optional<bool> SettingsStore::boolValue(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid())
        return std::nullopt;
    const QString text = v.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1"))
        return true;
    if (text == QLatin1String("false") || text == QLatin1String("0"))
        return false;
    return std::nullopt;
}

std::optional<QString> SettingsStore::stringValue(const QString &key) const
{
    const QVariant v = m_settings->value(key);
    if (!v.isValid() || !v.canConvert<QString>())
        return std::nullopt;
    return v.toString();
}

bool SettingsStore::contains(const QString &key) const
{
    return m_settings->contains(key);
}

QStringList SettingsStore::keys() const
{
    return m_settings->allKeys();
}

void SettingsStore::setFloat(const QString &key, float value)
{
    // Written as text with enough digits to read back the same float.
    m_settings->setValue(key, QString::number(double(value), 'g', 9));
}

void SettingsStore::setBool(const QString &key, bool value)
{
    m_settings->setValue(key, value ? QStringLiteral("true") : QStringLiteral("false"));
}

void SettingsStore::setString(const QString &key, const QString &value)
{
    m_settings->setValue(key, value);
}

void SettingsStore::remove(const QString &key)
{
    m_settings->remove(key);
}

void SettingsStore::removeAll()
{
    m_settings->clear();
}

bool SettingsStore::flush(QString *error)
{
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        if (error)
            *error = m_settings->status() == QSettings::AccessError
                ? QStringLiteral("The settings file %1 cannot be written.").arg(m_path)
                : QStringLiteral("The settings file %1 is damaged.").arg(m_path);
        return false;
    }
    return true;
}

void SettingsStore::reload()
{
    if (m_settings)
        m_settings->sync();
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    const QStringList keys = m_settings->allKeys(); // QSettings parses on first access
    if (m_settings->status() != QSettings::FormatError)
        return;
    // QSettings never writes over a file it could not parse, so a damaged file would keep every later
    // change from being saved. Keep what could be read, set the damaged file aside, start clean.
    QVariantMap readable;
    for (const QString &key : keys) {
        const bool printable = std::all_of(key.cbegin(), key.cend(), [](QChar c) { return c.isPrint(); });
        if (printable && !key.isEmpty())
            readable.insert(key, m_settings->value(key));
    }
    m_settings.reset();
    const QString aside = m_path + QStringLiteral(".damaged");
    QFile::remove(aside);
    if (!QFile::rename(m_path, aside))
        QFile::remove(m_path);
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    for (auto it = readable.cbegin(); it != readable.cend(); ++it)
        m_settings->setValue(it.key(), it.value());
    m_settings->sync();
}

} // namespace lustrava
