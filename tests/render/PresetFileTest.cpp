// Presets as text: what is written reads back as the same preset, in a file of its own and in the
// settings file, whatever its name holds; what is not ours is kept as it was written.
#include "render/PresetFile.h"
#include "platform/SettingsStore.h"
#include "render/Presets.h"
#include "render/UserPresets.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace lustrava;

namespace {

// Names that INI text must escape or quote: list separators, comment marks, the key separator,
// backslashes, quotes, characters beyond ASCII.
const char *const trickyNames[] = {
    "Glossy, warm", "a=b",         "#not a comment", "semi;colon",
    "back\\slash",  "\"quoted\"",  "Ünïcödé ✓",      "slash/in/name",
    "[section]",    "@Variant(0)", "tab\there",      "ends with a backslash\\",
};

Preset presetNamed(const QString &name)
{
    Preset p;
    p.name = name;
    // Values that a short decimal would not give back exactly.
    p.values = { { "alpha", 0.1f }, { "gradient", 49.99999f }, { "imagePerspective", 1.0f / 3 } };
    return p;
}

} // namespace

// Checked here rather than at compile time: a sanitized build's compiler cannot evaluate the lookup.
TEST(BuiltInPresets, NameNumericSettingsWithinTheirRangesEachOnce)
{
    for (const BuiltInPreset &look : builtInPresets)
        EXPECT_TRUE(presetValuesSound(look.values)) << look.name;
    const PresetValue repeated[] = { { "alpha", 10.0f }, { "alpha", 20.0f } };
    const PresetValue outOfRange[] = { { "alpha", 999.0f } };
    const PresetValue notNumeric[] = { { "applyBackgroundColor", 1.0f } };
    EXPECT_FALSE(presetValuesSound(repeated));
    EXPECT_FALSE(presetValuesSound(outOfRange));
    EXPECT_FALSE(presetValuesSound(notNumeric));
}

TEST(PresetFile, WhatIsWrittenReadsBackAsTheSamePreset)
{
    for (const char *raw : trickyNames) {
        const QString name = QString::fromUtf8(raw);
        if (!presetNameProblem(name).isEmpty())
            continue; // a tab is a control character: refused as a name, see below
        const Preset written = presetNamed(name);
        const Result<Preset> read = PresetFile::parse(PresetFile::serialize(written));
        ASSERT_TRUE(read) << raw << ": " << read.reason().toStdString();
        EXPECT_EQ(read->name, name) << raw;
        EXPECT_EQ(read->values, written.values) << raw;
        EXPECT_TRUE(read->kept.empty()) << raw;
    }
    EXPECT_FALSE(presetNameProblem(QStringLiteral("tab\there")).isEmpty());
    EXPECT_FALSE(presetNameProblem(QString(maxPresetNameLength + 1, QLatin1Char('x'))).isEmpty());
    EXPECT_TRUE(presetNameProblem(QString(maxPresetNameLength, QLatin1Char('x'))).isEmpty());
}

TEST(PresetFile, KeysOfALaterVersionAreKeptAsWritten)
{
    const QByteArray text = "[General]\nformat=lustrava-preset\nversion=1\nname=X\nalpha=7\n"
                            "glow=@Variant(\\0\\0\\0\\x87?\\x80\\0\\0)\nnote=\"a, b\"\n\n[Later]\nwarmth=3\n";
    const Result<Preset> read = PresetFile::parse(text);
    ASSERT_TRUE(read) << read.reason().toStdString();
    ASSERT_EQ(read->kept.size(), 3u);
    const QByteArray again = PresetFile::serialize(*read);
    EXPECT_TRUE(again.contains("glow=@Variant(\\0\\0\\0\\x87?\\x80\\0\\0)\n")) << again.constData();
    EXPECT_TRUE(again.contains("note=\"a, b\"\n")) << again.constData();
    EXPECT_TRUE(again.contains("[Later]\nwarmth=3\n")) << again.constData();
}

TEST(UserPresets, StoredPresetsReadBackAfterTheFileIsWrittenAndRead)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("lustrava.conf"));
    std::vector<Preset> written;
    {
        SettingsStore store(path);
        for (const char *raw : trickyNames) {
            const QString name = QString::fromUtf8(raw);
            if (!presetNameProblem(name).isEmpty())
                continue;
            written.push_back(presetNamed(name));
            if (written.size() == 1) {
                // What a file held beyond our keys goes into the store with the preset.
                written.back().kept
                    = PresetFile::parse("format=lustrava-preset\nversion=1\nname=X\nnote=\"a, b\"\n"
                                        "[Later]\nwarmth=3\n")
                          .value()
                          .kept;
            }
            UserPresets::add(store, written.back());
        }
        ASSERT_TRUE(store.flush());
    }
    const SettingsStore store(path);
    const UserPresets::Listing listing = UserPresets::read(store);
    EXPECT_TRUE(listing.problems.isEmpty()) << listing.problems.join('\n').toStdString();
    ASSERT_EQ(listing.presets.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(listing.presets[i].number, int(i) + 1);
        EXPECT_EQ(listing.presets[i].preset.name, written[i].name);
        EXPECT_EQ(listing.presets[i].preset.values, written[i].values) << written[i].name.toStdString();
    }
    // Kept as they were written, so that the file exported from the store is the one imported.
    EXPECT_EQ(PresetFile::serialize(listing.presets.front().preset), PresetFile::serialize(written.front()));
}
