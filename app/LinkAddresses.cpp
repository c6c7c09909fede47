/*
 * Picks the address for a link from the settings, falling back to its built-in default.
 */
#include "LinkAddresses.h"

#include "platform/SettingsStore.h"

namespace lustrava {

QUrl linkAddress(const SettingsStore &store, const LinkAddress &link)
{
    const QString key = QString::fromLatin1(link.key.data(), qsizetype(link.key.size()));
    if (const std::optional<QString> stored = store.stringValue(key)) {
        const QUrl url(stored->trimmed(), QUrl::StrictMode);
        // A bare host name parses as a valid relative URL, so the scheme is checked as well.
        if (url.isValid() && !url.scheme().isEmpty())
            return url;
    }
    return QUrl(QString::fromLatin1(link.defaultAddress.data(), qsizetype(link.defaultAddress.size())));
}

} // namespace lustrava
