#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace lustrava {

class ImageView;
struct PictureModel;

// Photo loading: the open panel, and the entry for every picture that comes from a file.
class PhotoLoader
{
public:
    // Tells the user a file held no picture: the message and the informative text.
    using Alert = std::function<void(const QString &message, const QString &informative)>;

    // fileOpened: told of every file the user opened (the panel, a drop, the command line, a paste).
    PhotoLoader(PictureModel &model, std::function<void()> loadImage, Alert alert,
                std::function<void(const QString &path)> fileOpened);

    void setOutlets(QWidget *resultWindow, ImageView *resultView);

    // The open panel, starting where OpenPanel::startFolder says for these photos.
    void browse(const QStringList &recentPhotos);
    // Makes the file the current picture when it holds one; says why not otherwise.
    bool imagePathChanged(const QString &path);
    // The same for a file the user chose, which then counts as opened.
    bool openFile(const QString &path);
    // The picture the data carries: a local file's, else encoded or toolkit image data, which gets the
    // save name given. False, saying why, when it carries none.
    bool openMimeData(const QMimeData *data, const QString &dataSaveName);
    // Whether the data may carry a picture (offered files or image data).
    static bool mayCarryPicture(const QMimeData *data);

private:
    PictureModel &m_model;
    std::function<void()> m_loadImage;
    Alert m_alert;
    std::function<void(const QString &path)> m_fileOpened;
    QWidget *m_window = nullptr;
    ImageView *m_viewer = nullptr;
};

} // namespace lustrava
