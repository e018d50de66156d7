// Institutional claims in the National Standard Format: fixed-position
// records of 192 significant characters, each beginning with its two-digit
// type and two-digit sequence number, four 80-column lines per record when
// the file is wrapped. Translated 837 files arrive in the same records with a
// few extra positions. This reader recognises such a file, builds its claim
// list (claims routed to carrier files and ordered into batches), reads the
// submitter record and reads each claim's records into the claim record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "claims/record/fixed_text.h"
#include "claims/record/ub92_claim_record.h"
#include "platform/fs/textfile.h"

namespace corvix {

class CarrierClassMemo;
class CExtraPayerNamesList;
class CInsOpt;
class CInsuranceFile;
class CInsuranceFileTable;
class CInsuranceTable;
class ProgressDisplay;

// Every record is taken as this many characters.
inline constexpr size_t kNsfRecordLength = 320;
// The most claims one file's list takes.
inline constexpr int64_t kNsfMaxClaims = 31580641;

// The first line of a file longer than 350 characters, found while its
// claim list is built: the byte offset at which the line starts and the
// claim it belongs to (counted from 1 in file order); offset -1 while none
// was found.
struct NsfLongLine {
    int64_t lineStart = -1;
    int claim = 0;
};

// The tables and options a file's claims are read with.
struct NsfReadContext {
    CInsuranceTable* insurances = nullptr;
    CInsuranceFileTable* insuranceFiles = nullptr;
    const CInsOpt* options = nullptr;
    const CExtraPayerNamesList* extraPayerNames = nullptr;
    // Translated 837 input: the extra positions are read.
    bool is837 = false;
    // SKIP_PIN_OVERWRITE: the list keeps payer A's provider number as read.
    bool skipPinOverwrite = false;
    // Taken by a claim whose procedure coding method is blank.
    std::string defaultCodingMethod;
    // How the carrier classification treats paper claims (PaperVsNotify).
    int32_t paperPolicy = 0;
    // The most claims a file's list takes (smaller only in tests).
    int64_t maxClaims = kNsfMaxClaims;
    // Receives the first over-long line the claim list meets, when given.
    NsfLongLine* longLine = nullptr;
    // When given, the claim list and the claims classify their payers
    // through it, so that a file's payers are classified by the rules once
    // each; it must be kept for one file only (see CarrierClassMemo).
    CarrierClassMemo* carrierMemo = nullptr;
};

// Reads one record from the current position: one line of up to 350
// characters, or four lines placed at positions 1, 81, 161 and 241 when
// `wrapped`. The rest of a longer line is dropped up to its line end; when
// `cutAt` is given and still negative, it receives the offset at which such
// a line starts. The record is padded with blanks (or cut) to 320
// characters, control characters become blanks and letters upper case.
// False at the end of the file (nothing read).
bool ReadNsfRecordText(platform::fs::TextFile& file, bool wrapped, std::string& record,
                       int64_t* cutAt = nullptr);

// Field copying. Positions count from 1; a field reaching past the record is
// cut at its end, one starting past it is empty.
enum NsfFieldFlags : unsigned {
    kNsfAsIs = 0,
    kNsfTrim = 1,
    kNsfDate = 2,   // trimmed; CCYYMMDD beginning with 19 or 20 becomes MMDDCCYY
    kNsfAmount = 4, // a decimal point before the last two characters
};
std::string CopyNsfField(std::string_view record, size_t position, size_t length,
                         unsigned flags = kNsfTrim);

// True when the file is an NSF file: a 01 record within the first 101
// lines, followed by exactly one 10 record up to the first 20 record. Leaves
// the file at the 01 record when true, rewound when false.
bool IsNsfFile(platform::fs::TextFile& file);

// Builds the claim list of an NSF file from its start and writes the file's
// ".pre" report to the program directory. False when the file is not NSF
// (the report says so and `record.bad_input_format` becomes 1), has too many
// claims, or the report cannot be created. `firstFile` is the carrier file of
// the list's first entry. A claim cut off by the end of the file is not
// entered; the report says so.
// `batchHeaders`, when given, receives for every listed claim (by its
// position) the position of its batch header record.
using NsfBatchHeaders = std::unordered_map<int64_t, int64_t>;
bool BuildNsfClaimList(ProgressDisplay* dialog, platform::fs::TextFile& file,
                       Ub92ClaimRecord& record, const NsfReadContext& context, Ub92ClaimList& list,
                       CInsuranceFile*& firstFile, NsfBatchHeaders* batchHeaders = nullptr);

// Reads the batch header record (10) at `position` into the record and
// returns to where the file was. Claims are read in batch order, not file
// order, and the run's output preparation rewrites the batch provider ids:
// a claim that does not begin with its batch header takes the header's
// values from here rather than from the claim read before it.
void ReadNsfBatchHeader(Ub92ClaimRecord& record, platform::fs::TextFile& file,
                        const NsfReadContext& context, bool wrapped, int64_t position);
// The text of the batch header record (type 10) at `position`, read as
// ReadNsfBatchHeader reads it and with the file left where it was; empty
// when the record there is not a batch header or the position is below 0.
std::string ReadNsfBatchHeaderText(platform::fs::TextFile& file, bool wrapped, int64_t position);
// Stores a batch header record's fields, as ReadNsfBatchHeader does; an
// empty text stores nothing.
void StoreNsfBatchHeader(Ub92ClaimRecord& record, std::string_view rec,
                         const NsfReadContext& context);

// Stores the submitter id and format version of a file header record.
void ReadNsfFileHeader(Ub92ClaimRecord& record, std::string_view header);

// Rewinds and reads the file's first 01 record (its three further pieces
// when wrapped) into the record's submitter id and version. False when the
// file has none. `wrapped`, when given, tells whether the file is wrapped at
// 80 columns.
bool ReadNsfSubmitterRecord(platform::fs::TextFile& file, Ub92ClaimRecord& record,
                            bool* wrapped = nullptr);

// Reads one claim from the current position into the reset record, up to its
// 90 record (its 91 record when the 90 record announces one) or the end of
// the file. The positions of the claim's 10 and 20 records go to the outs
// when given.
void ReadNsfClaim(Ub92ClaimRecord& record, platform::fs::TextFile& file,
                  const NsfReadContext& context, bool wrapped, int64_t* batchPosition = nullptr,
                  int64_t* claimPosition = nullptr);

// Puts one of the batch provider ids into payer A's provider number, chosen
// by payer A's source of payment; false when the chosen id is blank.
bool ChooseBatchProviderId(Ub92ClaimRecord& record);

// The stored form of a source-of-payment code: 1-4 become DS, LI, LM, MB;
// A-N and P-Z stay; anything else is ZZ.
std::string SourceOfPaymentName(char code);

// For 837 input and a non-blank id: the qualifier becomes EIN, SSN, UPIN or
// PIN.
void NormalizeProviderQualifier(FieldRef id, FieldRef qualifier, bool is837);

// The index (0-3) of the first blank of four secondary ids, -1 when none.
template <size_t W> int FirstFreeSecondaryId(const TextArray<W, 4>& ids) {
    for (size_t i = 0; i < 4; ++i)
        if (ids[i].IsBlank()) return static_cast<int>(i);
    return -1;
}

// Whether service line `slot` carries anything worth keeping.
bool IsNsfLineUsed(const Ub92ClaimRecord& record, size_t slot);
// Empties the revenue code, HCPCS, units, charges and FL 49 of a line.
void ClearNsfLine(Ub92ClaimRecord& record, size_t slot);

} // namespace corvix
