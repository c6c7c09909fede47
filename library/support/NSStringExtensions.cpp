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
    const qsizetype from = QStringView(text).left(end).lastIndexOf(start, Qt::CaseInsensitive);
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
    std::optional<ScriptDescriptor> result = script->executeAndReturnError();
    if (!result)
        return std::nullopt;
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

// After "&#": the number's character, or the entity as written when the number is not a character.
// False when no number follows.
bool decodeNumericEntity(StringScanner &scanner, qsizetype entityStart, QString &result)
{
    const bool hex = scanner.scanString(QStringLiteral("x"));
    int64_t code = 0;
    if (hex) {
        uint32_t value = 0;
        if (!scanner.scanHexInt(&value))
            return false;
        code = value;
    } else {
        int32_t value = 0;
        if (!scanner.scanInt(&value))
            return false;
        code = value;
    }
    scanner.scanString(QStringLiteral(";"));
    if (isScalarValue(code)) {
        const char32_t character = char32_t(code);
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
