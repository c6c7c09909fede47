#include "TextMeasure.h"

#include <QTextDocument>

#include <cmath>
#include <memory>

namespace lustrava {

void estimateTextSize(const QTextDocument &document, CGSize &size)
{
    if (document.isEmpty())
        return;
    // A copy, so the text view's own layout and margins stay as they are.
    std::unique_ptr<QTextDocument> copy(document.clone());
    if (!copy)
        return;
    copy->setDocumentMargin(0);
    copy->setTextWidth(-1);
    const QSizeF extent = copy->size();
    if (!std::isfinite(extent.width()) || !std::isfinite(extent.height()) || extent.width() < 0
        || extent.height() <= 0)
        return;
    size = { extent.width(), extent.height() };
}

} // namespace lustrava
