// The file choosers and nested identification dialogs of the setup dialogs'
// models, as Qt windows over a parent.
#pragma once

#include <QStringList>

#include <string_view>

#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/import_name_duplicate_dialog.h"

class QWidget;

namespace corvix::app {

class QtFileChooser final : public FileChooser {
public:
    explicit QtFileChooser(QWidget* parent) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    std::optional<std::string> ChooseOpen(const FileChooserSpec& spec) override;
    std::optional<std::string> ChooseSave(const FileChooserSpec& spec) override;

private:
    QWidget* parent_;
};

// A directory-only file dialog (the toolkit's own, not the desktop's).
class QtFolderChooser final : public FolderChooser {
public:
    explicit QtFolderChooser(QWidget* parent) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& root,
                                            const std::string& initial) override;

private:
    QWidget* parent_;
};

// The setup pages' modal dialogs as windows over the parent.
class QtSetupPageDialogs final : public SetupPageDialogs {
public:
    explicit QtSetupPageDialogs(QWidget* parent) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    bool RunInsuranceNumber(CInsuranceNumberDlg& dialog) override;
    void RunNameListEditor(COrgPersonNameList& list, const std::string& title) override;
    void RunTaxIdEditor() override;

private:
    QWidget* parent_;
};

// Runs each dialog as a modal window over the parent's window.
class QtIdentificationDialogs final : public IdentificationDialogs {
public:
    explicit QtIdentificationDialogs(QWidget* parent) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    bool RunEditId(CEditIdDialog& dialog) override;
    bool RunEditPin(CEditPinDialog& dialog) override;

private:
    QWidget* parent_;
};

// Runs the Payer Names page's dialog as a modal window over the parent.
class QtExtraPayerInfoDialogs final : public ExtraPayerInfoDialogs {
public:
    explicit QtExtraPayerInfoDialogs(QWidget* parent) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    bool RunExtraPayerInfo(CExtraPayerInfoDlg& dialog) override;

private:
    QWidget* parent_;
};

// Runs the name list editor's "Name" dialog as a modal window.
class QtOrgPersonNameDialogs final : public OrgPersonNameDialogs {
public:
    explicit QtOrgPersonNameDialogs(QWidget* parent) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    bool RunName(COrgPersonNameDialog& dialog) override;

private:
    QWidget* parent_;
};

// Asks the import's "Duplicate Found" question in a modal window.
class QtImportNameDuplicateQuestion final : public ImportNameDuplicateQuestion {
public:
    explicit QtImportNameDuplicateQuestion(QWidget* parent) : parent_(parent) {}
    void SetParent(QWidget* parent) { parent_ = parent; }
    int Ask(CImportNameDuplicateErrorDialog& dialog) override;

private:
    QWidget* parent_;
};

// The stored filter text ("label|patterns|...||") as Qt's name filters.
QStringList QtNameFilters(std::string_view filter);

} // namespace corvix::app
