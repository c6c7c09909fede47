#pragma once

#include "LaunchFixture.h"

#include "adapters/dialogs/ColorPanel.h"
#include "app/FormatBar.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"

#include <QClipboard>
#include <QColorDialog>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <functional>

namespace lustrava::testing {

// The window as the user meets it, driven through its text view; every file imaging writes goes into a
// temporary folder of the test's own.
class TextRoad : public LaunchFixture
{
protected:
    void SetUp() override
    {
        m_savedTemp = qgetenv("TMPDIR");
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("temp")));
        m_temp = m_dir.filePath(QStringLiteral("temp"));
        qputenv("TMPDIR", QFile::encodeName(m_temp));
        launch();
        ui.window->activateWindow();
        view().setFocus();
        QApplication::processEvents();
    }

    void TearDown() override
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<QColorDialog *>(window))
                window->hide();
        close();
        qputenv("TMPDIR", m_savedTemp);
    }

    QTextEdit &view() { return *controller().textView; }
    FormatBar &bar() { return *ui.window->findChild<FormatBar *>(); }

    QStringList written(const QString &extension) const
    {
        return QDir(m_temp).entryList({ QStringLiteral("*.") + extension }, QDir::Files);
    }

    void selectAllAndDelete()
    {
        QTest::keySequence(&view(), QKeySequence::SelectAll);
        QTest::keyClick(&view(), Qt::Key_Delete);
    }

    void type(const QString &text) { QTest::keyClicks(&view(), text); }

    void paste(QMimeData *data)
    {
        QGuiApplication::clipboard()->setMimeData(data);
        QTest::keySequence(&view(), QKeySequence::Paste);
    }

    void pasteText(const QString &text)
    {
        auto *data = new QMimeData;
        data->setText(text);
        paste(data);
    }

    // Picks the colour in the shared colour panel, as the user does once it is open.
    static void pickInPanel(const QColor &color)
    {
        // The panel reports a change only; a colour of its own first makes sure there is one.
        ColorPanel::shared().setColor(Color::fromQColor(color == Qt::gray ? Qt::darkGray : Qt::gray));
        ColorPanel::shared().setColor(Color::fromQColor(color));
    }

    // The viewer's background colour, chosen with "Background…" while the text view is not focused.
    void chooseViewerColor(const QColor &color)
    {
        viewer().setFocus();
        controller().backgroundColor();
        pickInPanel(color);
        view().setFocus();
        QApplication::processEvents();
    }

    void imageText()
    {
        const ImageRef before = controller().model.image;
        controller().imageText();
        m_newPicture = controller().model.image && controller().model.image != before;
    }

    // The imaged text, as the current picture holds it.
    Bitmap picture() { return getCGImageRef(*controller().model.image); }
    // The full-size composite of the current picture, as saving makes it.
    Bitmap composite() { return reflectedImage(picture(), controller().environment()); }

    QString m_temp;
    QByteArray m_savedTemp;
    bool m_newPicture = false;
};

// Pixels of the rows [top, bottom) that meet the test, the bitmap read as premultiplied RGBA.
inline int countPixels(const Bitmap &bitmap, int top, int bottom,
                       const std::function<bool(const uchar *rgba)> &test)
{
    int count = 0;
    for (int y = std::max(0, top); y < std::min(bottom, bitmap.height()); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (test(bitmap.row(y) + x * 4))
                ++count;
    return count;
}

// Solid ink: fully opaque in exactly that colour.
inline std::function<bool(const uchar *)> solid(const QColor &color)
{
    return [r = color.red(), g = color.green(), b = color.blue()](const uchar *p) {
        return p[3] == 255 && p[0] == r && p[1] == g && p[2] == b;
    };
}

inline bool transparent(const uchar *p)
{
    return p[3] == 0;
}

// The rows that hold ink, as bands separated by rows without any.
inline QList<std::pair<int, int>> inkBands(const Bitmap &bitmap)
{
    QList<std::pair<int, int>> bands;
    bool inBand = false;
    for (int y = 0; y < bitmap.height(); ++y) {
        bool ink = false;
        for (int x = 0; x < bitmap.width() && !ink; ++x)
            ink = bitmap.row(y)[x * 4 + 3] != 0;
        if (ink && !inBand)
            bands.append({ y, y + 1 });
        if (ink)
            bands.back().second = y + 1;
        inBand = ink;
    }
    return bands;
}

// The columns of the first and past the last inked pixel within the rows.
inline std::pair<int, int> inkColumns(const Bitmap &bitmap, std::pair<int, int> rows)
{
    int first = bitmap.width(), last = -1;
    for (int y = rows.first; y < rows.second; ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            if (bitmap.row(y)[x * 4 + 3] != 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return { first, last + 1 };
}

} // namespace lustrava::testing
