// Names carried as text give back their very bytes, and read as UTF-8 where they are UTF-8.

#include "cli/NativeNames.h"

#include <gtest/gtest.h>

using namespace lustrava;

TEST(CliNativeNames, EveryNameComesBackAsItsBytes)
{
    struct Case
    {
        QByteArray bytes;
        QString text; // what it reads as, where it is UTF-8 (else empty)
        QString shown;
    };
    const Case cases[] = {
        { "photo.png", QStringLiteral("photo.png"), QStringLiteral("photo.png") },
        { "caf\xc3\xa9.png", QStringLiteral("caf\u00e9.png"), QStringLiteral("caf\u00e9.png") },
        { "caf\xe9.png", {}, QStringLiteral("caf\\xE9.png") }, // Latin-1
        { "\xf0\x9f\x93\xb7\xe9", {}, QStringLiteral("\U0001F4F7\\xE9") }, // a camera, then a stray byte
        { "\xe9\xf0\x9f\x93\xb7", {}, QStringLiteral("\\xE9\U0001F4F7") },
        { "a\xc0\xaf"
          "b",
          {},
          QStringLiteral("a\\xC0\\xAFb") }, // an overlong "/" is no slash
        { "\xed\xa0\x80", {}, QStringLiteral("\\xED\\xA0\\x80") }, // a UTF-16 surrogate in UTF-8
        { "\xf4\x90\x80\x80", {}, QStringLiteral("\\xF4\\x90\\x80\\x80") }, // past U+10FFFF
        { "\xe2\x82", {}, QStringLiteral("\\xE2\\x82") }, // cut short
        { "\xff\xfe", {}, QStringLiteral("\\xFF\\xFE") },
        { "\xef\xbf\xbd", QStringLiteral("\ufffd"), QStringLiteral("\ufffd") }, // U+FFFD itself is UTF-8
        { "", QString(), QString() },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes.toHex().toStdString());
        const QString name = nameFromBytes(c.bytes);
        EXPECT_EQ(bytesOfName(name), c.bytes);
        if (!c.text.isEmpty()) {
            EXPECT_EQ(name, c.text);
        }
        EXPECT_EQ(shownName(name), c.shown);
    }
    // Text made elsewhere (a name typed in the window, say) is written as its UTF-8.
    EXPECT_EQ(bytesOfName(QStringLiteral("d\u00e9j\u00e0 \U0001F4F7")),
              QByteArray("d\xc3\xa9j\xc3\xa0 \xf0\x9f\x93\xb7"));
}
