// Scripted stand-ins for the file choosers and the nested identification
// dialogs of the setup dialogs' models: each call takes the next planned
// step and is recorded; once the plan runs out a dialog is cancelled.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "claims/dialogs/dialog_runners.h"
#include "claims/dialogs/edit_id_dialog.h"
#include "claims/dialogs/edit_pin_dialog.h"
#include "claims/dialogs/extra_payer_info_dialog.h"
#include "claims/dialogs/import_name_duplicate_dialog.h"
#include "claims/dialogs/insurance_numbers.h"
#include "claims/dialogs/org_person_name_dialog.h"
#include "claims/tables/org_person_name_list.h"

namespace testsupport::claims {

using corvix::CEditIdDialog;
using corvix::CEditPinDialog;
using corvix::CExtraPayerInfoDlg;
using corvix::CImportNameDuplicateErrorDialog;
using corvix::CInsuranceNumberDlg;
using corvix::COrgPersonNameDialog;
using corvix::COrgPersonNameList;
using corvix::CPinInfo;
using corvix::ExtraPayerInfoDialogs;
using corvix::FileChooser;
using corvix::FileChooserSpec;
using corvix::FolderChooser;
using corvix::IdentificationDialogs;
using corvix::ImportNameDuplicateQuestion;
using corvix::OrgPersonNameDialogs;
using corvix::SetupPageDialogs;

class ScriptedFileChooser final : public FileChooser {
public:
    void Plan(std::optional<std::string> path) { planned_.push_back(std::move(path)); }

    std::optional<std::string> ChooseOpen(const FileChooserSpec& spec) override {
        return Take(spec, "open");
    }
    std::optional<std::string> ChooseSave(const FileChooserSpec& spec) override {
        return Take(spec, "save");
    }

    struct Call {
        std::string kind; // "open" or "save"
        FileChooserSpec spec;
    };
    const std::vector<Call>& Calls() const { return calls_; }

private:
    std::optional<std::string> Take(const FileChooserSpec& spec, const char* kind) {
        calls_.push_back({kind, spec});
        if (planned_.empty()) return std::nullopt;
        std::optional<std::string> next = std::move(planned_.front());
        planned_.pop_front();
        return next;
    }

    std::deque<std::optional<std::string>> planned_;
    std::vector<Call> calls_;
};

class ScriptedIdentificationDialogs final : public IdentificationDialogs {
public:
    // A step gets the dialog's model and returns what the dialog returns
    // (true for OK). A step that confirms should go through the model's Ok,
    // as the window does.
    using IdStep = std::function<bool(CEditIdDialog&)>;
    using PinStep = std::function<bool(CEditPinDialog&)>;

    void PlanId(IdStep step) { ids_.push_back(std::move(step)); }
    void PlanPin(PinStep step) { pins_.push_back(std::move(step)); }

    bool RunEditId(CEditIdDialog& dialog) override {
        ++idRuns;
        dialog.Start();
        if (ids_.empty()) return false;
        IdStep step = std::move(ids_.front());
        ids_.pop_front();
        return step(dialog);
    }
    bool RunEditPin(CEditPinDialog& dialog) override {
        ++pinRuns;
        dialog.Start();
        if (pins_.empty()) return false;
        PinStep step = std::move(pins_.front());
        pins_.pop_front();
        return step(dialog);
    }

    // A PIN dialog step that types the id, picks the kind and the payer of
    // `payerKey` (when the drop-down has one) and presses OK.
    static PinStep EnterPin(std::string id, int32_t kind, int32_t payerKey = -1) {
        return [=](CEditPinDialog& d) {
            d.SetIdText(id);
            d.ChooseKind(kind);
            for (size_t i = 0; i < d.PayerItems().size(); ++i)
                if (d.PayerItems()[i].key == payerKey) d.ChoosePayer(static_cast<int>(i));
            return d.Ok();
        };
    }
    // An Identification dialog step that sets the tax id and type, adds the
    // ids through its own PIN dialog steps and presses OK.
    static IdStep EnterId(std::string taxId, int32_t type, std::vector<CPinInfo> add = {}) {
        return [=](CEditIdDialog& d) {
            d.taxId = taxId;
            d.taxIdType = type;
            for (const CPinInfo& p : add)
                d.secondaryIds.push_back(p);
            return d.Ok();
        };
    }

    int idRuns = 0;
    int pinRuns = 0;

private:
    std::deque<IdStep> ids_;
    std::deque<PinStep> pins_;
};

// The Payer Names page's dialog: each run starts the model and takes the
// next planned step; once the plan runs out the dialog is cancelled.
class ScriptedExtraPayerInfoDialogs final : public ExtraPayerInfoDialogs {
public:
    using Step = std::function<bool(CExtraPayerInfoDlg&)>;

    void Plan(Step step) { steps_.push_back(std::move(step)); }

    bool RunExtraPayerInfo(CExtraPayerInfoDlg& dialog) override {
        ++runs;
        dialog.Start();
        seen.push_back({dialog.Lines(), dialog.SelectedLine(), dialog.NameText()});
        if (steps_.empty()) return false;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        return step(dialog);
    }

    // A step that types the name, selects the line of the payer id (the
    // first line when no line shows it) and presses OK.
    static Step Enter(std::string name, std::string payerId) {
        return [=](CExtraPayerInfoDlg& d) {
            d.SetNameText(name);
            for (size_t i = 0; i < d.Lines().size(); ++i) {
                if (d.Lines()[i].size() > 41 &&
                    d.Lines()[i].substr(41, payerId.size()) == payerId) {
                    d.SelectLine(static_cast<int>(i));
                    break;
                }
            }
            return d.Ok();
        };
    }

    // What each run showed when it opened.
    struct Opened {
        std::vector<std::string> lines;
        int selected;
        std::string name;
    };
    std::vector<Opened> seen;
    int runs = 0;

private:
    std::deque<Step> steps_;
};

// The name list editor's "Name" dialog: each run starts the model and takes
// the next planned step; once the plan runs out the dialog is cancelled.
class ScriptedOrgPersonNameDialogs final : public OrgPersonNameDialogs {
public:
    using Step = std::function<bool(COrgPersonNameDialog&)>;

    void Plan(Step step) { steps_.push_back(std::move(step)); }

    bool RunName(COrgPersonNameDialog& dialog) override {
        dialog.Start();
        titles.push_back(dialog.Title());
        if (steps_.empty()) return false;
        Step step = std::move(steps_.front());
        steps_.pop_front();
        return step(dialog);
    }

    // A step that types the name, picks the type and presses OK (enabled
    // only while the name is not empty).
    static Step Enter(std::string name, int32_t type) {
        return [=](COrgPersonNameDialog& d) {
            d.SetNameText(name);
            d.ChooseType(type);
            return d.OkEnabled();
        };
    }

    // The caption of each run.
    std::vector<std::string> titles;

private:
    std::deque<Step> steps_;
};

// The import's "Duplicate Found" question: each question is recorded and
// gets the next planned result; once the plan runs out, Cancel.
class ScriptedImportNameDuplicateQuestion final : public ImportNameDuplicateQuestion {
public:
    void Plan(int result) { planned_.push_back(result); }

    int Ask(CImportNameDuplicateErrorDialog& dialog) override {
        questions.push_back(dialog.question);
        if (planned_.empty()) return CImportNameDuplicateErrorDialog::kCancel;
        int next = planned_.front();
        planned_.pop_front();
        return next;
    }

    std::vector<std::string> questions;

private:
    std::deque<int> planned_;
};

// The folder browser: each call is recorded and gets the next planned path;
// once the plan runs out the browser is cancelled.
class ScriptedFolderChooser final : public FolderChooser {
public:
    void Plan(std::optional<std::string> path) { planned_.push_back(std::move(path)); }

    std::optional<std::string> ChooseFolder(const std::string& title, const std::string& root,
                                            const std::string& initial) override {
        calls.push_back({title, root, initial});
        if (planned_.empty()) return std::nullopt;
        std::optional<std::string> next = std::move(planned_.front());
        planned_.pop_front();
        return next;
    }

    struct Call {
        std::string title;
        std::string root;
        std::string initial;
    };
    std::vector<Call> calls;

private:
    std::deque<std::optional<std::string>> planned_;
};

// The setup pages' modal dialogs. The office-number dialog opens its model
// and takes the next planned step (cancelled once the plan runs out); the
// name list editor runs the planned edit on the list it got (none: the list
// stays as loaded); the HIPAA ID list editor is counted.
class ScriptedSetupPageDialogs final : public SetupPageDialogs {
public:
    using NumberStep = std::function<bool(CInsuranceNumberDlg&)>;
    using ListEdit = std::function<void(COrgPersonNameList&)>;

    void PlanNumber(NumberStep step) { numbers_.push_back(std::move(step)); }
    void PlanListEdit(ListEdit edit) { listEdits_.push_back(std::move(edit)); }

    // A step that picks the type, types the value and presses OK until the
    // model accepts; false (Cancel) when it refuses.
    static NumberStep Enter(int type, std::string value) {
        return [=](CInsuranceNumberDlg& d) {
            d.type = type;
            d.value = value;
            return d.OnOK();
        };
    }

    bool RunInsuranceNumber(CInsuranceNumberDlg& dialog) override {
        dialog.OnInitDialog();
        numberDialogs.push_back({dialog.TypeEntries(), dialog.type, dialog.value});
        if (numbers_.empty()) return false;
        NumberStep step = std::move(numbers_.front());
        numbers_.pop_front();
        return step(dialog);
    }

    void RunNameListEditor(COrgPersonNameList& list, const std::string& title) override {
        nameListTitles.push_back(title);
        nameListRoles.push_back(list.role);
        if (listEdits_.empty()) return;
        ListEdit edit = std::move(listEdits_.front());
        listEdits_.pop_front();
        edit(list);
    }

    void RunTaxIdEditor() override { ++taxIdEditorRuns; }

    // What each office-number dialog showed when it opened.
    struct NumberDialog {
        std::vector<std::string> types;
        int type;
        std::string value;
    };
    std::vector<NumberDialog> numberDialogs;
    std::vector<std::string> nameListTitles;
    std::vector<int> nameListRoles;
    int taxIdEditorRuns = 0;

private:
    std::deque<NumberStep> numbers_;
    std::deque<ListEdit> listEdits_;
};

} // namespace testsupport::claims
