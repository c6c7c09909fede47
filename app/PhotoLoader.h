#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

    PhotoLoader(PictureModel &model, std::function<void()> loadImage, Alert alert);

    void setOutlets(QWidget *resultWindow, ImageView *resultView);

    void browse();
    // Makes the file the current picture when it holds one; says why not otherwise.
    void imagePathChanged(const QString &path);

    // The extensions the open panel offers, matched in any letter case.
    static const QStringList &photoExtensions();

private:
    PictureModel &m_model;
    std::function<void()> m_loadImage;
    Alert m_alert;
    QWidget *m_window = nullptr;
    ImageView *m_viewer = nullptr;
};

} // namespace lustrava
