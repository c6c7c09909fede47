#pragma once

#include <QString>

#include <algorithm>
#include <cstdint>

namespace lustrava {

// Reads a string piece by piece from a moving location, as the platform's scanner does with no
// characters to skip. Fixed strings match ignoring letter case unless told otherwise. Every scan
// either consumes what it reports or leaves the location where it was.
class StringScanner
{
public:
    explicit StringScanner(QString text) : m_text(std::move(text)) { }

    void setCaseSensitive(bool caseSensitive) { m_caseSensitive = caseSensitive; }
    qsizetype location() const { return m_location; }
    void setLocation(qsizetype location) { m_location = std::clamp<qsizetype>(location, 0, m_text.size()); }
    bool isAtEnd() const { return m_location >= m_text.size(); }
    const QString &string() const { return m_text; }

    // Consumes the string if it comes next.
    bool scanString(const QString &s);
    // Consumes everything up to the string's next occurrence (or to the end); false when nothing
    // was consumed.
    bool scanUpToString(const QString &s, QString *into = nullptr);
    // Consumes everything up to the next of the characters (or to the end); false when nothing was
    // consumed.
    bool scanUpToCharactersFromSet(const QString &characters, QString *into = nullptr);
    // An optional sign then decimal digits; values beyond 32 bits are held at the nearest limit.
    bool scanInt(int32_t *value);
    // Hexadecimal digits; values beyond 32 bits are held at the largest one.
    bool scanHexInt(uint32_t *value);

private:
    Qt::CaseSensitivity sensitivity() const
    {
        return m_caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    }

    QString m_text;
    qsizetype m_location = 0;
    bool m_caseSensitive = false;
};

} // namespace lustrava
