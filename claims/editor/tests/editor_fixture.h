// A processed day for the editor's tests: ub92_db.dat and two claim files
// (three pages, one page) that write_editor_fixture.py made with the
// print-image writer of testsupport/ub92, every line of a page holding text,
// and the day's summary and brief error file written by the run's own
// writers with four errors:
//   1  CLM1.TXT  claim at 0, page 1  -> page index 0, box FL12 line 3
//   2  CLM1.TXT  claim at 0, page 2  -> page index 1, box FL14 line 4
//   3  CLM1.TXT  claim at 2 (warning) -> page index 2, box FL20 line 5
//   4  CLM2.TXT  claim at 0          -> page index 0, box FL42 line 6
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "claims/editor/editor_doc.h"
#include "claims/input/ub92_form_database.h"
#include "claims/output/summary_file.h"
#include "claims/shell/brief_error_file.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/main_frame_host.h"
#include "claims/shell/run_log.h"
#include "claims/shell/run_messages.h"
#include "claims/shell/shell_state.h"
#include "platform/fs/fs.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix::testing {

// The main window as a recording fake: the flags, and nothing else.
class RecordingMainFrame final : public MainFrameHost {
public:
    void SetMessageText(std::string_view text) override { messages.emplace_back(text); }
    void SetStatusMessage(std::string_view text) override { status.emplace_back(text); }
    void SetStatusClaim(int, std::string_view) override {}
    NavigationFlags& Navigation() override { return flags; }
    void ChooseToolbar(ToolbarChoice) override {}
    void RunProcess(int reprocess) override { runs.push_back(reprocess); }

    NavigationFlags flags;
    std::vector<std::string> messages;
    std::vector<std::string> status;
    std::vector<int> runs;
};

// The views: how often they were repainted, and with which scroll flag.
class RecordingViews final : public EditorViews {
public:
    explicit RecordingViews(CEditorDoc& doc) : doc_(doc) {}
    void ClearSelectedField() override { ++clears; }
    void RepaintAll() override { scrollFlags.push_back(doc_.scrollToHighlight); }

    int clears = 0;
    std::vector<int> scrollFlags;

private:
    CEditorDoc& doc_;
};

class EditorFixture : public testsupport::claims::ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        Shell().runType = kRunUb92;
        SetMainFrameHost(&frame_);
        ASSERT_TRUE(TheProcessLog().Open("w"));
        // The claim files come from the print-image writer at build time
        // (write_editor_fixture.py).
        const char* binary = std::getenv("CORVIX_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        const std::string from = std::string(binary) + "/claims/editor/fixture/";
        std::string bytes;
        for (const char* name : {"ub92_db.dat", "CLM1.TXT", "CLM2.TXT"}) {
            ASSERT_TRUE(platform::fs::ReadFile(from + name, bytes)) << from << name;
            Put(std::string(name) == "ub92_db.dat" ? name : std::string("claims/") + name, bytes);
        }
        ReadLayout();
        clm1_ = Read("claims/CLM1.TXT");
        clm2_ = Read("claims/CLM2.TXT");
        // A derived fixture may put its own texts into the claim files
        // before the day is written over them.
        ChangeClaimFiles(clm1_, clm2_);
        Put("claims/CLM1.TXT", clm1_);
        Put("claims/CLM2.TXT", clm2_);
        WriteDay();
    }
    void TearDown() override {
        SetMainFrameHost(nullptr);
        TheProcessLog().Close();
        ShellFixture::TearDown();
    }

    // The form as the editor loads it, and the fields the pages fill.
    void ReadLayout() {
        ASSERT_TRUE(LoadUb92FormDatabase(dir_, form_));
        linesPerPage_ = form_.linesPerPage;
        for (const FormFieldSpec& f : form_.fields) {
            if (f.line <= 0) continue;
            auto first = firstOnLine_.find(f.line);
            if (first == firstOnLine_.end() || f.column < first->second.column)
                firstOnLine_[f.line] = f;
            auto last = lastOnLine_.find(f.line);
            if (last == lastOnLine_.end() || f.column > last->second.column)
                lastOnLine_[f.line] = f;
        }
        // A line whose last field takes 14 characters, behind another field.
        for (const auto& [line, f] : lastOnLine_) {
            if (f.length >= 14 && firstOnLine_[line].column < f.column) {
                editField_ = f;
                break;
            }
        }
        ASSERT_GT(editField_.line, 0);
    }

    virtual void ChangeClaimFiles(std::string& /*clm1*/, std::string& /*clm2*/) {}

    // The byte offset of every page of a claim file.
    std::vector<int32_t> PageOffsets(const std::string& bytes) const {
        std::vector<int32_t> offsets;
        int line = 0;
        for (size_t at = 0; at < bytes.size(); ++line) {
            if (line % linesPerPage_ == 0) offsets.push_back(static_cast<int32_t>(at));
            size_t lf = bytes.find('\n', at);
            at = lf == std::string::npos ? bytes.size() : lf + 1;
        }
        return offsets;
    }

    static EditClaimFields Fields(const std::string& account, uint32_t claimNumber) {
        EditClaimFields f;
        f.patientAccount = account;
        f.patientWholeName = "DOE, JANE";
        f.statementFrom = "06/01/04";
        f.statementTo = "06/03/04";
        f.claimNumber = claimNumber;
        return f;
    }

    // One input file of the run: its errors, its summary block and its block
    // of the day's brief error file.
    void WriteInput(const char* name, const std::string& bytes, bool first,
                    const std::vector<std::pair<std::string, EditClaimFields>>& errors,
                    const char* extension = ".TXT") {
        SetCurrentInputFile(name, extension);
        int number = 1;
        KeptBriefErrorFile brief;
        for (const auto& [label, fields] : errors) {
            const int kind = fields.patientAccount == "WARN" ? 2 : 1;
            ReportEditMessage(brief, number++, kind, "Message of " + label, label, fields, "");
        }
        CloseKeptBriefErrorFile(brief);
        CSummaryFile summary;
        ASSERT_TRUE(summary.Open(first ? "w" : "a"));
        summary.WriteHeader("UB92", Shell().claimsDir, name, extension);
        summary.WriteEditorErrorsHeader("");
        summary.CopyEditReports();
        summary.Close();
        summaryName_ = summary.FileName();
        AppendDailyBriefFile(brief, name, extension, PageOffsets(bytes));
    }

    void WriteDay() {
        using Errors = std::vector<std::pair<std::string, EditClaimFields>>;
        const Errors clm1 = withErrors_ ? Errors{{"FL12 Line 3 pg 1", Fields("ACCT1", 0)},
                                                 {"FL14 Line 4 pg 2", Fields("ACCT1", 0)},
                                                 {"FL20 Line 5 pg 1", Fields("WARN", 2)}}
                                        : Errors{};
        const Errors clm2 =
            withErrors_ ? Errors{{"FL42 Line 6 pg 1", Fields("ACCT4", 0)}} : Errors{};
        if (caseOnlyNames_) {
            // CLM.A and clm.a: names that differ only in case, two files.
            Put("claims/CLM.A", clm1_);
            Put("claims/clm.a", clm2_);
            WriteInput("CLM", clm1_, true, {}, ".A");
            WriteInput("clm", clm2_, false, {}, ".a");
        } else if (sameBaseName_) {
            // CLM.A and CLM.B: one base name, two extensions.
            Put("claims/CLM.A", clm1_);
            Put("claims/CLM.B", clm2_);
            WriteInput("CLM", clm1_, true, {}, ".A");
            WriteInput("CLM", clm2_, false, {}, ".B");
        } else if (clm2First_) {
            WriteInput("CLM2", clm2_, true, clm2);
            WriteInput("CLM1", clm1_, false, clm1);
        } else {
            WriteInput("CLM1", clm1_, true, clm1);
            WriteInput("CLM2", clm2_, false, clm2);
        }
    }

    std::string SummaryPath() const { return Path("claims/cvx/" + summaryName_); }

    // Opens the day's summary in a new document.
    void Open() {
        doc_ = std::make_unique<CEditorDoc>();
        views_ = std::make_unique<RecordingViews>(*doc_);
        doc_->SetViews(views_.get());
        doc_->SetRetryWait([this] { ++waits_; });
        ASSERT_TRUE(doc_->OnOpenDocument(SummaryPath()));
    }

    // The page lines as the claim holds them, one string per line.
    std::vector<std::string> PageLines() const {
        std::vector<std::string> lines;
        for (int32_t r = 0; r < doc_->Claim()->linesPerPage; ++r)
            lines.push_back(doc_->Claim()->PageLineText(r));
        return lines;
    }
    // The text of line l (1-based) of page p of a claim file, without its
    // line end.
    std::string FileLine(const std::string& bytes, int page, int line) const {
        size_t at = 0;
        for (int n = 0; n < page * linesPerPage_ + line - 1; ++n)
            at = bytes.find('\n', at) + 1;
        size_t end = bytes.find("\r\n", at);
        return bytes.substr(at, end - at);
    }

    // Variants of the day, set by a derived fixture's constructor.
    bool withErrors_ = true;
    bool clm2First_ = false;
    bool sameBaseName_ = false;
    bool caseOnlyNames_ = false;

    RecordingMainFrame frame_;
    Ub92FormDatabase form_;
    int32_t linesPerPage_ = 0;
    std::map<int32_t, FormFieldSpec> firstOnLine_;
    std::map<int32_t, FormFieldSpec> lastOnLine_;
    FormFieldSpec editField_;
    std::string clm1_, clm2_;
    std::string summaryName_;
    std::unique_ptr<CEditorDoc> doc_;
    std::unique_ptr<RecordingViews> views_;
    int waits_ = 0;
};

} // namespace corvix::testing
