/*
 * Carries file names between the system's bytes and QString without loss, and opens and examines
 * files by those bytes. Decoding turns each byte outside well-formed UTF-8 into one lone low
 * surrogate; encoding, display and file access all recognise it by the same test, so the decoder
 * and that test must change together. Paths without such units go through Qt's file classes, the
 * others through POSIX calls.
 */
#include "LocalPath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lustrava::LocalPath {

namespace {

constexpr char16_t escapeBase = 0xDC00; // U+DC80..U+DCFF keep the bytes 0x80..0xFF

bool isContinuation(unsigned char c)
{
    return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at p (at most n bytes there) and its code point, or 0
// when the byte there begins none: overlong forms, surrogates and values past U+10FFFF are not
// well-formed.
int sequenceAt(const unsigned char *p, qsizetype n, char32_t *point)
{
    const unsigned char c = p[0];
    int length = 0;
    char32_t value = 0, least = 0;
    if (c < 0x80) {
        *point = c;
        return 1;
    } else if ((c & 0xE0) == 0xC0) {
        length = 2, value = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
        length = 3, value = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
        length = 4, value = c & 0x07, least = 0x10000;
    } else {
        // A continuation byte with no lead before it, or 0xF8 and above.
        return 0;
    }
    // Must come before the loop, which would otherwise read past the end of a name cut off inside
    // a sequence.
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if (!isContinuation(p[i]))
            return 0;
        // Each further byte adds six bits: C3 A9 gives 3, then 3 << 6 | 0x29 = 0xE9.
        value = value << 6 | (p[i] & 0x3F);
    }
    // Needed for the round trip. ED B3 A9 would decode to U+DCE9, which toNative writes as the
    // single byte E9; refused here, its three bytes are kept one by one. Likewise C0 AF would turn
    // into a plain '/'.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *point = value;
    return length;
}

// Whether the unit at `at` is a kept byte. The low half of a pair can hold the same values (U+1F4F7
// is D83D DCF7), so a unit right after a high surrogate is never one.
bool isEscape(const QString &path, qsizetype at)
{
    const char16_t unit = path[at].unicode();
    return unit >= escapeBase + 0x80 && unit <= escapeBase + 0xFF
        && !(at > 0 && path[at - 1].isHighSurrogate());
}

bool keepsBytes(const QString &path)
{
    for (qsizetype at = 0; at < path.size(); ++at)
        if (isEscape(path, at))
            return true;
    return false;
}

} // namespace

QString fromNative(QByteArrayView bytes)
{
    QString path;
    // Enough for any name: a sequence never gives more UTF-16 units than it has bytes.
    path.reserve(bytes.size());
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype at = 0; at < bytes.size();) {
        char32_t point = 0;
        const int length = sequenceAt(p + at, bytes.size() - at, &point);
        if (length == 0) {
            // The byte is 0x80 or above, as ASCII always decodes. Only this one byte is passed
            // over, so in E9 2E the dot is still read as a dot.
            path += QChar(char16_t(escapeBase + p[at]));
            ++at;
            continue;
        }
        // By hand: QString::fromUcs4 would take U+FEFF for a byte-order mark and drop it.
        if (QChar::requiresSurrogates(point)) {
            path += QChar(QChar::highSurrogate(point));
            path += QChar(QChar::lowSurrogate(point));
        } else {
            path += QChar(char16_t(point));
        }
        at += length;
    }
    return path;
}

QByteArray toNative(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size());
    qsizetype from = 0;
    // Runs one step past the last unit so that the text after the last kept byte is written too.
    for (qsizetype at = 0; at <= path.size(); ++at) {
        if (at < path.size() && !isEscape(path, at))
            continue;
        // Encodes the whole run between kept bytes at once, which keeps surrogate pairs together.
        // For "caf", U+DCE9, ".png" it writes "caf", then the byte E9, then ".png".
        bytes += QStringView(path).sliced(from, at - from).toUtf8();
        if (at < path.size())
            bytes += char(path[at].unicode() - escapeBase);
        from = at + 1;
    }
    return bytes;
}

QString fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return {};
    // The fully encoded path is pure ASCII, so toLatin1 loses nothing, and %E9 becomes the byte E9
    // before any decoding.
    const QString path = fromNative(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
    // As QUrl::toLocalFile: a host names a share.
    const QString host = url.host();
    if (!host.isEmpty() && host != QLatin1String("localhost"))
        return QStringLiteral("//") + host + path;
    return path;
}

QString currentFolder()
{
    QByteArray buffer(PATH_MAX, Qt::Uninitialized);
    while (!::getcwd(buffer.data(), size_t(buffer.size()))) {
        // ERANGE means the buffer is too short, so it is doubled and tried again. Any other error,
        // such as a removed folder, leaves the answer to Qt.
        if (errno != ERANGE)
            return QDir::currentPath();
        buffer.resize(buffer.size() * 2);
    }
    // Passed as a pointer so that the view ends at the terminating zero; the array itself would
    // bring the unused rest of the buffer along.
    return fromNative(QByteArrayView(buffer.constData()));
}

QString absolute(const QString &path)
{
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(currentFolder() + QLatin1Char('/') + path);
}

QString shown(const QString &path)
{
    QString text = path;
    for (qsizetype at = 0; at < path.size(); ++at) {
        if (isEscape(path, at))
            text[at] = QChar(char16_t(path[at].unicode() - escapeBase));
    }
    return text;
}

QString shownFileName(const QString &path)
{
    // Without a slash lastIndexOf gives -1, so the whole path is taken; a path ending in a slash
    // gives an empty name.
    return shown(path.sliced(path.lastIndexOf(QLatin1Char('/')) + 1));
}

QString escaped(const QString &path)
{
    QString text;
    text.reserve(path.size());
    for (qsizetype at = 0; at < path.size(); ++at) {
        const QChar unit = path[at];
        if (isEscape(path, at))
            text += QStringLiteral("\\x")
                + QString::number(unit.unicode() - escapeBase, 16)
                      .toUpper()
                      .rightJustified(2, QLatin1Char('0'));
        else
            text += unit;
    }
    return text;
}

Facts facts(const QString &path)
{
    Facts facts;
    if (!keepsBytes(path)) {
        // Qt's own view, which also sees its resources (":/...").
        const QFileInfo info(path);
        facts.present = info.exists();
        facts.folder = info.isDir();
        facts.regular = info.isFile();
        facts.readable = info.isReadable();
        facts.bytes = facts.regular ? info.size() : 0;
        return facts;
    }
    const QByteArray native = toNative(path);
    struct stat info
    {
    };
    // A failed stat, for whatever reason, reports the path as not present, with all other facts
    // false or 0.
    if (native.isEmpty() || ::stat(native.constData(), &info) != 0)
        return facts;
    facts.present = true;
    facts.folder = S_ISDIR(info.st_mode);
    facts.regular = S_ISREG(info.st_mode);
    // access answers for the real user ID, not the effective one.
    facts.readable = ::access(native.constData(), R_OK) == 0;
    facts.bytes = facts.regular ? qint64(info.st_size) : 0;
    return facts;
}

Status openForReading(QFile &file, const QString &path)
{
    if (!keepsBytes(path)) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly))
            return Failure { file.errorString() };
        return {};
    }
    const QByteArray native = toNative(path);
    int fd = -1;
    // A signal can interrupt open, so it is tried again; O_CLOEXEC keeps the descriptor out of
    // programs this process starts.
    do
        fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return Failure { qt_error_string(errno) };
    // On success the QFile owns the descriptor and closes it; on failure it is still ours, so it
    // is closed here. No file name is set on this route.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        const QString reason = file.errorString();
        ::close(fd);
        return Failure { reason };
    }
    return {};
}

} // namespace lustrava::LocalPath
