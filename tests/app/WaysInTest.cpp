// Ways a photo gets in besides the open panel: the command line, a drop, Edit ▸ Paste, Open Recent.
#include "LaunchFixture.h"

#include "ForeignPictures.h"
#include "Pictures.h"

#include "app/CommandLine.h"
#include "platform/LocalPath.h"
#include "platform/PictureIO.h"
#include "platform/PictureWriter.h"
#include "render/ImageConversions.h"

#include <QBuffer>
#include <QClipboard>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <QtTest/QTest>

#include <cstdio>
#include <unistd.h>

using namespace lustrava;
using namespace lustrava::testing;

namespace {

// The helpers reach the window through the events and menu actions that a user's own drop or click
// gives rise to, so the tests judge what the widgets do with them and not just the controller's
// methods.
class WaysInTest : public LaunchFixture
{
protected:
    // The suffix of the name chooses the format: "first.png" is written as png. A failed write is
    // an EXPECT and the path is returned all the same, so the test goes on and its later checks
    // fail too.
    QString writePhoto(const QString &name, int w = 61, int h = 43)
    {
        const QString path = m_dir.filePath(name);
        const Status written = PictureWriter::writeFile(randomBitmap(w, h, 3, true).image(), path,
                                                        QFileInfo(name).suffix().toLatin1(), {});
        EXPECT_TRUE(written) << written.reason().toStdString();
        return path;
    }

    // Drags the data onto the widget and drops it there, as the window system does.
    bool drop(QWidget *target, QMimeData *data)
    {
        // The data stays the caller's: both events just point to it, so it has to outlive this
        // call and be deleted, if it came from new, by the test.
        const QPoint at = target->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // A widget that refuses the enter event gets no drop from the window system, so none is
        // sent here either. False therefore means refused at the door or refused at the drop.
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(at), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &dropped);
        return dropped.isAccepted();
    }

    QStringList recentMenuTexts()
    {
        QMenu *menu = ui.window->ui.menuOpenRecent;
        // The signal is sent by hand so that whatever prepares the menu for showing runs without a
        // popup that would take the keyboard. Texts read without it could be those of an earlier
        // state.
        emit menu->aboutToShow();
        QStringList texts;
        for (QAction *action : menu->actions())
            texts << action->text();
        return texts;
    }
};

// The picture is encoded in memory by Qt's own writer, so the bytes can be offered under a MIME
// type or cut short without a file. A format that Qt cannot write fails the EXPECT, which names
// it.
QByteArray encoded(const QImage &picture, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(picture.save(&buffer, format)) << format;
    return bytes;
}

// Runs the built program as a process of its own and returns its exit code. A program that does
// not start, hangs or crashes gives -1, which cannot be taken for the 0 that the tests expect.
int runLustrava(const QStringList &arguments, QByteArray *out)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display of any kind: help and the version must not need one.
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    // The test run may itself have a platform plugin named here, such as offscreen. A child that
    // inherited it could start a GUI without a display, and the check would prove nothing.
    env.remove("QT_QPA_PLATFORM");
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(LUSTRAVA_BINARY_DIR "/app/lustrava"), arguments);
    // False covers both a program that did not start and one still running after 20 seconds. The
    // output is left untouched then, so a caller sees the bytes it passed in.
    if (!process.waitForFinished(20000)) {
        process.kill();
        return -1;
    }
    *out = process.readAllStandardOutput();
    // After a crash the exit code has no meaning, so it is looked at only for a normal exit.
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace

TEST(CommandLine, ReadsPhotosAndOptions)
{
    // Relative names are expected as absolute ones, joined to the folder the test runs in:
    // "photo.jpg" becomes here + "/photo.jpg", while "/a/b.png" stays as it is.
    const QString here = QDir::currentPath();
    struct Case
    {
        QStringList arguments;
        bool help, version;
        QStringList files;
        bool error;
    };
    // The rows that are easy to break: "-h" does not swallow the file after it, "--" turns the
    // "--help" behind it into a file name, a lone "-" is a file name too, and an unknown option
    // gives an error and no files.
    const Case cases[] = {
        { {}, false, false, {}, false },
        { { "photo.jpg" }, false, false, { here + "/photo.jpg" }, false },
        { { "/a/b.png", "c.tif" }, false, false, { "/a/b.png", here + "/c.tif" }, false },
        { { "--help" }, true, false, {}, false },
        { { "-h", "x.jpg" }, true, false, { here + "/x.jpg" }, false },
        { { "--version" }, false, true, {}, false },
        { { "--", "--help" }, false, false, { here + "/--help" }, false },
        { { "--frobnicate" }, false, false, {}, true },
        { { "-" }, false, false, { here + "/-" }, false },
    };
    for (const Case &c : cases) {
        const CommandLine line = parseCommandLine(c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(line.help, c.help) << what;
        EXPECT_EQ(line.version, c.version) << what;
        EXPECT_EQ(line.files, c.files) << what;
        // Just the presence of an error is compared, so its wording can change without touching
        // the table.
        EXPECT_EQ(!line.error.isEmpty(), c.error) << what;
    }
}

TEST(CommandLine, HelpAndVersionPrintWithoutAWindow)
{
    QByteArray out;
    EXPECT_EQ(runLustrava({ "--help" }, &out), 0);
    EXPECT_TRUE(out.startsWith("Usage: lustrava [PHOTO...]")) << out.toStdString();
    EXPECT_TRUE(out.contains("--version"));
    EXPECT_EQ(runLustrava({ "--version" }, &out), 0);
    // The whole output is compared, line end included: a warning or a second line on standard
    // output would fail here.
    EXPECT_EQ(out, QByteArray("lustrava " LUSTRAVA_VERSION_FOR_TESTS "\n"));
}

TEST_F(WaysInTest, CommandLineOpensTheFirstPhotoAndSaysSoOfTheRest)
{
    const QString first = writePhoto("first.png", 61, 43);
    const QString second = writePhoto("second.png");
    launch();
    controller().openFiles({ first });
    EXPECT_EQ(controller().model.image->filePath(), first);
    EXPECT_EQ(controller().model.saveFilename, QStringLiteral("first Reflection"));
    EXPECT_TRUE(takeAlerts().isEmpty());

    // The file third.jpg is not on the disk, yet one alert is expected in all. Once second.png has
    // opened, the remaining names are listed and not tried, or a second alert would tell of the
    // missing file.
    controller().openFiles({ second, first, m_dir.filePath("third.jpg") });
    EXPECT_EQ(controller().model.image->filePath(), second);
    const auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("Lustrava opens one picture at a time."));
    EXPECT_EQ(
        alerts[0].informative,
        QStringLiteral(
            "Opened \u201Csecond.png\u201D. Not opened: \u201Cfirst.png\u201D, \u201Cthird.jpg\u201D."));

    // A first name that does not open says why, and the next that does is opened: the summary never
    // names as opened a file that was not.
    controller().openFiles({ m_dir.filePath("missing.png"), first, second });
    EXPECT_EQ(controller().model.image->filePath(), first);
    const auto told = takeAlerts();
    // One alert is for missing.png and one is the summary. Their texts are gathered and searched,
    // so the order in which the two come does not matter. The summary leaves missing.png out, as
    // it has had its own alert.
    ASSERT_EQ(told.size(), 2);
    QStringList texts;
    for (const auto &alert : told)
        texts << alert.text + QStringLiteral(" / ") + alert.informative;
    EXPECT_TRUE(texts.filter(QStringLiteral("The picture could not be opened.")).size() == 1)
        << texts.join('\n').toStdString();
    EXPECT_TRUE(
        texts.contains(QStringLiteral("Lustrava opens one picture at a time. / Opened \u201Cfirst.png\u201D. "
                                      "Not opened: \u201Csecond.png\u201D.")))
        << texts.join('\n').toStdString();

    // None opens: each says why, and nothing claims to be opened.
    controller().openFiles({ m_dir.filePath("missing.png"), m_dir.filePath("gone.jpg") });
    // The picture opened by the call before is still there: a list in which no name opens leaves
    // the model as it was.
    EXPECT_EQ(controller().model.image->filePath(), first);
    for (const auto &alert : takeAlerts())
        EXPECT_EQ(alert.text, QStringLiteral("The picture could not be opened."));
}

TEST_F(WaysInTest, AFileDroppedOnTheViewerOrTheWindowOpens)
{
    const QString photo = writePhoto("dropped.png", 37, 29);
    launch();
    for (QWidget *target : { static_cast<QWidget *>(&viewer()), static_cast<QWidget *>(ui.window.get()) }) {
        // Run before each target, and before the key is read, so that the second drop of the same
        // photo is measured against a fresh start and not against the preview the first drop left.
        controller().applicationWillFinishLaunching();
        const qint64 before = shownKey();
        auto *data = new QMimeData;
        data->setUrls({ QUrl::fromLocalFile(photo) });
        EXPECT_TRUE(drop(target, data));
        // The data goes before the model is looked at, so the opened picture must not lean on it.
        delete data;
        ASSERT_TRUE(controller().model.image);
        EXPECT_EQ(controller().model.image->filePath(), photo);
        EXPECT_EQ(controller().model.saveFilename, QStringLiteral("dropped Reflection"));
        EXPECT_NE(shownKey(), before);
    }
    // Text is not a picture: the window does not take it.
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    EXPECT_FALSE(drop(&viewer(), &text));
}

TEST_F(WaysInTest, PasteTakesTheClipboardsPictureAsPasted)
{
    launch();
    const Bitmap picture = randomBitmap(53, 31, 8, true);
    struct Case
    {
        const char *what;
        // Each case builds new data when it runs, because the clipboard takes ownership of what it
        // is given and deletes it when the next data is set. The lambdas refer to the picture
        // above, which outlives them.
        std::function<QMimeData *()> make;
    };
    const Case cases[] = {
        { "toolkit image",
          [&] {
              auto *data = new QMimeData;
              data->setImageData(picture.image());
              return data;
          } },
        { "PNG data",
          [&] {
              QByteArray png;
              QBuffer buffer(&png);
              buffer.open(QIODevice::WriteOnly);
              picture.image().save(&buffer, "PNG");
              auto *data = new QMimeData;
              data->setData(QStringLiteral("image/png"), png);
              return data;
          } },
    };
    for (const Case &c : cases) {
        controller().applicationWillFinishLaunching();
        QGuiApplication::clipboard()->setMimeData(c.make());
        ui.window->ui.actionPaste->trigger();
        ASSERT_TRUE(controller().model.image) << c.what;
        EXPECT_EQ(controller().model.saveFilename, QStringLiteral("Pasted")) << c.what;
        const Bitmap got = getCGImageRef(*controller().model.image);
        // QImage's == is false for two images of different formats even when their pixels agree.
        // Both sides are brought to one format first, as the two routes need not end in the same
        // one.
        EXPECT_EQ(got.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied),
                  picture.image().convertToFormat(QImage::Format_RGBA8888_Premultiplied))
            << c.what;
        EXPECT_TRUE(takeAlerts().isEmpty()) << c.what;
    }
    // Nothing to take: the photo stays and the user is told.
    auto *text = new QMimeData;
    text->setText(QStringLiteral("no picture"));
    QGuiApplication::clipboard()->setMimeData(text);
    // The picture pasted in the last case is held here, and it must still be the model's after
    // this refusal and after the broken data below.
    const ImageRef before = controller().model.image;
    ui.window->ui.actionPaste->trigger();
    EXPECT_EQ(controller().model.image, before);
    const auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("There is no picture to take."));

    // Picture data that cannot be read (cut short, or far too large) says what the reader found.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.image().save(&buffer, "PNG");
    // Two kinds of cut: half the file, which ends somewhere after the header, and the first 33
    // bytes, which in a PNG are the 8-byte signature and the 25-byte header chunk, so the size is
    // stated but no pixels follow.
    for (const QByteArray &bytes : { png.left(png.size() / 2), png.left(33) }) {
        // The reader is asked directly for its reason, so the alert is held to the reader's words
        // and not to a copy of them here. An empty reason would be contained in any text, hence
        // the assertion.
        const QString reason = PictureIO::readData(bytes).reason();
        ASSERT_FALSE(reason.isEmpty());
        auto *broken = new QMimeData;
        broken->setData(QStringLiteral("image/png"), bytes);
        QGuiApplication::clipboard()->setMimeData(broken);
        ui.window->ui.actionPaste->trigger();
        EXPECT_EQ(controller().model.image, before);
        const auto told = takeAlerts();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0].text, QStringLiteral("There is no picture to take."));
        EXPECT_TRUE(told[0].informative.contains(reason)) << told[0].informative.toStdString();
    }
}

TEST_F(WaysInTest, OpenRecentKeepsTheLastTenAndDropsMissingFiles)
{
    launch();
    // An empty list still has one entry, the placeholder, so the menu is not blank.
    EXPECT_EQ(recentMenuTexts(), QStringList { QStringLiteral("No recent photos") });
    QStringList photos;
    // Twelve photos are two more than the list holds, so the oldest have to fall out. The widths
    // run from 11 to 22, which makes each picture a different one.
    for (int i = 0; i < 12; ++i)
        photos << writePhoto(QStringLiteral("photo%1.png").arg(i), 11 + i, 7);
    for (const QString &photo : photos)
        controller().openFile(photo);
    controller().openFile(photos[5]); // again: it moves to the top, once
    // Text imaging's temporary pictures are no photos the user opened.
    controller().imagePathChanged(photos[0]);

    // Newest first: photo5, opened last, then 11, 10, 9, 8, 7, 6, 4, 3 and 2, which makes ten. 5
    // is skipped on the way down as it is already at the top, and 0 and 1 have dropped out. Had
    // imagePathChanged counted as opening, photo0 would lead.
    QStringList expected = { QStringLiteral("photo5.png") };
    for (int i = 11; expected.size() < 10; --i)
        if (i != 5)
            expected << QStringLiteral("photo%1.png").arg(i);
    EXPECT_EQ(recentMenuTexts(), expected);

    // The list is in the settings: it is there after a restart.
    launch();
    EXPECT_EQ(recentMenuTexts(), expected);

    // Picking one opens it.
    ui.window->ui.menuOpenRecent->actions()[3]->trigger();
    // Index 3 is photo9, as the list begins 5, 11, 10, 9. The menu was filled by the
    // recentMenuTexts call above, which has to come before actions() is read after a launch.
    EXPECT_EQ(controller().model.image->filePath(), photos[9]);
    EXPECT_EQ(recentMenuTexts().front(), QStringLiteral("photo9.png"));

    // A file that went away is dropped with a message.
    QFile::remove(photos[11]);
    const ImageRef before = controller().model.image;
    // Called directly with the path, so the file is missing at the moment of opening, whatever the
    // menu does about it. The picture shown stays, the entry goes and one alert names the file.
    controller().openRecent(photos[11]);
    EXPECT_EQ(controller().model.image, before);
    EXPECT_FALSE(recentMenuTexts().contains(QStringLiteral("photo11.png")));
    const auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("\u201Cphoto11.png\u201D is no longer there."));
}

// Pasted (a real Ctrl+V) or dropped data of another program goes through our own reader only: what it
// refuses never opens by Qt's decoders, the photo stays, and the alert gives the reader's reason.
TEST_F(WaysInTest, PastedOrDroppedDataIsReadByOurReaderAlone)
{
    const Bitmap picture = randomBitmap(47, 35, 11, true);
    const QByteArray png = encoded(picture.image(), "PNG");
    const QByteArray jpeg = encoded(picture.image(), "JPEG");
    // Six tenths of the bytes keep the JPEG's header and part of its pixels, enough for a lenient
    // decoder to make a picture of.
    const QByteArray cutJpeg = jpeg.left(jpeg.size() * 6 / 10);
    // Qt's decoders open both, which is how they could slip in.
    ASSERT_FALSE(QImage::fromData(cutJpeg).isNull());
    ASSERT_FALSE(QImage::fromData(gifBytes()).isNull());

    struct Case
    {
        const char *what;
        // A list and not a map, so the order in which the types are offered is part of the case.
        QList<std::pair<QString, QByteArray>> offered;
        QByteArray refusedBytes; // empty: the PNG opens
    };
    // The second row gives a type that does not match its bytes: the refusal must be the one for
    // the GIF data itself. In the last row the GIF stands first, so the reader's refusal of it
    // must not end the search before the PNG is reached.
    const Case cases[] = {
        { "a JPEG cut short", { { "image/jpeg", cutJpeg } }, cutJpeg },
        { "GIF data offered as PNG", { { "image/png", gifBytes() } }, gifBytes() },
        { "GIF data as GIF", { { "image/gif", gifBytes() } }, gifBytes() },
        { "a PNG", { { "image/png", png } }, {} },
        { "GIF and PNG of one picture", { { "image/gif", gifBytes() }, { "image/png", png } }, {} },
    };
    launch();
    enum class Way { ctrlV, editMenu, drop };
    // Each of the five cases goes through each of the three ways, fifteen runs in all, and the
    // trace names the pair that failed.
    for (const auto &[way, wayName] :
         { std::pair { Way::ctrlV, "Ctrl+V" }, std::pair { Way::editMenu, "Edit > Paste" },
           std::pair { Way::drop, "dropped" } }) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", " + wayName);
            controller().applicationWillFinishLaunching();
            const ImageRef before = controller().model.image;
            const qint64 shown = shownKey();
            // This data counts how often it is asked for a ready decoded image. A count of 0 shows
            // that Qt's conversion was not used, even where the end result would look the same.
            auto *data = new ForeignData(c.offered);
            if (way == Way::drop) {
                // The drop is accepted in the refused cases too: the widget takes the data by what
                // is offered, and the reader's verdict comes later as an alert.
                EXPECT_TRUE(drop(&viewer(), data));
                // The count has to be read before the delete. On the other branch the clipboard
                // owns the data and keeps it until the next data is set, so there it can be read
                // after the paste.
                EXPECT_EQ(data->decodedImagesAsked(), 0);
                delete data;
            } else {
                QGuiApplication::clipboard()->setMimeData(data);
                // Shortcuts and menu letters go to the active window and the widget with the
                // focus. Without these two calls the keys could end up nowhere.
                QApplication::setActiveWindow(ui.window.get());
                viewer().setFocus();
                if (way == Way::ctrlV) {
                    QTest::keySequence(&viewer(), QKeySequence::Paste);
                } else {
                    // The menu opened from the menu bar, and its Paste item chosen by its letter.
                    QMenu *edit = ui.window->ui.menuEdit;
                    QTest::keyClick(ui.window->menuBar(), Qt::Key_E, Qt::AltModifier);
                    EXPECT_TRUE(edit->isVisible());
                    QTest::keyClick(edit, Qt::Key_P);
                    // Choosing the item closes the menu. One left open would take the keys of the
                    // next round.
                    EXPECT_FALSE(edit->isVisible());
                }
                EXPECT_EQ(data->decodedImagesAsked(), 0);
            }
            const auto alerts = takeAlerts();
            if (c.refusedBytes.isEmpty()) {
                EXPECT_TRUE(alerts.isEmpty());
                ASSERT_TRUE(controller().model.image != before);
                // Byte for byte equality with the source shows that the PNG was the one read, also
                // in the row where GIF data was offered ahead of it.
                EXPECT_TRUE(sameBytes(getCGImageRef(*controller().model.image), picture));
                EXPECT_NE(shownKey(), shown);
                continue;
            }
            EXPECT_TRUE(controller().model.image == before);
            EXPECT_EQ(shownKey(), shown);
            // The reason comes from the very bytes that were offered, so a message about some
            // other format or a general failure does not pass.
            const QString reason = PictureIO::readData(c.refusedBytes).reason();
            ASSERT_FALSE(reason.isEmpty());
            ASSERT_EQ(alerts.size(), 1);
            EXPECT_EQ(alerts[0].text, QStringLiteral("There is no picture to take."));
            EXPECT_EQ(alerts[0].informative,
                      QStringLiteral("The picture on the clipboard or in the dropped data cannot be read: ")
                          + reason);
        }
    }
}

// A name that is not UTF-8 (Latin-1 "café.png") names its file everywhere in the window: the command
// line, a drop (its URL has %E9), Open Recent; the save name is made from its bytes.
TEST_F(WaysInTest, ANameThatIsNotUtf8OpensByItsBytes)
{
    // In Latin-1 the byte E9 is é and C9 is É. Here C9 is followed by a plain "t" and E9 by a full
    // stop or the end of the name, which is not valid UTF-8, so ordinary decoding into a QString
    // would lose the bytes.
    const QByteArray folder = QFile::encodeName(m_dir.path()) + "/caf\xe9";
    const QByteArray name = folder + "/\xc9t\xe9.png";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    const Bitmap picture = randomBitmap(29, 17, 5, true);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.image().save(&buffer, "PNG"));
    // The file is made with C calls on the raw bytes, because QFile would take its name through a
    // QString. Closing is checked as well, since a full disk may show itself only when the buffer
    // is flushed.
    std::FILE *file = std::fopen(name.constData(), "wb");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(png.constData(), 1, size_t(png.size()), file), size_t(png.size()));
    ASSERT_EQ(std::fclose(file), 0);
    // QTemporaryDir cannot remove what QString cannot name.
    struct Cleanup
    {
        QByteArray name, folder;
        // A destructor, so it also runs when an ASSERT leaves the test early, and it runs before
        // the fixture's folder is torn down. The file goes first because rmdir refuses a folder
        // that is not empty. At the end of a full run the file is already gone and its removal
        // merely fails.
        ~Cleanup()
        {
            std::remove(name.constData());
            ::rmdir(folder.constData());
        }
    } cleanup { name, folder };

    // An ASSERT in here leaves the lambda and not the test, so the remaining ways are still tried.
    // It also takes the alerts, so each call starts from none.
    const auto expectOpened = [&](const char *how) {
        SCOPED_TRACE(how);
        ASSERT_TRUE(controller().model.image);
        // The path is compared as bytes: a name that merely looks right when shown would not find
        // the file again.
        EXPECT_EQ(LocalPath::toNative(controller().model.image->filePath()), name);
        EXPECT_TRUE(sameBytes(getCGImageRef(*controller().model.image), picture));
        EXPECT_EQ(controller().model.saveFilename, QStringLiteral("\u00c9t\u00e9 Reflection"));
        const auto alerts = takeAlerts();
        // The text after << is evaluated only when the check fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(alerts.isEmpty()) << alerts.front().informative.toStdString();
    };
    launch();

    // The command line, as main() gets it, absolute and relative to a working folder of that name.
    const QByteArray here = QFile::encodeName(QDir::currentPath());
    for (const QByteArray &argument : { name, QByteArray("\xc9t\xe9.png") }) {
        ASSERT_EQ(::chdir(folder.constData()), 0);
        // Own copies, because argv holds pointers to writable characters. QByteArray ends its data
        // with a zero byte, as main's arguments do.
        QByteArray program("lustrava"), given(argument);
        char *argv[] = { program.data(), given.data(), nullptr };
        const CommandLine line = parseCommandLine(commandLineArguments(2, argv));
        // The working folder is put back before the file is opened, so a relative argument has to
        // have become a full path while it was parsed. It also keeps the other tests in the folder
        // they expect.
        ASSERT_EQ(::chdir(here.constData()), 0);
        controller().applicationWillFinishLaunching();
        controller().openFiles(line.files);
        expectOpened(argument.startsWith('/') ? "an absolute argument" : "a relative argument");
    }

    // A drop from a file manager, which percent-encodes the bytes.
    controller().applicationWillFinishLaunching();
    auto *data = new QMimeData;
    // The slashes are kept and the other bytes encoded, so the name ends in "/%C9t%E9.png".
    // Building the URL from its encoded form keeps a QString from decoding the bytes on the way.
    data->setUrls({ QUrl::fromEncoded("file://" + name.toPercentEncoding("/")) });
    EXPECT_TRUE(drop(&viewer(), data));
    delete data;
    expectOpened("dropped");

    // Open Recent shows the name readably and opens the very file, also after a restart.
    launch();
    // The shown text is the Latin-1 reading of the name, while the entry must still lead to the
    // bytes. The restart just before shows that the stored settings keep them as well.
    EXPECT_EQ(recentMenuTexts().front(), QStringLiteral("\u00c9t\u00e9.png"));
    ui.window->ui.menuOpenRecent->actions().front()->trigger();
    expectOpened("from Open Recent");

    // Gone: told by its readable name and dropped from the list.
    ASSERT_EQ(std::remove(name.constData()), 0);
    // fromNative gives the string that stands for these bytes, as the list holds it. The alert
    // must show the readable form and not that string.
    controller().openRecent(LocalPath::fromNative(name));
    EXPECT_TRUE(recentMenuTexts().filter(QStringLiteral("\u00c9t\u00e9.png")).isEmpty());
    const auto alerts = takeAlerts();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].text, QStringLiteral("\u201C\u00c9t\u00e9.png\u201D is no longer there."));
}
