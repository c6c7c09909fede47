#pragma once

class QTextEdit;

namespace lustrava {

// Puts the text view of text imaging, with its format bar above it, where the interface file placed a
// plain text view, and gives that view's settings to it. The plain view goes; the new one is returned.
QTextEdit *setUpTextEditing(QTextEdit *formView);

} // namespace lustrava
