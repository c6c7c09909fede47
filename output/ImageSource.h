#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace lustrava {

// Encoded picture data opened for its metadata: the type identifier of the data and the properties
// dictionary of its first picture, as the platform's image reader gives them.
class ImageSource
{
public:
    // None when the data is empty or holds no picture this reader knows.
    static std::optional<ImageSource> createWithData(const QByteArray &data);

    QString type() const { return m_type; }
    // The properties of picture index (only 0 exists); empty for any other index.
    QVariantMap propertiesAtIndex(int index) const { return index == 0 ? m_properties : QVariantMap(); }

private:
    QString m_type;
    QVariantMap m_properties;
};

} // namespace lustrava
