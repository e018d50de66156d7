// The digits-only edit control of the tax-id field: typed characters other
// than digits and backspace are dropped; keys that type nothing (arrows,
// Delete) and the dialog's Enter, Esc and Tab work as in any field.
#pragma once

#include <QLineEdit>

namespace corvix::app {

class CEditNumericView : public QLineEdit {
public:
    explicit CEditNumericView(QWidget* parent = nullptr) : QLineEdit(parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace corvix::app
