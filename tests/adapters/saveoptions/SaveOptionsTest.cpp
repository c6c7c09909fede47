/*
 * Checks SaveOptions, which turns an image type and a property map into what a save is to use,
 * first alone and then through the accessory it adds to a QFileDialog. The plain tests change
 * options by their setters and read them back from imageProperties() and imageUTType(). In the
 * fixture, attach() ties options, panel and accessory together and has to run before its pointers
 * are used. Control passes both ways there: the format box changes the options and the file name,
 * and a typed file name changes the format box and the options.
 */
#include "adapters/saveoptions/SaveOptions.h"
#include "adapters/saveoptions/ImageProperties.h"
#include "adapters/saveoptions/SaveOptionsAccessory.h"
#include "adapters/saveoptions/TypeIdentifiers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

using namespace lustrava;

namespace {

// The compression sits one level down, in a dictionary of its own, while the pixel width lies
// beside it. The width belongs to no save option, so the tests use its 640 to see that such
// properties come through.
QVariantMap tiffProperties(int compression)
{
    return { { kCGImagePropertyPixelWidth, 640 },
             { kCGImagePropertyTIFFDictionary,
               QVariantMap { { kCGImagePropertyTIFFCompression, compression } } } };
}

// Gives -1 both when the TIFF dictionary is missing and when it lacks the key, because toMap() of
// a missing value is an empty map. Tests rely on -1 meaning "no compression written".
int tiffCompressionOf(const QVariantMap &properties)
{
    return properties.value(kCGImagePropertyTIFFDictionary)
        .toMap()
        .value(kCGImagePropertyTIFFCompression, -1)
        .toInt();
}

TEST(SaveOptions, StartFromTheTypeAndPropertiesTheyWereMadeWith)
{
    const SaveOptions tiff(tiffProperties(TiffCompressionCode::none), typeTIFF);
    EXPECT_EQ(tiff.imageUTType(), typeTIFF);
    EXPECT_EQ(tiffCompressionOf(tiff.imageProperties()), TiffCompressionCode::none);
    EXPECT_EQ(tiff.imageProperties().value(kCGImagePropertyPixelWidth).toInt(), 640);

    // The quality is read from the top level of the map, unlike the TIFF compression, which is
    // nested.
    const SaveOptions jpeg({ { kCGImageDestinationLossyCompressionQuality, 0.4 } }, typeJPEG);
    EXPECT_EQ(jpeg.imageUTType(), typeJPEG);
    EXPECT_DOUBLE_EQ(jpeg.imageProperties().value(kCGImageDestinationLossyCompressionQuality).toDouble(),
                     0.4);

    // A type no format is offered for starts as TIFF; an unknown compression as LZW.
    const SaveOptions unknown(tiffProperties(7), QStringLiteral("com.adobe.photoshop-image"));
    // Both fallbacks show in one object: since the type becomes TIFF, a compression is written,
    // and it is LZW instead of the 7 passed in.
    EXPECT_EQ(unknown.imageUTType(), typeTIFF);
    EXPECT_EQ(tiffCompressionOf(unknown.imageProperties()), TiffCompressionCode::lzw);
}

TEST(SaveOptions, PropertiesCarryOnlyTheChosenFormatsOptions)
{
    // One object goes through all the rows, so a key left behind by the format before would show
    // up in the next row.
    SaveOptions options(tiffProperties(TiffCompressionCode::lzw), typeTIFF);
    options.setQuality(0.6);
    const struct
    {
        const QString &type;
        bool lossless;
        // Whether each key is expected to be present, whatever its value. JPEG 2000 and WebP write
        // the lossless key when it is false too, but drop the quality once it is true.
        bool quality, losslessKey, compression;
    } cases[] = {
        { typePNG, false, false, false, false },    { typeJPEG, false, true, false, false },
        { typeJPEG2000, false, true, true, false }, { typeJPEG2000, true, false, true, false },
        { typeTIFF, false, false, false, true },    { typeBMP, false, false, false, false },
        { typeWebP, false, true, true, false },     { typeWebP, true, false, true, false },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type.toStdString() + (c.lossless ? " lossless" : ""));
        options.setImageUTType(c.type);
        options.setLossless(c.lossless);
        const QVariantMap properties = options.imageProperties();
        EXPECT_EQ(options.imageUTType(), c.type);
        EXPECT_EQ(properties.contains(kCGImageDestinationLossyCompressionQuality), c.quality);
        EXPECT_EQ(properties.contains(kImageDestinationLossless), c.losslessKey);
        EXPECT_EQ(tiffCompressionOf(properties) != -1, c.compression);
        EXPECT_EQ(properties.value(kCGImagePropertyPixelWidth).toInt(), 640);
    }
}

TEST(SaveOptions, FileNameFollowsTheFormat)
{
    // Only the extension of a known format is replaced: "archive.tar" keeps its "tar" and gets a
    // second extension. In ".tiff" nothing stands before the dot, so the whole counts as the base,
    // and an empty name stays empty and does not become ".png".
    const struct
    {
        const char *name, *extension, *result;
    } cases[] = {
        { "beach Reflection.tiff", "png", "beach Reflection.png" },
        { "photo.JPG", "tiff", "photo.tiff" },
        { "archive.tar", "jp2", "archive.tar.jp2" },
        { "photo", "jpeg", "photo.jpeg" },
        { ".tiff", "png", ".tiff.png" },
        { "", "png", "" },
    };
    for (const auto &c : cases)
        EXPECT_EQ(fileNameWithExtension(QString::fromUtf8(c.name), QString::fromUtf8(c.extension)), c.result)
            << c.name;
}

TEST(SaveOptions, TheSavedNameAndFormatFollowTheTypedExtension)
{
    // WebP is the chosen format for the whole loop. "beach" comes after "beach.j2k" and still gets
    // "webp", so asking for a name or a type must not change the choice.
    SaveOptions options({}, typeWebP);
    const struct
    {
        const char *typed, *saved;
        const QString &type;
    } cases[] = {
        { "beach.jpg", "beach.jpg", typeJPEG },     { "beach.JPEG", "beach.JPEG", typeJPEG },
        { "beach.tif", "beach.tif", typeTIFF },     { "beach.bmp", "beach.bmp", typeBMP },
        { "beach.j2k", "beach.j2k", typeJPEG2000 }, { "beach", "beach.webp", typeWebP },
        { "my.trip", "my.trip.webp", typeWebP },    { ".png", ".png.webp", typeWebP },
        { "beach.webp", "beach.webp", typeWebP },   { "", "", typeWebP },
    };
    for (const auto &c : cases) {
        const QString saved = options.fileNameToSave(QString::fromUtf8(c.typed));
        EXPECT_EQ(saved, c.saved) << c.typed;
        // The type is asked for the completed name, not the typed one: "my.trip" has become
        // "my.trip.webp" by now.
        EXPECT_EQ(options.typeToSave(saved), c.type) << c.typed;
        // A folder in the path does not count as an extension.
        EXPECT_EQ(options.typeToSave(QStringLiteral("/pictures.png/") + saved), c.type) << c.typed;
    }
}

TEST(SaveOptions, FormatsWithoutAlphaCarryTheColourTransparentPartsBecome)
{
    SaveOptions options({}, typeTIFF);
    EXPECT_EQ(options.flattenColor(), QColor(Qt::white));
    options.setFlattenColor(QColor(10, 20, 30, 40)); // taken opaque
    for (const ImageType &type : writableImageTypes()) {
        options.setImageUTType(type.identifier);
        const QVariantMap properties = options.imageProperties();
        // JPEG and BMP are the formats expected to carry the colour; for the others the key must
        // be absent, not merely empty.
        const bool flattened = type.identifier == typeJPEG || type.identifier == typeBMP;
        EXPECT_EQ(properties.contains(kImageDestinationFlattenColor), flattened)
            << type.extension.toStdString();
        // 10, 20 and 30 are 0a, 14 and 1e in hexadecimal. The alpha of 40 leaves no trace in the
        // string.
        if (flattened)
            EXPECT_EQ(properties.value(kImageDestinationFlattenColor).toString(), "#0a141e");
    }
    // An invalid colour brings back white, and does not keep the last one set.
    options.setFlattenColor(QColor());
    EXPECT_EQ(options.flattenColor(), QColor(Qt::white));
}

// Holds the options, the panel and pointers to the two widgets the tests work with. A test calls
// attach() itself, since each one starts from other properties.
class AccessoryTest : public ::testing::Test
{
protected:
    // The options come first because they build the accessory into the panel, and the lookups come
    // last because the widgets must exist by then. A widget that is not found leaves a null
    // pointer, which is why tests assert the pointers before using them.
    void attach(const QVariantMap &properties, const QString &type)
    {
        options = std::make_unique<SaveOptions>(properties, type);
        panel = std::make_unique<QFileDialog>();
        panel->setAcceptMode(QFileDialog::AcceptSave);
        options->addSaveOptionsAccessoryViewToSavePanel(panel.get());
        // The name the window suggests: the save name with the format's extension.
        panel->selectFile(QStringLiteral("beach Reflection.")
                          + preferredFilenameExtension(options->imageUTType()));
        accessory = panel->findChild<SaveOptionsAccessory *>();
        // The object name is the one Qt's own file dialog gives its name field. A native dialog
        // has no such child.
        nameField = panel->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    }

    // Declared before the panel, so it is destroyed after it: the accessory in the panel goes
    // while its options are still there.
    std::unique_ptr<SaveOptions> options;
    std::unique_ptr<QFileDialog> panel;
    // Found as children of the panel, which owns them; both pointers die with it, and attach()
    // sets them anew.
    SaveOptionsAccessory *accessory = nullptr;
    QLineEdit *nameField = nullptr;
};

TEST_F(AccessoryTest, SitsInThePanelAndStartsFromTheOptions)
{
    // The quality is given although TIFF has none: the hidden slider must still start at 30, ready
    // for a format that uses it.
    attach({ { kCGImageDestinationLossyCompressionQuality, 0.3 },
             { kCGImagePropertyTIFFDictionary, QVariantMap { { kCGImagePropertyTIFFCompression, 32773 } } } },
           typeTIFF);
    ASSERT_TRUE(accessory);
    EXPECT_TRUE(panel->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_GE(panel->layout()->indexOf(accessory), 0);
    // isVisible() is true only when the ancestors are shown as well, so the panel has to be shown
    // before the checks below mean anything.
    panel->show();
    EXPECT_TRUE(accessory->isVisible());
    EXPECT_EQ(accessory->formatBox()->currentData().toString(), typeTIFF);
    EXPECT_EQ(accessory->compressionBox()->currentData().toInt(), TiffCompressionCode::packBits);
    EXPECT_TRUE(accessory->compressionBox()->isVisible());
    EXPECT_FALSE(accessory->qualitySlider()->isVisible());
    EXPECT_EQ(accessory->qualitySlider()->value(), 30);
    ASSERT_TRUE(nameField);
    EXPECT_EQ(nameField->text(), "beach Reflection.tiff");
}

TEST_F(AccessoryTest, ChoosingAFormatSetsTheTypeAndTheExtension)
{
    attach({}, typeTIFF);
    ASSERT_TRUE(accessory && nameField);
    QComboBox *format = accessory->formatBox();
    for (const ImageType &type : writableImageTypes()) {
        format->setCurrentIndex(format->findData(type.identifier));
        EXPECT_EQ(options->imageUTType(), type.identifier);
        EXPECT_EQ(nameField->text(), "beach Reflection." + type.extension);
    }
    // The name as the user typed it keeps its base.
    nameField->setText(QStringLiteral("holiday"));
    // The name has no extension to replace now, so the new one is appended.
    format->setCurrentIndex(format->findData(typeJPEG));
    EXPECT_EQ(nameField->text(), "holiday.jpeg");
}

TEST_F(AccessoryTest, OptionControlsWriteTheOptions)
{
    attach({}, typeWebP);
    ASSERT_TRUE(accessory);
    panel->show();
    // The slider counts in hundredths: 55 becomes a quality of 0.55.
    accessory->qualitySlider()->setValue(55);
    EXPECT_DOUBLE_EQ(options->imageProperties().value(kCGImageDestinationLossyCompressionQuality).toDouble(),
                     0.55);
    accessory->losslessBox()->setChecked(true);
    EXPECT_TRUE(options->imageProperties().value(kImageDestinationLossless).toBool());
    EXPECT_FALSE(accessory->qualitySlider()->isEnabled());

    accessory->formatBox()->setCurrentIndex(accessory->formatBox()->findData(typeTIFF));
    QComboBox *compression = accessory->compressionBox();
    compression->setCurrentIndex(compression->findData(TiffCompressionCode::deflate));
    EXPECT_EQ(tiffCompressionOf(options->imageProperties()), TiffCompressionCode::deflate);
    EXPECT_FALSE(accessory->losslessBox()->isVisible());
}

TEST_F(AccessoryTest, TypingANameWithAFormatsExtensionChoosesThatFormatAndKeepsTheName)
{
    attach({}, typePNG);
    ASSERT_TRUE(accessory && nameField);
    const struct
    {
        // Rows depend on their order. A name without a known extension leaves the format of the
        // row before, so "beach" stays JPEG and "my.trip" stays WebP.
        const char *typed;
        const QString &shown;
    } cases[] = {
        { "beach.jpg", typeJPEG }, { "beach", typeJPEG }, { "beach.webp", typeWebP },
        { "my.trip", typeWebP },   { "x.TIF", typeTIFF }, { "x.bmp", typeBMP },
    };
    for (const auto &c : cases) {
        nameField->setFocus();
        // Real key presses, because QLineEdit sends textEdited for a user's edits and not for
        // setText().
        QTest::keyClick(nameField, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(nameField, Qt::Key_Delete);
        QTest::keyClicks(nameField, QString::fromUtf8(c.typed));
        EXPECT_EQ(accessory->formatBox()->currentData().toString(), c.shown) << c.typed;
        EXPECT_EQ(options->imageUTType(), c.shown) << c.typed;
        // Picking a format in the box rewrites the extension, but typing must not: "x.TIF" chooses
        // TIFF and may not turn into "x.tiff".
        EXPECT_EQ(nameField->text(), c.typed);
    }
    // Confirming gives a name without a format's extension the chosen one.
    QTest::keyClick(nameField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(nameField, QStringLiteral("holiday"));
    // The last row left BMP chosen, hence "holiday.bmp".
    accessory->completeTypedName();
    EXPECT_EQ(nameField->text(), "holiday.bmp");
}

TEST_F(AccessoryTest, TheQualitySliderShowsItsValue)
{
    attach({ { kCGImageDestinationLossyCompressionQuality, 0.3 } }, typeJPEG);
    ASSERT_TRUE(accessory);
    panel->show();
    QSlider *slider = accessory->qualitySlider();
    QLabel *shown = accessory->qualityValue();
    EXPECT_TRUE(shown->isVisible());
    EXPECT_EQ(shown->text(), "30");
    slider->setFocus();
    const struct
    {
        Qt::Key key;
        // Each value follows from the one before: 30 and a step right is 31, page up adds a page
        // step, and End and Home reach the limits of 100 and 0.
        int value;
    } presses[] = { { Qt::Key_Right, 31 },
                    { Qt::Key_PageUp, 31 + slider->pageStep() },
                    { Qt::Key_End, 100 },
                    { Qt::Key_Home, 0 } };
    for (const auto &press : presses) {
        QTest::keyClick(slider, press.key);
        EXPECT_EQ(slider->value(), press.value);
        EXPECT_EQ(shown->text(), QString::number(press.value));
        EXPECT_DOUBLE_EQ(options->quality(), press.value / 100.0);
    }
    // Formats without a quality show neither the slider nor its number.
    accessory->formatBox()->setCurrentIndex(accessory->formatBox()->findData(typePNG));
    EXPECT_FALSE(shown->isVisible());
}

TEST_F(AccessoryTest, OutlivedOptionsAreLeftAlone)
{
    attach({}, typePNG);
    ASSERT_TRUE(accessory);
    // The panel and its accessory live on without their options, so the changes below must not
    // reach the destroyed object. The name field belongs to the panel and still follows the
    // format.
    options.reset();
    accessory->formatBox()->setCurrentIndex(1);
    accessory->qualitySlider()->setValue(10);
    EXPECT_EQ(nameField->text(), "beach Reflection.jpeg");
}

} // namespace
