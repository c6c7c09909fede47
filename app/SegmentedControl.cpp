/*
 * Builds a row of tool buttons whose ids in the button group are their segment indexes. Changing
 * the labels, tool tips or momentary mode rebuilds the row and then applies the selection again.
 * Clicks emit activated; setSelectedSegment() does not.
 */
#include "SegmentedControl.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>

namespace lustrava {

SegmentedControl::SegmentedControl(QWidget *parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // Set before the signal, so that directly connected slots can read selectedSegment(); a
        // momentary control forgets it once they return.
        m_selected = id;
        emit activated(id);
        if (m_momentary)
            m_selected = -1;
    });
}

void SegmentedControl::setSegments(const QStringList &labels)
{
    m_labels = labels;
    rebuild();
}

void SegmentedControl::setSegmentToolTips(const QStringList &toolTips)
{
    m_toolTips = toolTips;
    rebuild();
}

void SegmentedControl::setMomentary(bool momentary)
{
    m_momentary = momentary;
    if (momentary)
        m_selected = -1;
    rebuild();
}

void SegmentedControl::setSelectedSegment(int index)
{
    m_selected = index >= 0 && index < segmentCount() && !m_momentary ? index : -1;
    if (QAbstractButton *button = m_group->button(m_selected))
        button->setChecked(true);
    else if (QAbstractButton *checked = m_group->checkedButton()) {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for a
        // moment.
        m_group->setExclusive(false);
        checked->setChecked(false);
        m_group->setExclusive(true);
    }
}

void SegmentedControl::rebuild()
{
    for (QAbstractButton *button : m_group->buttons()) {
        m_group->removeButton(button);
        delete button;
    }
    for (int i = 0; i < segmentCount(); ++i) {
        auto *button = new QToolButton(this);
        button->setText(m_labels[i]);
        if (i < m_toolTips.size())
            button->setToolTip(m_toolTips[i]);
        button->setCheckable(!m_momentary);
        button->setFocusPolicy(Qt::TabFocus);
        button->setMinimumWidth(36);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        m_group->addButton(button, i);
        layout()->addWidget(button);
    }
    m_group->setExclusive(!m_momentary);
    // Runs once the new buttons exist. A selection that no longer fits is dropped: index 2 becomes
    // -1 when only two labels remain.
    setSelectedSegment(m_selected);
}

} // namespace lustrava
