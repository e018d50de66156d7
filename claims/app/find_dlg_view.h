// The claim editor's Find dialog, "Find...": the text to look for, the
// choice between the summary and the claims with the field to look in, and
// the Find First, Find Next and Cancel buttons, as a thin modeless Qt view
// over CFindDlg. It marks matches in the editor's summary pane and shows
// them in its claim view.
#pragma once

#include <QDialog>

#include "claims/editor/find_dlg.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace corvix::app {

class EditorPanes;

class CFindDlgView final : public QDialog, public FindPanes {
public:
    // Hidden until Find shows it; the model's OnInitDialog runs here.
    CFindDlgView(EditorPanes& panes, QWidget* parent = nullptr);

    // The Find command: shows the dialog over the editor, or raises it.
    void ShowModeless();

    CFindDlg& Model() { return model_; }
    QLineEdit* TextEdit() const { return text_; }
    QComboBox* FieldCombo() const { return field_; }
    QRadioButton* SummaryRadio() const { return summary_; }
    QRadioButton* ClaimsRadio() const { return claims_; }
    QPushButton* FindFirstButton() const { return findFirst_; }
    QPushButton* FindNextButton() const { return findNext_; }
    QPushButton* CancelButton() const { return cancel_; }

    // Cancel, Escape and closing the window.
    void reject() override;

    // ---- FindPanes ---------------------------------------------------------------
    void SetSearchMark(int32_t column, int32_t line, int32_t length) override;
    void RepaintSummary() override;
    void RepaintClaim() override;

private:
    // The dialog's values go to the model before a search.
    void ReadValues();

    EditorPanes& panes_;
    CFindDlg model_;
    QLineEdit* text_ = nullptr;
    QComboBox* field_ = nullptr;
    QRadioButton* summary_ = nullptr;
    QRadioButton* claims_ = nullptr;
    QPushButton* findFirst_ = nullptr;
    QPushButton* findNext_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

} // namespace corvix::app
