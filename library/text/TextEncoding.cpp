/*
 * Converts between QString and bytes in the encodings of TextEncoding. UTF-8 and UTF-16 go
 * straight through Qt's converters, while Mac OS Roman takes two steps, with UTF-8 as the link
 * between QString and iconv. An error reported by either converter drops the whole result.
 */
#include "TextEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <cerrno>
#include <iconv.h>

namespace lustrava {

namespace {

// glibc's name for Mac OS Roman.
constexpr const char *macOSRomanName = "MACINTOSH";

// Converts all of the bytes or fails; never a partial result.
std::optional<QByteArray> convert(const QByteArray &in, const char *to, const char *from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return std::nullopt;
    QByteArray out;
    // Four output bytes for each input byte, and at least 16: 3 bytes in get 16, 10 bytes get 40.
    // The loop below doubles this when it is too small.
    out.resize(std::max<qsizetype>(16, in.size() * 4));
    char *inPtr = const_cast<char *>(in.constData());
    size_t inLeft = size_t(in.size());
    char *outPtr = out.data();
    size_t outLeft = size_t(out.size());
    bool ok = true;
    while (inLeft > 0) {
        // iconv moves both pointers and both counts past what it converted, so a round after E2BIG
        // carries on where the last one stopped. Empty input skips the loop and gives an empty
        // array, not a failure.
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            continue;
        if (errno != E2BIG) {
            ok = false; // EILSEQ (no such character) or EINVAL (cut short)
            break;
        }
        // resize can move the data, so the used length is taken first and outPtr is set again from
        // the new start. A full buffer of 40 bytes becomes 80, with 40 left.
        const qsizetype used = outPtr - out.data();
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = size_t(out.size() - used);
    }
    iconv_close(cd);
    if (!ok)
        return std::nullopt;
    out.resize(outPtr - out.data());
    return out;
}

} // namespace

std::optional<QByteArray> encodeString(const QString &text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::UTF8: {
        QStringEncoder encoder(QStringEncoder::Utf8);
        // encode returns a lazy object, and the conversion runs when it becomes a QByteArray. With
        // auto here, hasError would be asked before anything was converted.
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }
    case TextEncoding::Unicode: {
        QStringEncoder encoder(QStringEncoder::Utf16, QStringEncoder::Flag::WriteBom);
        QByteArray bytes = encoder.encode(text);
        if (encoder.hasError())
            return std::nullopt;
        return bytes;
    }
    case TextEncoding::MacOSRoman: {
        QStringEncoder utf8(QStringEncoder::Utf8);
        const QByteArray bytes = utf8.encode(text);
        if (utf8.hasError())
            return std::nullopt;
        return convert(bytes, macOSRomanName, "UTF-8");
    }
    }
    return std::nullopt;
}

std::optional<QString> decodeString(const QByteArray &bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::UTF8:
    case TextEncoding::Unicode: {
        QStringDecoder decoder(encoding == TextEncoding::UTF8 ? QStringDecoder::Utf8 : QStringDecoder::Utf16);
        QString text = decoder.decode(bytes);
        if (decoder.hasError())
            return std::nullopt;
        return text;
    }
    case TextEncoding::MacOSRoman: {
        const auto utf8 = convert(bytes, "UTF-8", macOSRomanName);
        if (!utf8)
            return std::nullopt;
        return QString::fromUtf8(*utf8);
    }
    }
    return std::nullopt;
}

} // namespace lustrava
