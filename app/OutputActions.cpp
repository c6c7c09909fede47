#include "OutputActions.h"

#include "PictureModel.h"

#include "adapters/audio/Sound.h"
#include "adapters/saveoptions/SaveOptions.h"
#include "adapters/saveoptions/SaveOptionsAccessory.h"
#include "adapters/saveoptions/TypeIdentifiers.h"
#include "adapters/viewer/ImageView.h"
#include "output/BusyCursor.h"
#include "output/Clipboard.h"
#include "output/CompositeMimeData.h"
#include "output/HandOff.h"
#include "output/ImageSource.h"
#include "output/LastSaveChoice.h"
#include "output/OffTheWindow.h"
#include "output/SavePanel.h"
#include "output/SaveResult.h"
#include "output/SuggestedSaveName.h"
#include "output/WindowHiding.h"
#include "platform/ExportSize.h"
#include "platform/LanczosReduce.h"
#include "platform/LocalPath.h"
#include "platform/TiffCodec.h"
#include "render/Compositor.h"
#include "render/ImageConversions.h"
#include "render/JobBudget.h"

#include <QDir>
#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMainWindow>
#include <QPixmap>
#include <QPointer>
#include <QUrl>

namespace lustrava {

OutputActions::OutputActions(PictureModel &model, const ReflectionEnvironment &environment, Calls calls)
    : m_model(model), m_environment(environment), m_calls(std::move(calls))
{ }

// Neither pointer is owned here, and both are null until this runs; openInPreview() and dragOut()
// allow for a missing viewer.
void OutputActions::setOutlets(QMainWindow *resultWindow, ImageView *resultView)
{
    m_window = resultWindow;
    m_viewer = resultView;
}

// Dereferences the model's picture, so callers test it for null first. The type is empty until the
// save panel has given one.
bool OutputActions::fitsJobBudget(const QString &type)
{
    const Status fits = checkJobBudget(jobPictureSize(*m_model.image), m_environment, type);
    if (!fits)
        m_calls.alert(QStringLiteral("The composite is too large."), fits.reason(), AlertStyle::Warning);
    return fits.ok();
}

void OutputActions::save()
{
    if (!m_model.image || !fitsJobBudget())
        return;
    std::optional<ImageSource> source;
    {
        // The whole picture is encoded to learn its properties: that takes a moment for a large one,
        // so it is done off the window's thread once the picture is read.
        const BusyCursor busy;
        const Bitmap picture = m_model.image->bitmapForDrawing();
        if (!picture.isNull())
            source = runOffTheWindow<std::optional<ImageSource>>([&] {
                if (m_longWorkHook)
                    m_longWorkHook();
                const Result<QByteArray> tiff
                    = TiffCodec::encode(picture.toResultLayout().image(), TiffCodec::Compression::None);
                return tiff ? ImageSource::createWithData(*tiff) : std::nullopt;
            });
    }
    if (!source) {
        tellUnreadable();
        return;
    }
    // The panel opens where the last save went, in its format.
    const LastSaveChoice last = m_settings ? lastSaveChoice(*m_settings) : LastSaveChoice();
    const QString type = last.type.isEmpty() ? source->type() : last.type;
    // The size carries over from the last panel of this session.
    const int lastScale = m_saveOptions ? m_saveOptions->scalePercent() : 100;
    m_saveOptions = std::make_shared<SaveOptions>(source->propertiesAtIndex(0), type);
    m_saveOptions->setScalePercent(lastScale);
    if (const JobEstimate planned = estimateJob(jobPictureSize(*m_model.image), m_environment);
        planned.composable)
        m_saveOptions->setFullSize(planned.composite);
    if (m_model.textPageColor)
        m_saveOptions->setFlattenColor(m_model.textPageColor->toQColor());
    SavePanel *panel = savePanel(m_window);
    m_saveOptions->addSaveOptionsAccessoryViewToSavePanel(panel);
    if (const QPointer<SaveOptionsAccessory> accessory = panel->findChild<SaveOptionsAccessory *>())
        panel->setBeforeAccept([accessory] {
            if (accessory)
                accessory->completeTypedName();
        });
    beginSheetForDirectory(
        panel, last.folder, suggestedSaveName(m_model.saveFilename, m_saveOptions->imageUTType()), m_window,
        [this](QFileDialog *ended, int returnCode) { savePanelDidEnd(ended, returnCode); });
}

void OutputActions::savePanelDidEnd(QFileDialog *panel, int returnCode)
{
    if (returnCode != panelOKButton || !m_model.image)
        return;
    const QString chosen = chosenFilename(panel);
    if (chosen.isEmpty() || !m_saveOptions)
        return;
    // The extension names the format: never one format's bytes under another's extension. A panel
    // ended without its confirmation gets its name completed here, unless it names something that is
    // there (which the panel confirmed as it is).
    const QFileInfo typed(chosen);
    const QString path = typed.exists() || typed.isSymLink()
        ? chosen
        : QDir(typed.path()).filePath(m_saveOptions->fileNameToSave(typed.fileName()));
    const QString type = m_saveOptions->typeToSave(path);
    if (!fitsJobBudget(type)) // now with the format, and the settings in force
        return;
    const BusyCursor busy;
    // Built now, with the settings and background colour in force when the user confirmed.
    const Bitmap picture = pictureOrSay();
    if (picture.isNull())
        return;
    m_saveOptions->setImageUTType(type);
    const FixedEnvironment environment = frozenEnvironment(m_environment);
    const QVariantMap properties = m_saveOptions->imageProperties();
    const ExportSize size { double(m_saveOptions->scalePercent()), {} };
    // Made and written off the window's thread, so that the window repaints meanwhile.
    const std::optional<Status> written
        = runOffTheWindow<std::optional<Status>>([&]() -> std::optional<Status> {
              if (m_longWorkHook)
                  m_longWorkHook();
              const std::unique_ptr<PictureRows> full = reflectedRows(picture, environment);
              if (!full)
                  return std::nullopt;
              const std::unique_ptr<PictureRows> composite
                  = reducedRows(*full, exportedSize(QSize(full->width(), full->height()), size));
              return writeComposite(*composite, path, type, properties);
          });
    if (!written) {
        tellNoComposite();
        return;
    }
    if (!*written) {
        m_calls.alert(saveFailureMessage(), saveFailureInformativeText(path, written->reason()),
                      AlertStyle::Warning);
        return;
    }
    if (m_settings)
        rememberSaveChoice(*m_settings, path, type);
}

void OutputActions::saveAndEdit()
{
    m_openInEditor = true;
    save();
}

void OutputActions::closeNoSave()
{
    orderOut(m_window);
}

void OutputActions::openInPreview()
{
    const Bitmap picture = m_viewer ? m_viewer->image() : Bitmap();
    const QVariantMap properties = m_saveOptions ? m_saveOptions->imageProperties() : QVariantMap();
    bool opened = true;
    const FileOpener open = [this, &opened](const QString &written) {
        if (m_fileOpener)
            return opened = m_fileOpener(written);
        // The desktop's answer comes later; without a program for PNG it is a failure.
        return opened = openWithDefaultApplication(written, [this, written] { tellNoViewer(written); });
    };
    if (picture.isNull())
        return;
    // A folder of our own, so that a viewer browsing the file's folder sees only our pictures.
    const Result<QString> folder = handOffFolder();
    if (!folder) {
        m_calls.alert(handOffFailureMessage(), folder.reason(), AlertStyle::Warning);
        return;
    }
    const Result<QString> path = handOff(picture, properties, open, *folder);
    if (!path)
        m_calls.alert(handOffFailureMessage(), path.reason(), AlertStyle::Warning);
    else if (!path->isEmpty() && !opened)
        tellNoViewer(*path);
}

QMimeData *OutputActions::dragData()
{
    if (!m_model.image || !fitsJobBudget())
        return nullptr;
    const BusyCursor busy;
    // A folder per drag inside our own, so that the file can have the save name however many drags
    // there are.
    const Result<QString> ours = handOffFolder();
    const QString folder = ours ? dragFolder(*ours) : QString();
    if (folder.isEmpty()) {
        m_calls.alert(QStringLiteral("The picture could not be dragged."),
                      ours ? QStringLiteral("No folder could be made for the dragged file.") : ours.reason(),
                      AlertStyle::Warning);
        return nullptr;
    }
    const QString name = QString(m_model.saveFilename).replace(QLatin1Char('/'), QLatin1Char('-'));
    const QString path = QDir(folder).filePath((name.isEmpty() ? QStringLiteral("Reflection") : name)
                                               + QStringLiteral(".png"));
    // The file is written with the composite, off the window's thread.
    QString reason;
    const Bitmap composite = compositeOffTheWindowOrSay([&](const Bitmap &made) {
        const Status written = writeComposite(made, path, typePNG, {});
        if (!written)
            reason = written.reason();
        return written;
    });
    if (!composite.isNull()) {
        auto *data = new CompositeMimeData(composite, {});
        data->setUrls({ QUrl::fromLocalFile(path) });
        return data;
    }
    QDir(folder).removeRecursively();
    if (!reason.isEmpty())
        m_calls.alert(QStringLiteral("The picture could not be dragged."), reason, AlertStyle::Warning);
    return nullptr;
}

// The picture under the pointer while dragging, reduced by our own rows: Qt's smooth scaling spreads a
// large picture over Qt's thread pool and waits for threads that may never start.
static QPixmap dragPicture(const QImage &image)
{
    const QSize size = image.size().scaled(128, 128, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const std::unique_ptr<PictureRows> rows = rowsOfImage(image);
    if (!rows)
        return {};
    const std::unique_ptr<PictureRows> reduced = reducedRows(*rows, size);
    return QPixmap::fromImage(renderAllRows(*reduced));
}

void OutputActions::dragOut(QWidget *source)
{
    QMimeData *data = dragData();
    if (!data || !source)
        return delete data;
    auto *drag = new QDrag(source);
    drag->setMimeData(data);
    if (m_viewer && !m_viewer->image().isNull())
        drag->setPixmap(dragPicture(m_viewer->image().image()));
    drag->exec(Qt::CopyAction);
}

void OutputActions::tellUnreadable()
{
    // The photo is read again, at full size, for saving and copying: it may have gone since it was opened.
    const QString path = m_model.image ? m_model.image->filePath() : QString();
    const QString name = LocalPath::shownFileName(path);
    QString informative;
    if (!path.isEmpty() && !LocalPath::facts(path).exists())
        informative
            = QStringLiteral("\u201C%1\u201D is no longer there: it was moved or deleted after it was "
                             "opened. Open it again from where it is now.")
                  .arg(name);
    else if (!path.isEmpty())
        informative = QStringLiteral("\u201C%1\u201D: %2").arg(name, m_model.image->errorString());
    else
        informative = QStringLiteral("The picture holds no pixels that can be read.");
    m_calls.alert(QStringLiteral("The picture could not be read."), informative, AlertStyle::Warning);
}

// The model must hold a picture when this is called, as it is dereferenced without a test.
Bitmap OutputActions::pictureOrSay()
{
    const Bitmap bitmap = getCGImageRef(*m_model.image);
    if (bitmap.isNull())
        tellUnreadable();
    return bitmap;
}

Bitmap OutputActions::compositeOffTheWindowOrSay(const std::function<Status(const Bitmap &)> &alsoThere)
{
    // The picture is read here: it belongs to the window's thread, which may draw from it meanwhile.
    const Bitmap picture = pictureOrSay();
    if (picture.isNull())
        return {};
    const FixedEnvironment environment = frozenEnvironment(m_environment);
    struct Made
    {
        Bitmap composite;
        bool failedThere = false;
    };
    const Made made = runOffTheWindow<Made>([&]() -> Made {
        if (m_longWorkHook)
            m_longWorkHook();
        Bitmap composite = reflectedImage(picture, environment);
        if (composite.isNull())
            return {};
        if (alsoThere && !alsoThere(composite))
            return { {}, true };
        return { composite };
    });
    if (made.composite.isNull() && !made.failedThere)
        tellNoComposite();
    return made.composite;
}

void OutputActions::tellNoComposite()
{
    // The preview may still show an earlier composite: nothing is to look as if it was saved or copied.
    m_calls.alert(compositeFailureMessage(),
                  QStringLiteral("These reflection settings give no picture for this photo (a Height "
                                 "that leaves less than one row of reflection, for instance). Change "
                                 "them and try again."),
                  AlertStyle::Warning);
}

QString OutputActions::compositeFailureMessage()
{
    return QStringLiteral("The picture with its reflection could not be made.");
}

void OutputActions::tellNoViewer(const QString &path)
{
    m_calls.alert(noViewerMessage(), noViewerInformativeText(path), AlertStyle::Warning);
}

void OutputActions::putImageOnClipboard()
{
    m_calls.sliderChanged();
    if (!m_model.image || !fitsJobBudget())
        return;
    {
        const BusyCursor busy;
        // The clipboard's TIFF is made with the composite, off the window's thread; PNG only when a
        // program asks for it.
        QByteArray tiff;
        QString reason;
        const Bitmap composite = compositeOffTheWindowOrSay([&](const Bitmap &made) -> Status {
            Result<QByteArray> encoded = clipboardTIFF(made);
            if (!encoded) {
                reason = encoded.reason();
                return Failure { encoded.reason() };
            }
            tiff = *encoded;
            return {};
        });
        const Status copied = composite.isNull()
            ? Status(Failure { reason })
            : putOnClipboard(composite, tiff, QGuiApplication::clipboard());
        if (!copied) {
            if (!copied.reason().isEmpty())
                m_calls.alert(QStringLiteral("The picture could not be copied."), copied.reason(),
                              AlertStyle::Warning);
            return;
        }
    }
    if (const std::shared_ptr<Sound> sound = m_calls.completionSound())
        sound->play();
}

} // namespace lustrava
