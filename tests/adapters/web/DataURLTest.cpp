/*
 * Checks that data addresses decode to their media type and exact bytes, and that others are
 * refused.
 */
#include "adapters/web/DataURL.h"

#include <gtest/gtest.h>

namespace lustrava {
namespace {

TEST(DataURL, DecodesBase64AndPercentPayloads)
{
    // The length is explicit because the bytes contain a zero, which would otherwise end the
    // string.
    const QByteArray bytes("\x89PNG\0\x01,;", 8);
    const auto base64 = decodeDataURL(QUrl(makeDataURL(QStringLiteral("image/png"), bytes)));
    ASSERT_TRUE(base64);
    EXPECT_EQ(base64->mediaType, QStringLiteral("image/png"));
    EXPECT_EQ(base64->bytes, bytes);

    const auto plain = decodeDataURL(QUrl(QStringLiteral("data:,a%20b%2Cc")));
    ASSERT_TRUE(plain);
    // Without a media type, text/plain is reported.
    EXPECT_EQ(plain->mediaType, QStringLiteral("text/plain"));
    EXPECT_EQ(plain->bytes, QByteArray("a b,c"));
}

TEST(DataURL, RefusesOtherAddressesAndBrokenPayloads)
{
    EXPECT_FALSE(decodeDataURL(QUrl(QStringLiteral("file:///tmp/x.png"))));
    // No comma, hence no payload.
    EXPECT_FALSE(decodeDataURL(QUrl(QStringLiteral("data:image/png;base64"))));
    EXPECT_FALSE(decodeDataURL(QUrl(QStringLiteral("data:image/png;base64,***"))));
}

} // namespace
} // namespace lustrava
