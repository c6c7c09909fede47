#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;

namespace lustrava {

// A row of joined buttons, one of which is the selected segment. A momentary control selects the
// clicked segment only for the action it sends, like a set of push buttons.
class SegmentedControl : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QStringList segments READ segments WRITE setSegments)
    Q_PROPERTY(QStringList segmentToolTips READ segmentToolTips WRITE setSegmentToolTips)
    Q_PROPERTY(bool momentary READ isMomentary WRITE setMomentary)
    Q_PROPERTY(int selectedSegment READ selectedSegment WRITE setSelectedSegment)

public:
    explicit SegmentedControl(QWidget *parent = nullptr);

    QStringList segments() const { return m_labels; }
    void setSegments(const QStringList &labels);
    QStringList segmentToolTips() const { return m_toolTips; }
    void setSegmentToolTips(const QStringList &toolTips);
    bool isMomentary() const { return m_momentary; }
    void setMomentary(bool momentary);

    // The selected segment, or -1 when none is.
    int selectedSegment() const { return m_selected; }
    // Selects without sending the action.
    void setSelectedSegment(int index);
    int segmentCount() const { return int(m_labels.size()); }

signals:
    // A segment was clicked; selectedSegment() is that segment.
    void activated(int index);

private:
    void rebuild();

    QStringList m_labels;
    QStringList m_toolTips;
    bool m_momentary = false;
    int m_selected = -1;
    QButtonGroup *m_group;
};

} // namespace lustrava
