/*
 * Sorts key presses before QLineEdit sees them: listed keys and keys without text pass, typed
 * characters only if CEditNumeric passes them.
 */
#include "edit_numeric_view.h"

#include <QKeyEvent>

#include "claims/dialogs/edit_numeric.h"

namespace corvix::app {

void CEditNumericView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Delete:
        QLineEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.isEmpty()) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    char16_t c = text.at(0).unicode();
    // The range test comes before the cast: U+0130 cut to a char would be 0x30, the digit 0.
    if (text.size() == 1 && c < 0x80 && CEditNumeric::PassesTypedCharacter(static_cast<char>(c))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept(); // dropped
}

} // namespace corvix::app
