#include "NSStringExtensions.h"

#include "library/text/HtmlReader.h"
#include "library/text/ScriptRunner.h"
#include "library/text/StringScanner.h"
#include "library/text/SystemLog.h"
#include "library/text/TextEncoding.h"

#include <array>
#include <utility>

namespace lustrava::NSStringExtensions {

std::optional<QString> stringWithFSRef(const FSRef *ref)
{
    if (!ref)
        return std::nullopt;
    char path[maxReferencePathBytes];
    if (!FSRefMakePath(*ref, path, sizeof path))
        return std::nullopt;
    return QString::fromUtf8(path);
}

bool getFSRef(const QString &path, FSRef *ref)
{
    return FSPathMakeRef(path.toUtf8().constData(), ref);
}

std::optional<QString> flattenHTML(const QString &html)
{
    if (html.isEmpty())
        return html;
    const TextEncoding encoding = html.size() <= 3 ? TextEncoding::MacOSRoman : TextEncoding::Unicode;
    const std::optional<QByteArray> bytes = encodeString(html, encoding);
    if (!bytes)
        return html;
    return plainTextOfHTML(*bytes, { { characterEncodingOption, int(encoding) } });
}

std::optional<QString> extractBetweenPattern(const QString &text, const QString &start,
                                             const QString &andPattern)
{
    if (start.isEmpty() || andPattern.isEmpty())
        return std::nullopt;
    const qsizetype from = text.indexOf(start, 0, Qt::CaseInsensitive);
    if (from < 0)
        return std::nullopt;
    const qsizetype begin = from + start.size();
    const qsizetype end = text.indexOf(andPattern, begin, Qt::CaseInsensitive);
    if (end < 0)
        return std::nullopt;
    return text.mid(begin, end - begin);
}

std::optional<QString> reverseExtractBetweenPattern(const QString &text, const QString &start,
                                                    const QString &andPattern)
{
    if (start.isEmpty() || andPattern.isEmpty())
        return std::nullopt;
    const qsizetype end = text.indexOf(andPattern, 0, Qt::CaseInsensitive);
    if (end < 0)
        return std::nullopt;
    // The start must lie wholly before the end, so the search begins where it just fits: Qt's
    // lastIndexOf without a position looks one character past a view, into the end pattern itself.
    const qsizetype last = end - start.size();
    if (last < 0)
        return std::nullopt;
    const qsizetype from = QStringView(text).left(end).lastIndexOf(start, last, Qt::CaseInsensitive);
    if (from < 0)
        return std::nullopt;
    const qsizetype begin = from + start.size();
    return text.mid(begin, end - begin);
}

std::optional<QString> runScript(const QString &source)
{
    const std::optional<Script> script = Script::initWithSource(source);
    if (!script)
        return std::nullopt;
    const Result<ScriptDescriptor> ran = script->executeAndReturnError();
    if (!ran)
        return std::nullopt;
    std::optional<ScriptDescriptor> result = ran.value();
    if (result->descriptorType() == ScriptDescriptor::Type::List) {
        if (result->numberOfItems() == 0)
            return std::nullopt;
        result = result->descriptorAtIndex(1);
        if (!result)
            return std::nullopt;
    }
    return result->stringValue();
}

QString cleanForFilename(const QString &name)
{
    QString clean = name;
    clean.replace(u'/', u'-');
    clean.replace(u':', u'-');
    return clean;
}

namespace {

const std::array<std::pair<QString, QString>, 5> namedEntities { {
    { QStringLiteral("&amp;"), QStringLiteral("&") },
    { QStringLiteral("&apos;"), QStringLiteral("'") },
    { QStringLiteral("&quot;"), QStringLiteral("\"") },
    { QStringLiteral("&lt;"), QStringLiteral("<") },
    { QStringLiteral("&gt;"), QStringLiteral(">") },
} };

// Blank, tab, line feed, carriage return and semicolon end a malformed numeric entity.
const QString entityBoundaries = QStringLiteral(" \t\n\r;");

bool isScalarValue(int64_t code)
{
    return code >= 0 && code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF);
}

// After "&#": an optional "x" and the number, then an optional ";". None, with the location where it
// was, when no number follows.
std::optional<int64_t> scanNumber(StringScanner &scanner)
{
    const qsizetype before = scanner.location();
    int64_t code = 0;
    if (scanner.scanString(QStringLiteral("x"))) {
        uint32_t value = 0;
        if (!scanner.scanHexInt(&value)) {
            scanner.setLocation(before);
            return std::nullopt;
        }
        code = value;
    } else {
        int32_t value = 0;
        if (!scanner.scanInt(&value))
            return std::nullopt;
        code = value;
    }
    scanner.scanString(QStringLiteral(";"));
    return code;
}

bool isHighSurrogate(int64_t code)
{
    return code >= 0xD800 && code <= 0xDBFF;
}

bool isLowSurrogate(int64_t code)
{
    return code >= 0xDC00 && code <= 0xDFFF;
}

// After "&#": the number's character, or the entity as written when the number is not a character.
// A high surrogate takes a low one from a numeric entity straight after it, so the pair written as two
// 16-bit numbers is the one character; alone, a surrogate stays as written and the result stays valid
// UTF-16. False, with the location after "&#" and any "x", when no number follows.
bool decodeNumericEntity(StringScanner &scanner, qsizetype entityStart, QString &result)
{
    const std::optional<int64_t> code = scanNumber(scanner);
    if (!code) {
        scanner.scanString(QStringLiteral("x"));
        return false;
    }
    if (isHighSurrogate(*code)) {
        const qsizetype next = scanner.location();
        if (scanner.scanString(QStringLiteral("&#"))) {
            const std::optional<int64_t> low = scanNumber(scanner);
            if (low && isLowSurrogate(*low)) {
                result.append(QChar(char16_t(*code)));
                result.append(QChar(char16_t(*low)));
                return true;
            }
        }
        scanner.setLocation(next);
    }
    if (isScalarValue(*code)) {
        const char32_t character = char32_t(*code);
        result.append(QString::fromUcs4(&character, 1));
    } else {
        result.append(QStringView(scanner.string()).mid(entityStart, scanner.location() - entityStart));
    }
    return true;
}

} // namespace

QString stringByDecodingHTMLEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString result;
    result.reserve(text.size() + text.size() / 4);
    StringScanner scanner(text);
    while (!scanner.isAtEnd()) {
        QString run;
        if (scanner.scanUpToString(QStringLiteral("&"), &run))
            result.append(run);
        if (scanner.isAtEnd())
            break;
        bool named = false;
        for (const auto &[entity, replacement] : namedEntities) {
            if (scanner.scanString(entity)) {
                result.append(replacement);
                named = true;
                break;
            }
        }
        if (named)
            continue;
        const qsizetype entityStart = scanner.location();
        if (scanner.scanString(QStringLiteral("&#"))) {
            if (!decodeNumericEntity(scanner, entityStart, result)) {
                // Keep the text as it was and say what was not a number.
                const QString x = text.mid(entityStart + 2, scanner.location() - entityStart - 2);
                QString rest;
                scanner.scanUpToCharactersFromSet(entityBoundaries, &rest);
                result.append(QStringLiteral("&#") + x + rest);
                systemLog(QStringLiteral("Expected numeric character entity but got &#%1%2;").arg(x, rest));
            }
            continue;
        }
        scanner.scanString(QStringLiteral("&"));
        result.append(u'&');
    }
    return result;
}

} // namespace lustrava::NSStringExtensions
