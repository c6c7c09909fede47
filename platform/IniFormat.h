#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>
#include <vector>

namespace lustrava {

// The settings file's text: the INI dialect Qt's settings write ("[General]", "key=value", Qt's
// escapes), read strictly and within bounds. Values are kept as written and decoded only on request,
// and only as plain text: typed values ("@Variant(...)", "@ByteArray(...)") are kept verbatim but
// never decoded, so no file can ask for memory by describing a value.
namespace IniFormat {

// A file larger than this is not read at all; a line longer than this is not understood.
constexpr qsizetype maxFileBytes = 1 << 20;
constexpr qsizetype maxLineBytes = 32 * 1024;
constexpr qsizetype maxEntries = 1024;

// One key line as it stands in the file.
struct Entry
{
    QByteArray section; // the section's name as written; empty for the top level ("[General]")
    QByteArray key; // as written, escaped
    QByteArray value; // the text after "=", escaped, without surrounding blanks or a comment
};

struct Document
{
    std::vector<Entry> entries;
    qsizetype damagedLines = 0; // lines that are neither blank, comment, section nor key line
    QString damage; // what the first of them is, for a message; empty when the text is sound
    bool damaged() const { return damagedLines > 0; }
};

Document parse(QByteArrayView text);
QByteArray serialize(const std::vector<Entry> &entries);

// The store's name of an entry ("key" at the top level, "section/key" below it), and back.
QString entryName(const Entry &entry);
Entry entryFor(const QString &name);

// The text a value stands for; none for lists and typed values, which the store does not use.
std::optional<QString> decodeString(QByteArrayView value);
// A value as Qt writes a string.
QByteArray encodeString(const QString &text);

} // namespace IniFormat

} // namespace lustrava
