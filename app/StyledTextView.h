#pragma once

#include <QTextEdit>

class QMimeData;

namespace lustrava {

// The text view of text imaging. Its lines are laid out as they will image: one line per line end,
// however long, with a horizontal scroll bar instead of wrapping. Besides text it takes pictures:
// image data (PNG, TIFF, JPEG, BMP) and image files, pasted or dropped, go in at their natural size.
// Tab and Shift+Tab move the focus on, as in every other control; Ctrl+Tab types a tab.
class StyledTextView : public QTextEdit
{
    Q_OBJECT

public:
    explicit StyledTextView(QWidget *parent = nullptr);

    // Puts the picture in at the cursor at its natural size (a pixel a point), replacing the selection.
    void insertPicture(const QImage &picture);

    // While on, a click that selects nothing, or a Tab onto the view, selects all of its text, so that
    // what is typed next replaces it: for a sample text that stands until the user's own comes.
    void setSelectsAllOnEntry(bool on) { m_selectsAllOnEntry = on; }
    bool selectsAllOnEntry() const { return m_selectsAllOnEntry; }

signals:
    // A picture that was pasted or dropped could not be read; the reason for the user.
    void pictureRefused(const QString &message, const QString &informative);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    // Pasted styles that the imaged page cannot carry are taken off [start, end), so that the view
    // shows what will be imaged.
    void dropWhatThePageCannotShow(int start, int end);

    // Selects the whole text, the view left scrolled to its start.
    void selectAllFromTheStart();

    int m_pictures = 0;
    bool m_selectsAllOnEntry = false;
};

} // namespace lustrava
