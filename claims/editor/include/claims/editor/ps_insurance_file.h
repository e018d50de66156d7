// The transfer file of the patient-statement run, ledrio.ldr: fixed-width
// statement records the host reads byte by byte. CPSInsuranceFile owns the
// file and the counts of the current practice group; CPSMedicFile writes the
// records: a group header (A1, A2, A3) per practice, the statement headers
// (H1 to H4, H6 when the practice address is not the check address), one DT
// per service line, and the group trailer ZZ. Every record is 140
// characters (H2 122) and a CR LF.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/fs/textfile.h"

namespace corvix {

class CPatientStatement;
class CPSOptions;
struct PsStatementList;

class CPSInsuranceFile {
public:
    // Backups of an unsent transfer file are numbered .1 up to this.
    static constexpr int kMaxBackups = 998;

    virtual ~CPSInsuranceFile() = default;

    void SetDirectory(std::string directory) { directory_ = std::move(directory); }
    void SetFileName(std::string name) { fileName_ = std::move(name); }
    const std::string& Directory() const { return directory_; }
    const std::string& FileName() const { return fileName_; }
    // The directory joined with the file name.
    std::string FilePath() const;

    // Starts the run's transfer file empty, after moving an unsent one to a
    // numbered backup. False when the file could not be created, and when
    // every backup name is taken: the unsent file is then left untouched.
    bool Create();
    // Moves an existing transfer file to the first free name ending in .1 to
    // .998; false when all are taken (the file stays as it is).
    bool BackupExisting();
    bool OpenForAppend();
    // Closes the file; deletes it when no statement has been written since
    // Create.
    void Close();
    // Whether the transfer file could not be written whole in this run: its
    // creation, an open, a record or a close failed (each noted among the
    // run's report write failures). Create clears it.
    bool WriteFailed() const { return writeFailed_; }
    // Puts the transfer file back as it was before Create: the file of this
    // run is deleted and the unsent one Create moved to its backup name, if
    // any, takes the transfer file's name again. False when the backup could
    // not be moved back (it then stays under its backup name).
    bool RestorePrevious();
    void StartGroup();

    // `number` as exactly `width` digits: zero-padded, or its last digits.
    static std::string FormatZeroPadded(uint64_t number, int width);

    bool IsOpen() const { return open_; }
    bool HasData() const { return hasData_; }
    uint32_t StatementCount() const { return statementCount_; }
    int64_t AmountDueTotal() const { return amountDueTotal_; }
    uint32_t PatientCount() const { return patientCount_; }
    // Statements held back in the run because an amount was wider than its
    // field (a statement of several pages counts once).
    uint32_t HeldBackCount() const { return heldBackCount_; }

protected:
    // Writes one record and its line end.
    void WriteRecord(std::string_view record);

    std::string directory_;
    std::string fileName_;
    platform::fs::TextFile file_;
    bool open_ = false;
    bool hasData_ = false;
    bool groupStart_ = false;
    uint32_t statementCount_ = 0;
    // In cents. Wider than the trailer's ten digits, so a large group's
    // total cannot wrap round to a wrong sign.
    int64_t amountDueTotal_ = 0;
    uint32_t patientCount_ = 0;
    std::string lastPatientName_;
    uint32_t heldBackCount_ = 0;
    uint32_t heldBackInGroup_ = 0;
    bool writeFailed_ = false;
    // Where Create moved an unsent transfer file; empty when there was none.
    std::string backupPath_;
    // The pages following a held-back page belong to its statement.
    bool holdingPages_ = false;
};

class CPSMedicFile : public CPSInsuranceFile {
public:
    // Writes one statement, or holds it back (logged, counted, nothing
    // written, not in the group's counts) when an amount is wider than its
    // field; the further pages of a held-back statement are held back with
    // it. False when held back.
    bool WriteStatement(const CPatientStatement& statement, const CPSOptions& options);
    // Logs the statement's account and wide amount `field` and counts the
    // statement as held back; writes nothing.
    void HoldBack(const CPatientStatement& statement, int field);
    void WriteGroupTrailer();
    void WriteGroupHeader(const CPatientStatement& statement, const CPSOptions& options);

    void WriteA1(const CPatientStatement& statement, const CPSOptions& options);
    void WriteA2(const CPatientStatement& statement);
    void WriteA3(const CPatientStatement& statement);
    void WriteH1(const CPatientStatement& statement);
    void WriteH2(const CPatientStatement& statement, const CPSOptions& options);
    void WriteH3(const CPatientStatement& statement);
    void WriteH4(const CPatientStatement& statement);
    void WriteH6(const CPatientStatement& statement);
    void WriteDT(const CPatientStatement& statement, int serviceLine);
    void WriteContinuationDT();
};

// Writes the same records; the run does not use it.
class CPSPerSeFile : public CPSInsuranceFile {};

// What a caller of WriteStatementGroups sees while the groups are written:
// the statement run shows each statement and lists it in its summary.
class StatementGroupObserver {
public:
    virtual ~StatementGroupObserver() = default;
    // A practice group begins at sorted position `position`; the previous
    // group's trailer is written.
    virtual void GroupStarting(size_t position) { (void)position; }
    // The statement at `position` is about to be read.
    virtual void StatementStarting(size_t position) { (void)position; }
    // The statement at `position` has been read and written, or held back
    // (`written` false).
    virtual void StatementDone(size_t position, const CPatientStatement& statement, bool written) {
        (void)position;
        (void)statement;
        (void)written;
    }
};

// Reads the listed statements in their sorted order and writes them into the
// open file, one group (header, statements, trailer) per practice; an empty
// list gives one trailer with zero counts.
void WriteStatementGroups(CPSMedicFile& file, CPatientStatement& statement,
                          const PsStatementList& list, const CPSOptions& options,
                          StatementGroupObserver* observer = nullptr);

// The first amount of the statement that the records cannot carry whole
// (more digits than its field: 8 in H2, 7 in a written service line), as
// its field index; 0 when every amount fits.
int WideAmountField(const CPatientStatement& statement);

// The one-character label-set code of H2: which aging labels the statement
// prints, from the options' override or from LABEL_1 to LABEL_6.
char LabelSetCode(const CPatientStatement& statement, const CPSOptions& options);

} // namespace corvix
