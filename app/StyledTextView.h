#pragma once

#include <QTextEdit>

class QMimeData;

namespace lustrava {

// The text view of text imaging. Its lines are laid out as they will image: one line per line end,
// however long, with a horizontal scroll bar instead of wrapping. Besides text it takes pictures:
// image data (PNG, TIFF, JPEG, BMP) and image files, pasted or dropped, go in at their natural size.
class StyledTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit StyledTextView(QWidget *parent = nullptr);

    // Puts the picture in at the cursor at its natural size (a pixel a point), replacing the selection.
    void insertPicture(const QImage &picture);

signals:
    // A picture that was pasted or dropped could not be read; the reason for the user.
    void pictureRefused(const QString &message, const QString &informative);

protected:
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Pasted styles that the imaged page cannot carry are taken off [start, end), so that the view
    // shows what will be imaged.
    void dropWhatThePageCannotShow(int start, int end);

    int m_pictures = 0;
};

} // namespace lustrava
