/*
 * Turns file name bytes into text and back by one shared rule: a byte outside valid UTF-8 becomes
 * the lone code unit 0xDC00 plus its value. Decoding tries a whole sequence at each position, and
 * the two functions that take such text look for those lone units, one to restore the byte, the
 * other to spell it out in hex.
 */
#include "NativeNames.h"

namespace lustrava {

namespace {

// Bytes below 0x80 are valid UTF-8 by themselves, so the escapes start at 0x80.
constexpr char16_t firstEscape = 0xDC80;
constexpr char16_t lastEscape = 0xDCFF;

bool isContinuation(uchar c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at bytes[i] and its code point; 0 when there is none.
int sequenceAt(const QByteArray &bytes, qsizetype i, char32_t *codePoint)
{
    const uchar first = uchar(bytes[i]);
    if (first < 0x80) {
        *codePoint = first;
        return 1;
    }
    int length = 0;
    // least is the smallest value that needs this length: C0 AF decodes to 0x2F, below 0x80, and
    // is rejected as overlong.
    char32_t value = 0, least = 0;
    if ((first & 0xE0) == 0xC0) {
        length = 2, value = first & 0x1F, least = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 3, value = first & 0x0F, least = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 4, value = first & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (i + length > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const uchar c = uchar(bytes[i + k]);
        if (!isContinuation(c))
            return 0;
        value = (value << 6) | (c & 0x3F);
    }
    // Overlong forms, UTF-16 surrogates and values past Unicode are not UTF-8.
    if (value < least || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return 0;
    *codePoint = value;
    return length;
}

} // namespace

QString nameFromBytes(const QByteArray &bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        char32_t codePoint = 0;
        const int length = sequenceAt(bytes, i, &codePoint);
        if (length == 0) {
            text += QChar(char16_t(0xDC00 + uchar(bytes[i])));
            // Only one byte is given up, so the next may still start a valid sequence: E9 41
            // becomes U+DCE9, then "A".
            ++i;
            continue;
        }
        text += QString::fromUcs4(&codePoint, 1);
        i += length;
    }
    return text;
}

QByteArray bytesOfName(const QString &name)
{
    QByteArray bytes;
    bytes.reserve(name.size());
    qsizetype plainFrom = 0;
    // Text between escapes is converted in whole runs, which keeps surrogate pairs together for
    // toUtf8.
    auto flushPlain = [&](qsizetype to) {
        if (to > plainFrom)
            bytes += QStringView(name).mid(plainFrom, to - plainFrom).toUtf8();
    };
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        // An ordinary pair can end in the same range, as U+1F480 is D83D DC80; a unit after a high
        // surrogate is therefore no escape.
        const bool pairedLow = i > 0 && name[i - 1].isHighSurrogate();
        if (c >= firstEscape && c <= lastEscape && !pairedLow) {
            flushPlain(i);
            bytes += char(c - 0xDC00);
            plainFrom = i + 1;
        }
    }
    flushPlain(name.size());
    return bytes;
}

QString shownName(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        const bool pairedLow = i > 0 && name[i - 1].isHighSurrogate();
        if (c >= firstEscape && c <= lastEscape && !pairedLow)
            shown += QStringLiteral("\\x")
                + QString::number(c - 0xDC00, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            shown += name[i];
    }
    return shown;
}

} // namespace lustrava
