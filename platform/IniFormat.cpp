/*
 * Turns Qt-style INI text into a list of entries and back, and converts single names and values
 * between their escaped and plain forms. parse() checks each line as text, then as a section or
 * key line, and stores the parts still escaped; a refused line is counted and skipped, so the rest
 * still loads. serialize() writes the stored parts verbatim, so names have to come from parse() or
 * entryFor() and values from parse() or encodeString(). The unescaping of names relies on the
 * check made while parsing and does not test its input again.
 */
#include "IniFormat.h"

#include <QHash>
#include <QStringDecoder>

#include <algorithm>
#include <iterator>

namespace lustrava::IniFormat {

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    return text;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The characters Qt writes in keys and section names: the rest it escapes as %XX or %UXXXX.
bool isKeyText(QByteArrayView text)
{
    if (text.isEmpty())
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == '.' || c == '\\';
        if (plain)
            continue;
        if (c != '%')
            return false;
        // For %U20AC the digits start at i + 2 and all four must be hex; i then lands on the last
        // of them and the loop's step moves past. An escape cut short by the end fails, as %2
        // does.
        const bool wide = i + 1 < text.size() && text[i + 1] == 'U';
        const qsizetype digits = wide ? 4 : 2;
        const qsizetype first = i + (wide ? 2 : 1);
        if (first + digits > text.size())
            return false;
        for (qsizetype d = 0; d < digits; ++d)
            if (hexValue(text[first + d]) < 0)
                return false;
        i = first + digits - 1;
    }
    return true;
}

QString unescapedKey(QByteArrayView text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += QLatin1Char('/');
        } else if (c == '%') {
            const bool wide = text[i + 1] == 'U'; // isKeyText checked the digits
            const qsizetype first = i + (wide ? 2 : 1), digits = wide ? 4 : 2;
            char16_t value = 0;
            // Each escape gives one UTF-16 unit: %41 is 4 * 16 + 1 = 65, an A, and a character
            // above U+FFFF takes two escapes.
            for (qsizetype d = 0; d < digits; ++d)
                value = char16_t(value * 16 + hexValue(text[first + d]));
            out += QChar(value);
            i = first + digits - 1;
        } else {
            out += QLatin1Char(c);
        }
    }
    return out;
}

// The reverse of unescapedKey, one UTF-16 unit at a time: a space becomes %20 and U+20AC becomes
// %U20AC. The padding matters, since the reader takes exactly two or four digits; a tab must be
// %09, not %9.
QByteArray escapedKey(QStringView name)
{
    QByteArray out;
    for (const QChar qc : name) {
        const char16_t c = qc.unicode();
        if (c == '/') {
            out += '\\';
        } else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'
                   || c == '-' || c == '.') {
            out += char(c);
        } else if (c <= 0xFF) {
            out += '%' + QByteArray::number(c, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(c, 16).toUpper().rightJustified(4, '0');
        }
    }
    return out;
}

// Qt's names for the top level, and for a group that is really called "General".
bool isTopLevel(QByteArrayView section)
{
    return section.isEmpty() || section.compare("General", Qt::CaseInsensitive) == 0;
}

bool isGroupCalledGeneral(QByteArrayView section)
{
    // isKeyText refuses this spelling, because G is not a hex digit, so it is tested apart and
    // must not reach unescapedKey.
    return section.compare("%General", Qt::CaseInsensitive) == 0;
}

QString sectionName(QByteArrayView section)
{
    return isGroupCalledGeneral(section) ? QStringLiteral("General") : unescapedKey(section);
}

// What is wrong with a line's bytes as text, or empty.
QString textFault(QByteArrayView line)
{
    if (line.size() > maxLineBytes)
        return QStringLiteral("a line is too long");
    // The cast matters where char is signed: UTF-8 bytes of 0x80 and up would otherwise be
    // negative and count as control characters.
    for (const char c : line)
        if (uchar(c) < 0x20 && c != '\t')
            return QStringLiteral("a line holds control characters");
    // Stateless makes a sequence cut off at the end of the line an error instead of holding it for
    // a next call.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder runs lazily, and the conversion to QString is what sets it going; hasError()
    // tells nothing before that.
    const QString decoded = utf8(line);
    if (utf8.hasError())
        return QStringLiteral("a line is not UTF-8 text");
    return {};
}

// The value part of a key line up to a comment; none when a quote or an escape is left open, which
// would make the value run on into the next lines.
std::optional<QByteArrayView> valueText(QByteArrayView text)
{
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // Skipping the escaped character keeps \" from toggling the quotes and \; from starting a
        // comment. The text "a;b" ; x comes back as "a;b", quotes included, while a;b comes back
        // as a.
        if (c == '\\') {
            if (i + 1 == text.size())
                return std::nullopt;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';' && !quoted) {
            return trimmed(text.first(i));
        }
    }
    if (quoted)
        return std::nullopt;
    return trimmed(text);
}

} // namespace

Document parse(QByteArrayView text)
{
    Document doc;
    // Drops a UTF-8 byte order mark, which would otherwise stick to the first line and get its
    // section or key refused.
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    QByteArray section;
    bool sectionKnown = true;
    // Maps a section and key to an index in doc.entries; entries are only appended, so the indexes
    // hold as the vector grows.
    QHash<QByteArray, size_t> seen;
    auto damaged = [&doc](const QString &what) {
        if (doc.damage.isEmpty())
            doc.damage = what;
        ++doc.damagedLines;
    };
    while (!text.isEmpty()) {
        const qsizetype end = text.indexOf('\n');
        QByteArrayView line = end < 0 ? text : text.first(end);
        text = end < 0 ? QByteArrayView() : text.sliced(end + 1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (const QString fault = textFault(line); !fault.isEmpty()) {
            damaged(fault);
            continue;
        }
        line = trimmed(line);
        // Only ";" starts a comment: Qt takes "#x=1" for a key, so such a line is not understood here.
        if (line.isEmpty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // The closing bracket is cut only if present, so a lone [ gives an empty name rather
            // than a negative length. For [ab], 4 - 1 - 1 = 2 bytes leave ab.
            const QByteArrayView name
                = trimmed(line.sliced(1).first(line.size() - 1 - int(line.back() == ']')));
            // After a bad section line its keys are refused too, until a good one follows, rather
            // than being filed under the section before. An empty name counts as bad.
            sectionKnown = line.back() == ']' && (isKeyText(name) || isGroupCalledGeneral(name));
            if (!sectionKnown) {
                damaged(QStringLiteral("a section name is not understood"));
                continue;
            }
            section = isTopLevel(name) ? QByteArray() : name.toByteArray();
            continue;
        }
        // Only the first = splits the line, so a=b=c is the key a with the value b=c.
        const qsizetype equals = line.indexOf('=');
        const QByteArrayView key = equals < 0 ? QByteArrayView() : trimmed(line.first(equals));
        const std::optional<QByteArrayView> value
            = equals < 0 ? std::nullopt : valueText(line.sliced(equals + 1));
        if (!sectionKnown || !isKeyText(key) || !value) {
            damaged(QStringLiteral("a line is not a setting"));
            continue;
        }
        Entry entry { section, key.toByteArray(), value->toByteArray() };
        const QByteArray name = entry.section + '\n' + entry.key; // neither holds a line break
        // A repeated key changes the value in place, keeping the first one's position, and is
        // accepted even when the list is full.
        if (const auto same = seen.constFind(name); same != seen.cend()) {
            doc.entries[*same].value = entry.value; // the later line wins
        } else if (qsizetype(doc.entries.size()) < maxEntries) {
            seen.insert(name, doc.entries.size());
            doc.entries.push_back(std::move(entry));
        } else {
            damaged(QStringLiteral("it holds too many settings"));
        }
    }
    return doc;
}

QByteArray serialize(const std::vector<Entry> &entries)
{
    // Starting with the empty name puts the top level first, whatever the order of the entries;
    // the other sections follow in order of first appearance.
    std::vector<QByteArray> sections { QByteArray() };
    for (const Entry &e : entries)
        if (std::find(sections.begin(), sections.end(), e.section) == sections.end())
            sections.push_back(e.section);
    QByteArray out;
    for (const QByteArray &section : sections) {
        QByteArray lines;
        for (const Entry &e : entries)
            if (e.section == section)
                lines += e.key + '=' + e.value + '\n';
        if (lines.isEmpty())
            continue;
        if (!out.isEmpty())
            out += '\n';
        out += '[' + (section.isEmpty() ? QByteArray("General") : section) + "]\n" + lines;
    }
    return out;
}

QString entryName(const Entry &entry)
{
    const QString key = unescapedKey(entry.key);
    return isTopLevel(entry.section) ? key : sectionName(entry.section) + QLatin1Char('/') + key;
}

Entry entryFor(const QString &name)
{
    // Splits at the first slash: a/b/c becomes section a with key b\c. Without a slash, or with
    // one in front, the whole name is a top-level key. The value is left empty for the caller.
    const qsizetype slash = name.indexOf(QLatin1Char('/'));
    if (slash <= 0)
        return { QByteArray(), escapedKey(name), QByteArray() };
    const QStringView group = QStringView(name).first(slash);
    // A group really called General must not turn into [General], which parse() takes for the top
    // level.
    return { group.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0 ? QByteArray("%General")
                                                                               : escapedKey(group),
             escapedKey(QStringView(name).sliced(slash + 1)), QByteArray() };
}

std::optional<QString> decodeString(QByteArrayView value)
{
    QString out;
    bool quoted = false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    for (qsizetype i = 0; i < value.size();) {
        const char c = value[i];
        // Quotes are dropped and serve to protect commas, so "a,b" gives a,b but a bare a,b is a
        // list.
        if (c == '"') {
            quoted = !quoted;
            ++i;
        } else if (c == ',' && !quoted) {
            return std::nullopt; // a list
        } else if (c == '\\') {
            if (i + 1 >= value.size())
                return std::nullopt;
            const char e = value[i + 1];
            i += 2;
            static constexpr char plain[][2]
                = { { 'a', '\a' },  { 'b', '\b' }, { 'f', '\f' }, { 'n', '\n' }, { 'r', '\r' },
                    { 't', '\t' },  { 'v', '\v' }, { '"', '"' },  { '?', '?' },  { '\'', '\'' },
                    { '\\', '\\' }, { ';', ';' },  { ',', ',' } };
            const auto known
                = std::find_if(std::begin(plain), std::end(plain), [e](auto p) { return p[0] == e; });
            if (known != std::end(plain)) {
                out += QLatin1Char((*known)[1]);
                continue;
            }
            const int base = e == 'x' ? 16 : (e >= '0' && e <= '7') ? 8 : 0;
            if (base == 0)
                continue; // Qt drops an unknown escape
            uint code = base == 8 ? uint(e - '0') : 0;
            int digits = base == 8 ? 1 : 0;
            // Takes as many digits as follow: \101 goes 1, 8, 65, an A. Checking after each digit
            // keeps code from overflowing, and 0xFFFF is the most one UTF-16 unit can hold.
            while (i < value.size()) {
                const int d = hexValue(value[i]);
                if (d < 0 || d >= base)
                    break;
                code = code * base + d;
                if (++digits > 6 || code > 0xFFFF)
                    return std::nullopt;
                ++i;
            }
            if (base == 16 && digits == 0)
                return std::nullopt;
            out += QChar(char16_t(code));
        } else {
            // Starts past i, which is plain or a quoted comma here, so each round moves on. The
            // run stops at quoted commas too, and the next round begins with that comma. Cutting
            // only at ASCII characters keeps UTF-8 sequences whole.
            qsizetype j = i + 1;
            while (j < value.size() && value[j] != '\\' && value[j] != '"' && value[j] != ',')
                ++j;
            out += utf8(value.sliced(i, j - i));
            i = j;
        }
    }
    if (quoted)
        return std::nullopt;
    // Undoes the doubling by encodeString(), ahead of the tests below, so @@Size(1) comes back as
    // the text @Size(1).
    if (out.startsWith(QLatin1String("@@")))
        return out.sliced(1);
    // Qt writes text holding a NUL character this way.
    if (out.startsWith(QLatin1String("@String(")) && out.endsWith(QLatin1Char(')')))
        return out.sliced(8).chopped(1);
    // Only these exact prefixes mark a typed value; other text of that shape, such as @home),
    // comes back unchanged.
    if (out.startsWith(QLatin1Char('@')) && out.endsWith(QLatin1Char(')'))) {
        static const char *const typed[] = { "@ByteArray(", "@StringList(", "@Variant(", "@DateTime(",
                                             "@Rect(",      "@Size(",       "@Point(",   "@Invalid(" };
        for (const char *prefix : typed)
            if (out.startsWith(QLatin1String(prefix)))
                return std::nullopt;
    }
    return out;
}

QByteArray encodeString(const QString &text)
{
    const QString s = text.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + text : text;
    // parse() trims blanks around a value, so a space at either end needs quotes; tabs are escaped
    // below.
    bool needsQuotes = !s.isEmpty() && (s.front() == QLatin1Char(' ') || s.back() == QLatin1Char(' '));
    bool escapeNextIfHex = false;
    QByteArray out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        // Bare, a semicolon would start a comment in valueText and a comma would make a list in
        // decodeString().
        if (c == ';' || c == ',' || c == '=')
            needsQuotes = true;
        // The reader takes the hex digits that follow an escape as part of it. U+0001 followed by
        // a would read as \x1a, so the a is written as \x61. The flag stays set, because this
        // escape ends in digits as well.
        if (escapeNextIfHex && c < 0x80 && hexValue(char(c)) >= 0) {
            out += "\\x" + QByteArray::number(c, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (c) {
        case '\0':
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(c);
            break;
        default:
            if (c <= 0x1F || c == 0x7F) {
                out += "\\x" + QByteArray::number(c, 16);
                escapeNextIfHex = true;
            } else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
                // The pair is encoded as one character, since its halves have no UTF-8 form of
                // their own; the extra step skips the low half.
                out += QStringView(s).sliced(i, 2).toUtf8();
                ++i;
            } else {
                out += QStringView(s).sliced(i, 1).toUtf8();
            }
        }
    }
    return needsQuotes ? '"' + out + '"' : out;
}

} // namespace lustrava::IniFormat
