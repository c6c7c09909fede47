#include "TextEditing.h"

#include "FormatBar.h"
#include "StyledTextView.h"

#include <QLayout>
#include <QSplitter>
#include <QVBoxLayout>

namespace lustrava {

QTextEdit *setUpTextEditing(QTextEdit *formView)
{
    if (!formView)
        return nullptr;
    QWidget *parent = formView->parentWidget();
    QWidget *before = formView->previousInFocusChain();
    QWidget *after = formView->nextInFocusChain();
    while (after && after != formView && formView->isAncestorOf(after))
        after = after->nextInFocusChain();
    auto *editor = new QWidget(parent);
    editor->setObjectName(QStringLiteral("textEditor"));
    auto *view = new StyledTextView(editor);
    view->setObjectName(formView->objectName());
    view->setMinimumSize(formView->minimumSize());
    view->setSizePolicy(formView->sizePolicy());
    view->setPlaceholderText(formView->placeholderText());
    view->setAcceptRichText(formView->acceptRichText());
    view->setToolTip(formView->toolTip());
    auto *layout = new QVBoxLayout(editor);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *bar = new FormatBar(view, editor);
    layout->addWidget(bar);
    layout->addWidget(view, 1);

    // Where the form put its view: in a layout or a splitter.
    bool placed = false;
    if (parent && parent->layout()) {
        // The layout hands back the item that held the form's view: ours to delete.
        QLayoutItem *old = parent->layout()->replaceWidget(formView, editor);
        placed = old != nullptr;
        delete old;
    }
    if (!placed)
        if (auto *splitter = qobject_cast<QSplitter *>(parent))
            placed = splitter->replaceWidget(splitter->indexOf(formView), editor) != nullptr;
    if (!placed)
        editor->setGeometry(formView->geometry());
    // The tab order keeps the place of the form's view, the bar's controls first, as they stand above
    // it, from left to right.
    delete formView;
    QList<QWidget *> order;
    if (before && before != formView)
        order.append(before);
    for (int i = 0; i < bar->layout()->count(); ++i)
        if (QWidget *control = bar->layout()->itemAt(i)->widget();
            control && control->focusPolicy() & Qt::TabFocus)
            order.append(control);
    order.append(view);
    if (after && after != formView)
        order.append(after);
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return view;
}

} // namespace lustrava
