/*
 * Moves one location through the text by trial: a scan measures ahead, and commits m_location and
 * its output only on success. A caller can therefore try several patterns in turn from the same
 * place, and a failed scan leaves its output variable untouched. The number scans consume every
 * digit, even those past the limit.
 */
#include "StringScanner.h"

#include <limits>

namespace lustrava {

namespace {

int hexDigit(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

} // namespace

bool StringScanner::scanString(const QString &s)
{
    // An empty string never matches, so success always means progress.
    if (s.isEmpty() || m_text.size() - m_location < s.size())
        return false;
    if (QStringView(m_text).mid(m_location, s.size()).compare(s, sensitivity()) != 0)
        return false;
    m_location += s.size();
    return true;
}

bool StringScanner::scanUpToString(const QString &s, QString *into)
{
    qsizetype end = s.isEmpty() ? -1 : m_text.indexOf(s, m_location, sensitivity());
    // Without a match, the rest of the text is taken.
    if (end < 0)
        end = m_text.size();
    if (end == m_location)
        return false;
    if (into)
        *into = m_text.mid(m_location, end - m_location);
    m_location = end;
    return true;
}

bool StringScanner::scanUpToCharactersFromSet(const QString &characters, QString *into)
{
    qsizetype end = m_location;
    while (end < m_text.size() && !characters.contains(m_text.at(end)))
        ++end;
    if (end == m_location)
        return false;
    if (into)
        *into = m_text.mid(m_location, end - m_location);
    m_location = end;
    return true;
}

bool StringScanner::scanInt(int32_t *value)
{
    qsizetype at = m_location;
    bool negative = false;
    if (at < m_text.size() && (m_text.at(at) == u'-' || m_text.at(at) == u'+'))
        negative = m_text.at(at++) == u'-';
    const qsizetype digits = at;
    int64_t magnitude = 0;
    // One above the largest int32_t, since the smallest has magnitude 2147483648; the final clamp
    // brings a positive one down to 2147483647.
    constexpr int64_t bound = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    while (at < m_text.size() && m_text.at(at) >= u'0' && m_text.at(at) <= u'9') {
        // Capping at every digit keeps the product within 64 bits however long the number is.
        magnitude = std::min(bound, magnitude * 10 + (m_text.at(at).unicode() - u'0'));
        ++at;
    }
    // A sign alone is no number: "-x" fails with the location still before the sign.
    if (at == digits)
        return false;
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (value)
        *value = int32_t(std::clamp<int64_t>(signedValue, std::numeric_limits<int32_t>::min(),
                                             std::numeric_limits<int32_t>::max()));
    m_location = at;
    return true;
}

bool StringScanner::scanHexInt(uint32_t *value)
{
    qsizetype at = m_location;
    uint64_t v = 0;
    constexpr uint64_t bound = std::numeric_limits<uint32_t>::max();
    while (at < m_text.size()) {
        const int digit = hexDigit(m_text.at(at).unicode());
        if (digit < 0)
            break;
        // For "1FFFFFFFF", v is 0x1FFFFFFF after eight digits, and the ninth is capped at
        // 0xFFFFFFFF.
        v = std::min(bound, v * 16 + uint64_t(digit));
        ++at;
    }
    if (at == m_location)
        return false;
    if (value)
        *value = uint32_t(v);
    m_location = at;
    return true;
}

} // namespace lustrava
