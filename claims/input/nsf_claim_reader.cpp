/*
 * Turns files of fixed-column claim records into the fields of a Ub92ClaimRecord.
 * BuildNsfClaimList checks a file, scans it once from its 01 record and notes where each claim
 * starts and how it is routed; ReadNsfClaim reads one claim in full from the file's current
 * position and hands each record by its two-character type to the code for that type. Both get
 * their text through ReadNsfRecordBytes and MakeRecord, so columns mean the same in wrapped and
 * unwrapped files. The version from the 01 record must be in the claim record before ReadNsfClaim
 * runs, since it chooses between two column layouts. A claim that does not open its batch also
 * needs the batch's 10 record stored first, through ReadNsfBatchHeader.
 */
#include "claims/input/nsf_claim_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "claims/classification/carrier_classification.h"
#include "claims/input/print_image_claim_list.h"
#include "claims/record/carrier_class.h"
#include "claims/record/ub92_claim_reset.h"
#include "claims/shell/crc32.h"
#include "claims/shell/date_texts.h"
#include "claims/shell/file_utils.h"
#include "claims/shell/message_pump.h"
#include "claims/shell/progress_display.h"
#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"

namespace corvix {

using platform::fs::TextFile;

namespace {

constexpr size_t kLineLimit = 351; // a line of up to 350 characters
// A wrapped record is laid over four lines of this width, so ReadNsfRecordBytes can put together
// at most 320 columns.
constexpr size_t kWrapWidth = 80;
// The last column that counts as data. Blank tests, note texts and the copies kept of unknown
// records stop here, whatever the record's full length.
constexpr size_t kSignificant = 192;
// Every character but letters, digits and blanks becomes a blank.
constexpr uint32_t kPayerNameCleanup =
    kFilterComma | kFilterPoint | kFilterDash | kFilterParentheses | kFilterSlash |
    kFilterBackslash | kFilterAmpersand | kFilterNumberSign | kFilterApostrophes | kFilterSymbols |
    kFilterColon | kFilterDollar | kFilterBlankOut;

// Works in place. The resize comes first: a short record is filled up with blanks and a long one
// cut, so the readers can ask for any column of the layout and the loop below has whole blocks to
// work on.
void MakeRecord(std::string& record) {
    record.resize(kNsfRecordLength, ' ');
    // What UpperCaseFixed makes of each byte, worked out rather than looked
    // up, sixteen bytes at a time: control bytes and bytes above 127 are
    // blanks, letters upper case. As signed bytes, those above 127 are
    // negative, so one test below 32 finds both kinds of blank.
    using Sixteen = signed char __attribute__((vector_size(16)));
    // The loop moves in whole blocks of sixteen with no code for a remainder; with a length that
    // does not divide, the last block would reach past the end of the string.
    static_assert(kNsfRecordLength % sizeof(Sixteen) == 0);
    char* const bytes = record.data();
    for (size_t i = 0; i < kNsfRecordLength; i += sizeof(Sixteen)) {
        Sixteen c;
        std::memcpy(&c, bytes + i, sizeof c);
        // Comparing vectors gives -1, all bits set, in each byte where the test holds and 0
        // elsewhere, so the results serve as masks for the steps below.
        const Sixteen blank = c < 32;
        const Sixteen lower = (c >= 'a') & (c <= 'z');
        // Takes 32 from lower case letters only: 'a' is 97 and becomes 65, 'A'. The other bytes
        // have 0 taken from them.
        c -= lower & 32;
        c = (c & ~blank) | (blank & ' ');
        std::memcpy(bytes + i, &c, sizeof c);
    }
}

// Positions count from 1, as in the record layouts: Raw(rec, 25, 3) gives bytes 24 to 26. Position
// 0 or one past the end gives an empty view, and a length that runs over the end is cut short, so
// a short record is no error.
std::string_view Raw(std::string_view record, size_t position, size_t length) {
    if (position == 0 || position > record.size()) return {};
    return record.substr(position - 1, length);
}

// Counts from 1 like Raw, but gives a blank outside the record, so that a missing column and an
// empty one look alike to the caller.
char At(std::string_view record, size_t position) {
    return position >= 1 && position <= record.size() ? record[position - 1] : ' ';
}

// A view of the record: it holds while the record is not read into again.
std::string_view TypeOf(std::string_view record) {
    return Raw(record, 1, 2);
}

// Columns 3 and 4 as a number: "02" gives 2. Blank or non-numeric text gives 0, so readers that
// compute slots from the number must test for at least 1 first. The copy into a string gives atoi
// the closing zero byte that a view lacks.
int SequenceOf(std::string_view record) {
    return std::atoi(std::string(Raw(record, 3, 2)).c_str());
}

// Both ends are included: 67 to 84 covers 18 columns.
bool IsBlankRange(std::string_view record, size_t from, size_t to) {
    return IsBlank(Raw(record, from, to - from + 1));
}

// CopyNsfField's text put into `out`, which has room for the field's length
// and three bytes more; its length.
size_t MakeNsfField(std::string_view record, size_t position, size_t length, unsigned flags,
                    char* out) {
    // Trimming goes with dates and amounts as well as with kNsfTrim, because both are judged by
    // the number of characters left. A single blank that is still there after trimming counts as
    // nothing.
    std::string_view kept = Raw(record, position, length);
    if (flags & (kNsfTrim | kNsfDate | kNsfAmount)) {
        kept = TrimmedBlanks(kept);
        if (kept.size() == 1 && kept[0] == ' ') kept = {};
    }
    const size_t n = kept.size();
    if (flags & kNsfDate) {
        // Only an eight-character date that starts with 19 or 20 is turned: 20240315 becomes
        // 03152024. Six-character dates and all other text drop through to the plain copy at the
        // end.
        if (n == 8 && (kept.starts_with("19") || kept.starts_with("20"))) {
            // CCYYMMDD turned to MMDDCCYY.
            std::memcpy(out, kept.data() + 4, 4);
            std::memcpy(out + 4, kept.data(), 4);
            return 8;
        }
    } else if (flags & kNsfAmount) {
        // The point goes before the last two characters, after as many
        // zeros as a shorter text lacks.
        if (n < 3) {
            // Amounts carry two decimals without a point. "5" becomes "0.05" and "50" becomes
            // "0.50". An empty field becomes "0.00" and so is no longer blank, which IsNsfLineUsed
            // has to allow for.
            size_t w = 0;
            out[w++] = '0';
            out[w++] = '.';
            for (size_t z = n; z < 2; ++z)
                out[w++] = '0';
            if (n > 0) std::memcpy(out + w, kept.data(), n);
            return w + n;
        }
        // Three or more characters need no zeros: "12345" becomes "123.45", one character longer
        // than it was. Nothing checks that the characters are digits.
        std::memcpy(out, kept.data(), n - 2);
        out[n - 2] = '.';
        std::memcpy(out + n - 1, kept.data() + n - 2, 2);
        return n + 1;
    }
    if (n > 0) std::memcpy(out, kept.data(), n);
    return n;
}

// Assigns a copied field. A field taken as it stands or trimmed is assigned
// from the record itself, as CopyNsfField would give it.
template <typename Field>
void Put(Field&& field, std::string_view record, size_t position, size_t length,
         unsigned flags = kNsfTrim) {
    // Replaces what the field holds, even when the columns are blank; use PutIfBlank where an
    // earlier value has to stay.
    if ((flags & (kNsfDate | kNsfAmount)) == 0) {
        std::string_view text = Raw(record, position, length);
        if (flags & kNsfTrim) {
            text = TrimmedBlanks(text);
            if (text.size() == 1 && text[0] == ' ') text = {};
        }
        field.Assign(text);
        return;
    }
    // Dates and amounts are made in room of their own.
    constexpr size_t kRoom = 64;
    // The three extra bytes are the most an amount can grow: one blank column becomes the four
    // characters "0.00". Fields of up to 61 columns are made on the stack, wider ones through a
    // string.
    if (length + 3 > kRoom) {
        field.Assign(CopyNsfField(record, position, length, flags));
        return;
    }
    char made[kRoom];
    field.Assign(std::string_view(made, MakeNsfField(record, position, length, flags, made)));
}
// The first record with a value wins. This serves fields that several records can supply, such as
// the responsible party's address from the 31 and 88 records, or the principal codes of repeated
// 70 records.
template <typename Field>
void PutIfBlank(Field&& field, std::string_view record, size_t position, size_t length,
                unsigned flags = kNsfTrim) {
    if (field.IsBlank()) Put(field, record, position, length, flags);
}

// An empty part after the first still adds its separating blank, so the doubles are collapsed at
// the end: "DOE", "" and "J" first give "DOE  J" and then "DOE J".
std::string Joined(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        if (!text.empty()) text += ' ';
        text += part;
    }
    CollapseDoubleBlanks(text);
    TrimBlanks(text);
    return text;
}

// Only '2' means an organization; a blank or any other character gives "PER". ReadRecord80
// therefore tests for a blank before it calls this.
std::string OrgOrPerson(char c) {
    return c == '2' ? "ORG" : "PER";
}

void RemoveBlanksAndDashes(std::string& text) {
    std::string out;
    for (char c : text)
        if (c != ' ' && c != '\t' && c != '-') out.push_back(c);
    text = out;
}

// ---- the claim's records ---------------------------------------------------------------

struct ClaimState {
    // Lives for one call of ReadNsfClaim and does not own the context it points to. ReadRecord20
    // sets the counters back to zero but leaves the layout choice alone.
    const NsfReadContext* context = nullptr;
    bool newer = false;
    // Payers and insureds are counted by the order in which the 30 and 31 records arrive, not by
    // their sequence numbers. The payer count stops at 3, while the insured count goes on past the
    // slots there are.
    int payers = 0;
    int insureds = 0;
    size_t slot = 0; // the next free service-line slot
};

void ReadRecord10(Ub92ClaimRecord& r, std::string_view rec, const NsfReadContext& context) {
    std::string tax = CopyNsfField(rec, 8, 10);
    // A ten-character tax id is brought down to nine: a leading zero is dropped, otherwise the
    // last character is. "0123456789" and "1234567890" both give "123456789". Shorter ids stay as
    // they are.
    if (tax.size() == 10) tax = tax[0] == '0' ? CopyNsfField(rec, 9, 9) : CopyNsfField(rec, 8, 9);
    r.federal_tax_id.Assign(tax);
    Put(r.batch_ftsid, rec, 18, 4);
    r.ftsid.Assign(r.batch_ftsid.View());
    // Five provider ids of 13 columns each, starting at 22, 35, 48, 61 and 74. Their order
    // matters, as ChooseBatchProviderId picks one by its index.
    for (size_t i = 0; i < 5; ++i)
        Put(r.batch_provider_id[i], rec, 22 + 13 * i, 13);
    Put(r.practice_phone, rec, 87, 10);
    Put(r.practice_name, rec, 97, 25);
    Put(r.practice_address, rec, 122, 25);
    Put(r.practice_city, rec, 147, 14);
    Put(r.practice_state_text, rec, 161, 2);
    Put(r.practice_zip, rec, 163, 9);
    if (context.is837) Put(r.federal_tax_id_qualifier, rec, 190, 3);
}

void ReadRecord20(Ub92ClaimRecord& r, std::string_view text, ClaimState& state) {
    // The 20 record opens the patient's data. Texts kept from records ahead of it, and the counts
    // of payers, insureds and service lines, start afresh here, so it has to be read before the
    // records that fill those slots.
    r.unknown_records.clear();
    state.payers = 0;
    state.insureds = 0;
    state.slot = 0;
    // A copy of its own, because the address lines may be moved inside it below.
    std::string rec(text);
    Put(r.patient_control_no, rec, 5, 20);
    Put(r.patient_last_name, rec, 25, 20);
    Put(r.patient_first_name, rec, 45, 9);
    Put(r.patient_middle_name, rec, 54, 1, kNsfAsIs);
    Put(r.patient_sex, rec, 55, 1, kNsfAsIs);
    Put(r.patient_birth_date, rec, 56, 8, kNsfDate);
    Put(r.patient_marital_status, rec, 64, 1, kNsfAsIs);
    Put(r.admission_type, rec, 65, 1, kNsfAsIs);
    Put(r.admission_source, rec, 66, 1, kNsfAsIs);
    // The newer layout widens the admission and statement dates from 6 to 8
    // characters and takes the room from the address, which moves the fields
    // between them.
    struct PatientLayout {
        size_t addressWidth, secondWidth, city, state, zip, admissionDate, dateWidth, admissionHour,
            from, to;
    };
    // Both layouts fill columns 67 to 148 without a gap, so the fields from 149 on need no choice.
    // In the older one the dates take 129 to 134, 137 to 142 and 143 to 148; in the newer one 123
    // to 130, 133 to 140 and 141 to 148.
    static constexpr PatientLayout kOlder{36, 18, 103, 118, 120, 129, 6, 135, 137, 143};
    static constexpr PatientLayout kNewer{30, 12, 97, 112, 114, 123, 8, 131, 133, 141};
    const PatientLayout& at = state.newer ? kNewer : kOlder;
    // An address that starts on the second line moves up to the first: the
    // whole second line of the layout, and nothing of the city after it.
    if (IsBlankRange(rec, 67, 84) && !IsBlankRange(rec, 85, 84 + at.secondWidth)) {
        // Text is replaced by text of the same length, so no later column shifts. The second line
        // is copied up before it is blanked; the other way round it would be lost.
        const size_t n = at.secondWidth;
        rec.replace(66, n, rec.substr(84, n));
        rec.replace(84, n, n, ' ');
    }
    // The width covers both address lines, 67 to 102 in the older layout, while patient_address2
    // takes the second line again from column 85.
    Put(r.patient_address, rec, 67, at.addressWidth, kNsfAsIs);
    Put(r.patient_address2, rec, 85, at.secondWidth, kNsfAsIs);
    Put(r.patient_city, rec, at.city, 15);
    Put(r.patient_state, rec, at.state, 2);
    Put(r.patient_zip, rec, at.zip, 9);
    Put(r.admission_date, rec, at.admissionDate, at.dateWidth, kNsfDate);
    Put(r.admission_hour, rec, at.admissionHour, 2, kNsfAsIs);
    Put(r.statement_from, rec, at.from, at.dateWidth, kNsfDate);
    Put(r.statement_to, rec, at.to, at.dateWidth, kNsfDate);
    Put(r.patient_status, rec, 149, 2, kNsfAsIs);
    Put(r.discharge_hour, rec, 151, 2, kNsfAsIs);
    Put(r.due_from_patient_prior, rec, 153, 10, kNsfAmount);
    Put(r.due_from_patient_estimate, rec, 163, 10, kNsfAmount);
    Put(r.medical_record_no, rec, 173, 17, kNsfAsIs);
    if (state.context->is837) {
        Put(r.provider_signature_on_file, rec, 190, 1, kNsfAsIs);
        Put(r.paper_eob_requested, rec, 191, 1, kNsfAsIs);
        Put(r.provider_accept_assignment, rec, 192, 1, kNsfAsIs);
    }
    // A first form of the name. ReadNsfClaim builds it again after the last record, without the
    // extra blanks that empty parts leave here.
    r.patient_name.Assign(r.patient_last_name.Str() + " " + r.patient_first_name.Str() + " " +
                          r.patient_middle_name.Str());
    std::string zip = r.patient_zip.Str();
    FilterLine(kFilterBlanks | kFilterDash, zip);
    r.patient_zip.Assign(zip);
}

// The payer's slot comes from the order of arrival, and the same index is used in all the payer
// arrays, so one record fills one payer throughout. A fourth 30 record and those after it are
// ignored.
void ReadRecord30(Ub92ClaimRecord& r, std::string_view rec, ClaimState& state) {
    if (state.payers >= 3) return;
    const size_t a = static_cast<size_t>(state.payers++);
    const bool is837 = state.context->is837;
    r.source_of_payment[a].Assign(SourceOfPaymentName(At(rec, 25)));
    Put(r.payer_id[a], rec, 26, 5);
    Put(r.payer_plan_code[a], rec, 31, 4);
    Put(r.cert_ssn_hic_id[a], rec, 35, 19);
    if (is837 && !r.cert_ssn_hic_id[a].IsBlank()) r.cert_qualifier[a].Assign("MI");
    Put(r.payer_code_2[a], rec, 54, 2);
    std::string name = CopyNsfField(rec, 56, 23);
    StripCharacters(name, kPayerNameCleanup);
    r.payer_name[a].Assign(name);
    // Column 79 has two meanings: in 837 input it tells whether the insured is a person or an
    // organization, otherwise it is a payer code.
    if (is837)
        r.insured_name_qualifier[a].Assign(OrgOrPerson(At(rec, 79)));
    else
        Put(r.payer_code_1[a], rec, 79, 1, kNsfAsIs);
    Put(r.group_no[a], rec, 80, 17);
    r.payer_group_code[a].Assign(r.group_no[a].View().substr(0, 7));
    Put(r.group_name[a], rec, 97, 14);
    Put(r.insured_last_name[a], rec, 111, 20);
    Put(r.insured_first_name[a], rec, 131, 9);
    Put(r.insured_middle_name[a], rec, 140, 1, kNsfAsIs);
    Put(r.insured_sex[a], rec, 141, 1, kNsfAsIs);
    Put(r.release_info[a], rec, 142, 1, kNsfAsIs);
    Put(r.assignment_of_benefits[a], rec, 143, 1, kNsfAsIs);
    Put(r.patient_relationship[a], rec, 144, 2);
    Put(r.employment_status[a], rec, 146, 1, kNsfAsIs);
    Put(r.covered_days[a], rec, 147, 3);
    Put(r.non_covered_days[a], rec, 150, 4);
    Put(r.coinsurance_days[a], rec, 154, 3);
    Put(r.lifetime_reserve_days[a], rec, 157, 3);
    Put(r.provider_no[a], rec, 160, 13);
    Put(r.prior_payments[a], rec, 173, 10, kNsfTrim | kNsfAmount);
    // Column 192 decides how the amount due is read. A digit there is the tenth digit of an amount
    // in columns 183 to 192, and the payer has no flag. Anything else, a blank too, is the flag
    // itself, and the amount ends at column 191.
    const char flag = At(rec, 192);
    if (IsDigitByte(flag)) {
        Put(r.est_amount_due[a], rec, 183, 10, kNsfTrim | kNsfAmount);
        r.payer_flag[a].Clear();
    } else {
        Put(r.est_amount_due[a], rec, 183, 9, kNsfTrim | kNsfAmount);
        r.payer_flag[a].Assign(std::string(1, flag));
    }
    // The default by slot: first, second, third payer. For 837 input a later 32 record puts its
    // own value over it.
    r.payer_responsibility[a].Assign(a == 0 ? "P" : a == 1 ? "S" : "T");
    // Outside 837 input the responsible party's name is taken from the insured. Each part is
    // tested by itself, so a part the first payer's record leaves blank can still come from the
    // next one.
    if (!is837) {
        if (r.resp_party_last_name.IsBlank())
            r.resp_party_last_name.Assign(r.insured_last_name[a].View());
        if (r.resp_party_first_name.IsBlank())
            r.resp_party_first_name.Assign(r.insured_first_name[a].View());
        if (r.resp_party_middle_name.IsBlank())
            r.resp_party_middle_name.Assign(r.insured_middle_name[a].View());
        if (r.resp_party_name_qualifier.IsBlank())
            r.resp_party_name_qualifier.Assign(r.insured_name_qualifier[a].View());
    }
    // Has to follow the source of payment and payer name set above, because the choice among the
    // batch's ids rests on both. Only payer A falls back on the batch header.
    if (a == 0 && r.provider_no[0].IsBlank()) ChooseBatchProviderId(r);
    // Comes after the provider number is final: a blank id leaves its qualifier untouched, and the
    // shape of the id can decide what the qualifier becomes.
    NormalizeProviderQualifier(r.provider_no[a].Ref(), r.provider_no_qualifier[a].Ref(), is837);
}

void ReadRecord31(Ub92ClaimRecord& r, std::string_view rec, ClaimState& state) {
    // Counted before the range test, so records past the sixth are still counted but store
    // nothing. All six fill employer slots; only the first three have an insured's address.
    const int n = state.insureds++;
    if (n < 0 || n >= 6) return;
    const size_t s = static_cast<size_t>(n);
    if (n < 3) {
        Put(r.insured_address[s], rec, 25, 18);
        Put(r.insured_address2[s], rec, 43, 18);
        Put(r.insured_city[s], rec, 61, 15);
        Put(r.insured_state[s], rec, 76, 2);
        Put(r.insured_zip[s], rec, 78, 9);
        // For 837 input, parts missing from the insured's address come from the patient's, and
        // only then is the responsible party filled from the insured. The order matters: reversed,
        // the responsible party would miss the patient's values. It also needs the 20 record to
        // have been read.
        if (state.context->is837) {
            if (r.insured_address[s].IsBlank())
                r.insured_address[s].Assign(r.patient_address.View());
            if (r.insured_address2[s].IsBlank())
                r.insured_address2[s].Assign(r.patient_address2.View());
            if (r.insured_city[s].IsBlank()) r.insured_city[s].Assign(r.patient_city.View());
            if (r.insured_state[s].IsBlank()) r.insured_state[s].Assign(r.patient_state.View());
            if (r.insured_zip[s].IsBlank()) r.insured_zip[s].Assign(r.patient_zip.View());
            if (r.resp_party_address.IsBlank())
                r.resp_party_address.Assign(r.insured_address[s].View());
            if (r.resp_party_address2.IsBlank())
                r.resp_party_address2.Assign(r.insured_address2[s].View());
            if (r.resp_party_city.IsBlank()) r.resp_party_city.Assign(r.insured_city[s].View());
            if (r.resp_party_state.IsBlank()) r.resp_party_state.Assign(r.insured_state[s].View());
            if (r.resp_party_zip.IsBlank()) r.resp_party_zip.Assign(r.insured_zip[s].View());
        } else {
            PutIfBlank(r.resp_party_address, rec, 25, 18);
            PutIfBlank(r.resp_party_address2, rec, 43, 18);
            PutIfBlank(r.resp_party_city, rec, 61, 15);
            PutIfBlank(r.resp_party_state, rec, 76, 2);
            PutIfBlank(r.resp_party_zip, rec, 78, 9);
        }
    }
    Put(r.employer_name[s], rec, 87, 24);
    Put(r.employer_address[s], rec, 111, 18);
    Put(r.employer_city[s], rec, 129, 15);
    Put(r.employer_state[s], rec, 144, 2);
    Put(r.employer_zip[s], rec, 146, 9);
    if (n < 3) {
        Put(r.icn_dcn[s], rec, 155, 23);
        Put(r.insured_ref_code[s], rec, 178, 5);
        if (state.context->is837) Put(r.insured_birth_date[s], rec, 183, 8, kNsfDate);
    }
}

void ReadRecord32(Ub92ClaimRecord& r, std::string_view rec, const ClaimState& state) {
    const int sequence = SequenceOf(rec);
    if (sequence < 1 || sequence > 3) return;
    // Unlike the 30 and 31 records, this one names its payer by sequence number: 02 goes to the
    // second payer even if the 32 record for the first is absent.
    const size_t a = static_cast<size_t>(sequence - 1);
    Put(r.payer_address_name[a], rec, 25, 25);
    // Serves as a fallback only, so the name from the 30 record is kept when there is one.
    if (r.payer_name[a].IsBlank()) r.payer_name[a].Assign(r.payer_address_name[a].View());
    Put(r.payer_address[a], rec, 50, 18);
    Put(r.payer_address2[a], rec, 68, 18);
    Put(r.payer_city[a], rec, 86, 15);
    Put(r.payer_state[a], rec, 101, 2);
    Put(r.payer_zip[a], rec, 103, 9);
    if (state.context->is837) Put(r.payer_responsibility[a], rec, 112, 80);
}

void ReadRecord40(Ub92ClaimRecord& r, std::string_view rec, const ClaimState& state) {
    const int s = SequenceOf(rec);
    if (r.type_of_bill.IsBlank()) Put(r.type_of_bill, rec, 25, 3, kNsfAsIs);
    // The three authorization codes, at columns 28, 46 and 64, are read from the first 40 record
    // alone; further ones would otherwise overwrite them.
    if (s == 1)
        for (size_t i = 0; i < 3; ++i)
            Put(r.treatment_auth_code[i], rec, 28 + 18 * i, 18);
    // Older records hold ten pairs of a code and a six-column date, from 82 to 161; newer ones
    // hold seven pairs with eight-column dates, from 82 to 151. The slot step follows: the second
    // record starts at slot 10 in the older layout and at slot 7 in the newer.
    if (!state.newer && s >= 1 && s <= 4) {
        for (size_t i = 0; i < 10; ++i) {
            const size_t slot = 10 * static_cast<size_t>(s - 1) + i;
            Put(r.occurrence_code[slot], rec, 82 + 8 * i, 2);
            Put(r.occurrence_date[slot], rec, 84 + 8 * i, 6, kNsfDate);
        }
    } else if (state.newer && s >= 1 && s <= 5) {
        for (size_t i = 0; i < 7; ++i) {
            const size_t slot = 7 * static_cast<size_t>(s - 1) + i;
            Put(r.occurrence_code[slot], rec, 82 + 10 * i, 2);
            Put(r.occurrence_date[slot], rec, 84 + 10 * i, 8, kNsfDate);
        }
    }
    // Each record has two spans, so sequence 3 fills slots 4 and 5, and sequence 12 the last pair,
    // 22 and 23. The spans start where the occurrence dates end: column 162 in the older layout,
    // 152 in the newer.
    if (s >= 1 && s <= 12) {
        const size_t first = 2 * static_cast<size_t>(s - 1);
        if (!state.newer) {
            Put(r.occurrence_span_code[first], rec, 162, 2);
            Put(r.occurrence_span_from[first], rec, 164, 6, kNsfDate);
            Put(r.occurrence_span_to[first], rec, 170, 6, kNsfDate);
            Put(r.occurrence_span_code[first + 1], rec, 176, 2);
            Put(r.occurrence_span_from[first + 1], rec, 178, 6, kNsfDate);
            Put(r.occurrence_span_to[first + 1], rec, 184, 6, kNsfDate);
        } else {
            Put(r.occurrence_span_code[first], rec, 152, 2);
            Put(r.occurrence_span_from[first], rec, 154, 8, kNsfDate);
            Put(r.occurrence_span_to[first], rec, 162, 8, kNsfDate);
            Put(r.occurrence_span_code[first + 1], rec, 170, 2);
            Put(r.occurrence_span_from[first + 1], rec, 172, 8, kNsfDate);
            Put(r.occurrence_span_to[first + 1], rec, 180, 8, kNsfDate);
        }
    }
}

void ReadRecord41(Ub92ClaimRecord& r, std::string_view rec) {
    const int s = SequenceOf(rec);
    if (s < 1 || s > 4) return;
    // The sequence number picks the block of slots: the second record fills condition codes 10 to
    // 19 and value codes 12 to 23. A value amount left blank in the record is stored as "0.00", so
    // the code, not the amount, shows whether a pair is in use.
    const size_t base = static_cast<size_t>(s - 1);
    for (size_t i = 0; i < 10; ++i)
        Put(r.condition_code[10 * base + i], rec, 25 + 2 * i, 2);
    Put(r.box31_upper[base], rec, 45, 5);
    Put(r.box31_lower[base], rec, 50, 6);
    for (size_t i = 0; i < 12; ++i) {
        Put(r.value_code[12 * base + i], rec, 56 + 11 * i, 2);
        Put(r.value_amount[12 * base + i], rec, 58 + 11 * i, 9, kNsfTrim | kNsfAmount);
    }
}

void PutRevenueCode(Ub92ClaimRecord& r, size_t slot, std::string_view rec, size_t position) {
    std::string code = CopyNsfField(rec, position, 4);
    // A full four-character code loses its leading zero: "0450" becomes "450", and "0000" becomes
    // "000", the text IsNsfLineUsed takes for no code. The test of the last character keeps a code
    // padded to four with a blank as it is.
    if (code.size() >= 4 && code[0] == '0' && code[3] != ' ') code.erase(0, 1);
    r.revenue_code[slot].Assign(code);
    r.rev_description[slot].Clear();
}

// Stores the lines of a 50, 60 or 61 record from the next free slot on and
// returns how many were kept.
size_t ReadServiceLines(Ub92ClaimRecord& r, std::string_view rec, std::string_view type,
                        const ClaimState& state) {
    // Works on a copy of the slot number; ReadNsfClaim adds the returned count to the state, so
    // the next record goes on after the last line kept.
    size_t slot = state.slot;
    size_t kept = 0;
    const bool is50 = type == "50";
    // Both shapes fill columns 25 to 192: four lines of 42 columns in a 50 record, three of 56 in
    // the others. Lines that find no free slot are dropped.
    const size_t lines = is50 ? 4 : 3;
    for (size_t n = 0; n < lines && slot < kServiceLineSlots; ++n) {
        const size_t start = is50 ? 25 + 42 * n : 25 + 56 * n;
        PutRevenueCode(r, slot, rec, start);
        if (is50) {
            Put(r.hcpcs_rates[slot], rec, start + 4, 9);
            Put(r.service_units[slot], rec, start + 13, 4);
            Put(r.total_charges[slot], rec, start + 17, 10, kNsfTrim | kNsfAmount);
            Put(r.non_covered_charges[slot], rec, start + 27, 10, kNsfTrim | kNsfAmount);
            Put(r.box49[slot], rec, start + 37, 4);
            // A 50 record carries no date, so whatever the slot held before must not stay with the
            // new line. The same goes for the 60 record below.
            r.service_date[slot].Clear();
        } else {
            Put(r.hcpcs_rates[slot], rec, start + 4, 5);
            Put(r.modifier1[slot], rec, start + 9, 2);
            Put(r.modifier2[slot], rec, start + 11, 2);
            Put(r.service_units[slot], rec, start + 13, 7);
            if (type == "60") {
                Put(r.total_charges[slot], rec, start + 20, 10, kNsfTrim | kNsfAmount);
                Put(r.non_covered_charges[slot], rec, start + 30, 10, kNsfTrim | kNsfAmount);
                Put(r.box49[slot], rec, start + 40, 4);
                r.service_date[slot].Clear();
            } else {
                // The newer layout trades two places: the eight-column date does not fit in the
                // six columns at offset 20, so it goes to offset 46 and box 49 moves to offset 20.
                if (!state.newer) {
                    Put(r.service_date[slot], rec, start + 20, 6, kNsfDate);
                    Put(r.box49[slot], rec, start + 46, 4);
                } else {
                    Put(r.box49[slot], rec, start + 20, 6);
                    Put(r.service_date[slot], rec, start + 46, 8, kNsfDate);
                }
                Put(r.total_charges[slot], rec, start + 26, 10, kNsfTrim | kNsfAmount);
                Put(r.non_covered_charges[slot], rec, start + 36, 10, kNsfTrim | kNsfAmount);
            }
        }
        // A line is written into the slot first and judged there. An unused one is wiped and its
        // slot goes to the next line, so blank lines leave no gaps in the claim.
        if (IsNsfLineUsed(r, slot)) {
            ++slot;
            ++kept;
        } else {
            ClearNsfLine(r, slot);
            r.service_date[slot].Clear();
        }
    }
    return kept;
}

void ReadRecord70(Ub92ClaimRecord& r, std::string_view rec, const ClaimState& state) {
    const int s = SequenceOf(rec);
    // A second 70 record with nothing after column 51 may hold free text in place of codes. Text
    // with anything but digits in it, or with more than six characters, goes to box 57 and ends
    // the reading; up to six digits are read as a diagnosis code below.
    if (s == 2 && IsBlankRange(rec, 52, kSignificant)) {
        const std::string text = CopyNsfField(rec, 25, 27);
        if (!IsBlank(text) && (!IsAllDigits(text) || text.size() > 6)) {
            r.box57.Assign(text);
            return;
        }
    }
    // The principal codes stay with the first record that has them, while the other codes go by
    // sequence number, eight for each record: sequence 2 starts at slot 8.
    PutIfBlank(r.principal_diag_code, rec, 25, 6);
    if (s >= 1 && s <= 4)
        for (size_t i = 0; i < 8; ++i)
            Put(r.other_diag_code[8 * static_cast<size_t>(s - 1) + i], rec, 31 + 6 * i, 6);
    PutIfBlank(r.principal_proc_code, rec, 79, 7);
    // The newer layout widens each procedure date from 6 to 8 characters,
    // which moves every field after the first date.
    struct ProcedureLayout {
        size_t dateWidth, firstOther, stride, admission, eCode, codingMethod;
    };
    // The strides are seven columns of code plus the date, 13 or 15. Five of them lead exactly to
    // the admission diagnosis: 92 + 65 = 157 and 94 + 75 = 169.
    static constexpr ProcedureLayout kOlder{6, 92, 13, 157, 163, 169};
    static constexpr ProcedureLayout kNewer{8, 94, 15, 169, 175, 181};
    const ProcedureLayout& at = state.newer ? kNewer : kOlder;
    PutIfBlank(r.principal_proc_date, rec, 86, at.dateWidth, kNsfDate);
    if (s >= 1 && s <= 4)
        for (size_t i = 0; i < 5; ++i) {
            const size_t slot = 5 * static_cast<size_t>(s - 1) + i;
            Put(r.other_proc_code[slot], rec, at.firstOther + at.stride * i, 7);
            Put(r.other_proc_date[slot], rec, at.firstOther + 7 + at.stride * i, at.dateWidth,
                kNsfDate);
        }
    PutIfBlank(r.admission_diag_code, rec, at.admission, 6);
    PutIfBlank(r.e_code, rec, at.eCode, 6);
    PutIfBlank(r.procedure_coding_method, rec, at.codingMethod, 1, kNsfAsIs);
}

void ReadNsfNoteRecord(Ub92ClaimRecord& r, std::string_view rec) {
    std::string text(rec.substr(0, kSignificant));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    int count = 0;
    // New notes go after those already stored. The count of filled lines is used as the next
    // index, which relies on the filled ones standing first without a gap.
    for (const auto& note : r.note_lines)
        if (!note.IsBlank()) ++count;
    r.note_line_count = count;
    const std::string head = text.substr(0, 29);
    size_t start = 29;
    while (start < text.size()) {
        // Each "A1C" begins a new note and stays in its text. The search starts one character
        // further on, so a marker at the very start of a note does not end that same note at once.
        size_t next = text.find("A1C", start + 1);
        if (next == std::string::npos) next = text.size();
        std::string note = text.substr(start, next - start);
        TrimBlanks(note);
        // A note is cut to 150 characters before it is stored in either place.
        note.resize(std::min<size_t>(note.size(), 150));
        if (r.note_line_count < static_cast<int32_t>(kNoteLineSlots)) {
            r.note_lines[static_cast<size_t>(r.note_line_count)].Assign(note);
            ++r.note_line_count;
            // The note also goes among the unknown records, with the record's first 29 columns put
            // in front again, so a record with three notes gives three entries there. Notes beyond
            // the last note line are left out of both.
            r.unknown_records.push_back(head + note);
        }
        start = next;
    }
}

// A physician's id slots for the 837 physician references.
struct PhysicianRefs {
    FieldRef taxId, taxIdQualifier, id, idQualifier;
    std::vector<FieldRef> secondaryIds;
    std::vector<FieldRef> secondaryQualifiers;
};

// A template because the secondary ids of the other physicians sit one array level deeper than
// those of the attending and operating ones. Each physician must have four secondary slots.
template <typename Ids, typename Qualifiers>
PhysicianRefs MakeRefs(FieldRef taxId, FieldRef taxIdQualifier, FieldRef id, FieldRef idQualifier,
                       Ids& secondaryIds, Qualifiers& secondaryQualifiers) {
    PhysicianRefs p{taxId, taxIdQualifier, id, idQualifier, {}, {}};
    for (size_t i = 0; i < 4; ++i) {
        p.secondaryIds.push_back(secondaryIds[i].Ref());
        p.secondaryQualifiers.push_back(secondaryQualifiers[i].Ref());
    }
    return p;
}

// The attending, operating and first other physician.
std::vector<PhysicianRefs> PhysicianRefsOf(Ub92ClaimRecord& r) {
    // The order is part of the contract: ReadRecord80 pairs entry k with the id at column 27 + 16
    // * k, that is 27, 43 and 59. The references write into the record itself, so they must not
    // outlive it.
    std::vector<PhysicianRefs> refs;
    refs.push_back(MakeRefs(r.attending_tax_id.Ref(), r.attending_tax_id_qualifier.Ref(),
                            r.attending_id.Ref(), r.attending_id_qualifier.Ref(),
                            r.attending_secondary_id, r.attending_secondary_id_qualifier));
    refs.push_back(MakeRefs(r.operating_tax_id.Ref(), r.operating_tax_id_qualifier.Ref(),
                            r.operating_id.Ref(), r.operating_id_qualifier.Ref(),
                            r.operating_secondary_id, r.operating_secondary_id_qualifier));
    refs.push_back(MakeRefs(r.other_phys_tax_id[0].Ref(), r.other_phys_tax_id_qualifier[0].Ref(),
                            r.other_phys_id[0].Ref(), r.other_phys_id_qualifier[0].Ref(),
                            r.other_phys_secondary_id[0], r.other_phys_secondary_id_qualifier[0]));
    return refs;
}

// The index of the first blank secondary id, or -1 when all are taken.
int FirstFree(const PhysicianRefs& p) {
    for (size_t i = 0; i < p.secondaryIds.size(); ++i)
        if (p.secondaryIds[i].IsBlank()) return static_cast<int>(i);
    return -1;
}

// Stores one physician reference of an 837 physician record by its
// qualifier into the tax id, the id or secondary id `secondary`.
void StoreNsfPhysicianRef(std::string_view qualifierText, char source, const PhysicianRefs& p,
                          int secondary, std::string_view rec, size_t position) {
    const std::string id = CopyNsfField(rec, position, 16);
    if (IsBlank(id)) return;
    const std::string qualifier(qualifierText);
    // An id is the physician's main one when its qualifier fits the payer's source code: "1C" with
    // source 'C' goes to the id, but "1C" with source 'D' goes to a secondary slot. "G2" fits
    // sources 'F' and 'Z'.
    const bool primaryId = (qualifier == "1A" && source == 'G') ||
                           (qualifier == "1C" && source == 'C') ||
                           (qualifier == "1D" && source == 'D') ||
                           (qualifier == "G2" && (source == 'F' || source == 'Z')) ||
                           (qualifier == "1H" && source == 'H');
    const FieldRef* idField = nullptr;
    const FieldRef* qualifierField = nullptr;
    if (qualifier == "24" || qualifier == "34") {
        idField = &p.taxId;
        qualifierField = &p.taxIdQualifier;
    } else if (primaryId) {
        idField = &p.id;
        qualifierField = &p.idQualifier;
    } else {
        if (secondary < 0 || secondary > 3) return;
        idField = &p.secondaryIds[static_cast<size_t>(secondary)];
        qualifierField = &p.secondaryQualifiers[static_cast<size_t>(secondary)];
    }
    idField->Assign(id);
    qualifierField->Assign(qualifier);
    // Runs after both are stored, as it reads them back. The qualifier kept is therefore seldom
    // the one in the record: "24" ends as "EIN", and "1C" as "UPIN" or "PIN" by the shape of the
    // id.
    NormalizeProviderQualifier(*idField, *qualifierField, true);
}

void ReadRecord80(Ub92ClaimRecord& r, std::string_view rec, const ClaimState& state) {
    const int s = SequenceOf(rec);
    const bool is837 = state.context->is837;
    if (!is837 && s != 1) return;
    if (is837) {
        const std::string qualifier = CopyNsfField(rec, 25, 2);
        // The first letter of payer A's source, or a blank. It is set by the 30 record, which
        // therefore has to come before the 80 records for main ids to be recognized.
        const char source =
            r.source_of_payment[0].View().empty() ? ' ' : r.source_of_payment[0].View()[0];
        const std::vector<PhysicianRefs> refs = PhysicianRefsOf(r);
        for (size_t k = 0; k < 3; ++k) {
            // The first record offers secondary slot 0, later ones the first that is free. Once a
            // physician's four are full, later records add nothing for that physician, while the
            // other two are still served.
            const int slot = s == 1 ? 0 : FirstFree(refs[k]);
            if (slot < 0) continue;
            StoreNsfPhysicianRef(qualifier, source, refs[k], slot, rec, 27 + 16 * k);
        }
        // Further 837 records bring more ids only; the names are taken from the first.
        if (s != 1) return;
    } else {
        Put(r.physician_record_code, rec, 25, 2);
        Put(r.attending_id, rec, 27, 16);
        Put(r.operating_id, rec, 43, 16);
        Put(r.other_phys_id[0], rec, 59, 16);
        Put(r.other_phys_id[1], rec, 75, 16);
    }
    Put(r.attending_last_name, rec, 91, 16);
    Put(r.attending_first_name, rec, 107, 8);
    Put(r.attending_middle_name, rec, 115, 1, kNsfAsIs);
    Put(r.operating_last_name, rec, 116, 16);
    Put(r.operating_first_name, rec, 132, 8);
    Put(r.operating_middle_name, rec, 140, 1, kNsfAsIs);
    Put(r.other_phys_last_name[0], rec, 141, 16);
    Put(r.other_phys_first_name[0], rec, 157, 8);
    Put(r.other_phys_middle_name[0], rec, 165, 1, kNsfAsIs);
    if (is837) {
        // A blank leaves the qualifier as it was. Without 837 input these columns belong to the
        // second other physician's name, read in the other branch.
        if (At(rec, 166) != ' ') r.attending_entity_qualifier.Assign(OrgOrPerson(At(rec, 166)));
        if (At(rec, 167) != ' ') r.other_phys_entity_qualifier[0].Assign(OrgOrPerson(At(rec, 167)));
    } else {
        Put(r.other_phys_last_name[1], rec, 166, 16);
        Put(r.other_phys_first_name[1], rec, 182, 8);
        Put(r.other_phys_middle_name[1], rec, 190, 1, kNsfAsIs);
    }
}

void ReadRecord88(Ub92ClaimRecord& r, std::string_view rec) {
    // Uses the same columns as the address in a 31 record, and fills only the parts that are still
    // blank.
    PutIfBlank(r.resp_party_address, rec, 25, 18);
    PutIfBlank(r.resp_party_address2, rec, 43, 18);
    PutIfBlank(r.resp_party_city, rec, 61, 15);
    PutIfBlank(r.resp_party_state, rec, 76, 2);
    PutIfBlank(r.resp_party_zip, rec, 78, 9);
}

void ReadRecord89(Ub92ClaimRecord& r, std::string_view rec) {
    // Names found here do not replace those taken from the insured in ReadRecord30; they fill the
    // parts still missing.
    PutIfBlank(r.resp_party_last_name, rec, 25, 15);
    PutIfBlank(r.resp_party_first_name, rec, 40, 10);
    PutIfBlank(r.resp_party_middle_name, rec, 50, 1, kNsfAsIs);
}

std::string UnknownText(std::string_view rec) {
    std::string text(rec.substr(0, kSignificant));
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    return text;
}

// Reads lines until one begins with 01; the position is then at that line.
// At most `limit` lines (0: no limit). False when none does.
bool FindHeaderLine(TextFile& file, int limit) {
    std::string_view line;
    for (int n = 0; limit == 0 || n < limit; ++n) {
        // The position is taken before each read, because the caller wants to read the header line
        // again as a record. When no header is found the file is left wherever the search stopped.
        const int64_t position = file.Tell();
        if (!file.ReadLineView(line, kLineLimit)) return false;
        if (line.substr(0, 2) == "01") {
            file.Seek(position, SEEK_SET);
            return true;
        }
    }
    return false;
}

// ---- the claim list ------------------------------------------------------------------

void ReportNotNsf(TextFile& report) {
    report.Write("\n*** Bad claim format.\n");
    report.Write("*** In Setup (in the Process menu), you have selected Type of Input File\n");
    report.Write("*** as 'NSF' or '837i HIPAA' but the file is not in that format. The file\n");
    report.Write("*** could be empty, corrupted, or in some other format such as a print\n");
    report.Write("*** image file. (Print image files are files that contain text, and could\n");
    report.Write("*** be printed directly on a paper claim).\n\n");
    report.Write("*** If you intended to process a print image file, select Setup in the\n");
    report.Write("*** Process menu and change Type of Input File to 'Print Image'.\n");
    report.Write("\n***** Skipping all of this file! *****\n\n");
}

// `claim` counts from 1, so callers add one to their index.
void ReportCutOffClaim(TextFile& report, int claim) {
    report.Write(FormatText("\n*** WARNING: Incomplete claim #%d at end of file has no claim "
                            "trailer (90)\n",
                            claim));
    report.Write("***   record. The file may have been cut short. This claim was not "
                 "processed.\n\n");
}

// Clears what the list scan fills for each claim, so that a claim lacking a record does not show
// the previous claim's values. The batch's provider ids and practice address are left alone on
// purpose: later claims of the batch have no 10 record of their own.
void ClearScannedFields(Ub92ClaimRecord& r) {
    r.patient_name.Clear();
    r.statement_from.Clear();
    r.statement_to.Clear();
    r.type_of_bill.Clear();
    r.source_of_payment[0].Clear();
    r.cert_ssn_hic_id[0].Clear();
    r.payer_name[0].Clear();
    r.provider_no[0].Clear();
}

} // namespace

// ---- fields and records --------------------------------------------------------------

std::string CopyNsfField(std::string_view record, size_t position, size_t length, unsigned flags) {
    // The length is bounded by the record so that a large one asks for no needless room; the three
    // bytes more are what MakeNsfField requires.
    std::string text(std::min(length, record.size()) + 3, '\0');
    text.resize(MakeNsfField(record, position, length, flags, text.data()));
    return text;
}

namespace {

// ReadNsfRecordText without the last step: the record's bytes as the file
// holds them, not yet made into a record (MakeRecord).
bool ReadNsfRecordBytes(TextFile& file, bool wrapped, std::string& record, int64_t* cutAt) {
    std::string_view line;
    // A line holds at most 350 characters: the rest of a longer one is
    // dropped up to its line end, so that it is never read as records of
    // its own.
    auto readLine = [&]() {
        // The start is noted only while the caller's value is negative, so cutAt ends up at the
        // first line that was cut. Callers must set it to a negative value beforehand.
        const int64_t start = cutAt != nullptr && *cutAt < 0 ? file.Tell() : -1;
        bool cut = false;
        if (!file.ReadLineView(line, kLineLimit, &cut)) return false;
        if (cut && start >= 0) *cutAt = start;
        // The line end and any CR before it.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        return true;
    };
    if (!readLine()) return false;
    if (!wrapped) {
        record.assign(line);
    } else {
        record.assign(line.substr(0, kWrapWidth));
        for (int piece = 1; piece < 4; ++piece) {
            // Each piece is filled up to its full 80 columns before the next is added. If the
            // second line has only 60 characters, the third still starts at column 161; without
            // this every later field would shift.
            record.resize(kWrapWidth * static_cast<size_t>(piece), ' ');
            // A file that ends inside a wrapped record still yields the pieces read so far. Only a
            // missing first line counts as the end.
            if (!readLine()) break;
            record.append(line.substr(0, kWrapWidth));
        }
    }
    return true;
}

// Whether a record read by ReadNsfRecordBytes is of one of the types the
// claim list looks at. Making the record changes no byte into a digit, so
// its type reads as these digits made or not.
bool IsListedRecordType(std::string_view bytes) {
    // Lets through types 10, 20, 30, 40 and 90. A further type handled in BuildNsfClaimList has to
    // be admitted here too, or its records are skipped before the list sees them.
    if (bytes.size() < 2 || bytes[1] != '0') return false;
    const char first = bytes[0];
    return first == '1' || first == '2' || first == '3' || first == '4' || first == '9';
}

} // namespace

bool ReadNsfRecordText(TextFile& file, bool wrapped, std::string& record, int64_t* cutAt) {
    // On false the record is not made to full length, so its contents should not be used.
    if (!ReadNsfRecordBytes(file, wrapped, record, cutAt)) return false;
    MakeRecord(record);
    return true;
}

bool IsNsfFile(TextFile& file) {
    file.Seek(0, SEEK_SET);
    // The header must be among the first 101 lines; text ahead of it is passed over.
    if (!FindHeaderLine(file, 101)) {
        file.Seek(0, SEEK_SET);
        return false;
    }
    const int64_t header = file.Tell();
    const bool wrapped = IsFileWrappedAt80(file);
    std::string record;
    int counted = 0;
    while (ReadNsfRecordText(file, wrapped, record)) {
        const std::string_view type = TypeOf(record);
        if (type == "10" || type == "20") ++counted;
        if (type == "20") break;
    }
    // Two is what one 10 record followed by a 20 gives. A 20 with no batch header gives one, and a
    // second 10 before the 20 gives three; both are refused. On refusal the file is back at its
    // start, on success at its 01 line.
    if (counted != 2) {
        file.Seek(0, SEEK_SET);
        return false;
    }
    file.Seek(header, SEEK_SET);
    return true;
}

void ReadNsfFileHeader(Ub92ClaimRecord& record, std::string_view header) {
    Put(record.submitter_id, header, 47, 21);
    // Columns 190 to 192. ReadNsfClaim compares this version with "050" to choose the column
    // layout.
    Put(record.nsf_version, header, 190, 3);
}

// Leaves the file just after the 01 record. The wrapped flag found here is what ReadNsfClaim and
// ReadNsfBatchHeader need as their argument.
bool ReadNsfSubmitterRecord(TextFile& file, Ub92ClaimRecord& record, bool* wrappedOut) {
    file.Seek(0, SEEK_SET);
    if (!FindHeaderLine(file, 0)) return false;
    const bool wrapped = IsFileWrappedAt80(file);
    if (wrappedOut != nullptr) *wrappedOut = wrapped;
    std::string header;
    if (!ReadNsfRecordText(file, wrapped, header)) return false;
    header.resize(193, ' ');
    ReadNsfFileHeader(record, header);
    return true;
}

std::string SourceOfPaymentName(char code) {
    // Other code looks only at the first letter of the result. An unknown code, a blank or the
    // letter O gives "ZZ", whose 'Z' is one of the two sources that make a "G2" physician id the
    // main one.
    switch (code) {
    case '1':
        return "DS";
    case '2':
        return "LI";
    case '3':
        return "LM";
    case '4':
        return "MB";
    default:
        break;
    }
    if (code >= 'A' && code <= 'Z' && code != 'O') return std::string(1, code);
    return "ZZ";
}

bool ChooseBatchProviderId(Ub92ClaimRecord& r) {
    // Picks one of the five batch ids by payer A's source letter and puts it over provider_no[0].
    // If the chosen id is blank, it returns false and leaves the number as it was. The caller
    // decides whether an existing number may be replaced: ReadRecord30 asks first, the claim list
    // does not.
    const std::string_view source = r.source_of_payment[0].View();
    const char c = source.empty() ? ' ' : source[0];
    int id;
    switch (c) {
    case 'C':
        id = 0;
        break;
    case 'D':
        id = 1;
        break;
    case 'H':
    case 'V':
        id = 2;
        break;
    case 'G':
    case 'P':
        id = 3;
        break;
    default: {
        // Source 'I' needs the payer's name: a BCBS name takes id 3, and a name with MEDICAID or
        // SALUD id 1. All the rest take id 4, except a blank source, which takes id 3. The
        // searches are in upper case, as MakeRecord leaves the text.
        const std::string name = r.payer_name[0].Str();
        if (c == 'I' && IsBcbsName(name, name.size()))
            id = 3;
        else if (c == 'I' && (name.find("MEDICAID") != std::string::npos ||
                              name.find("SALUD") != std::string::npos))
            id = 1;
        else
            id = IsBlankByte(c) ? 3 : 4;
    }
    }
    const auto& chosen = r.batch_provider_id[static_cast<size_t>(id)];
    if (chosen.IsBlank()) return false;
    r.provider_no[0].Assign(chosen.View());
    return true;
}

void NormalizeProviderQualifier(FieldRef id, FieldRef qualifier, bool is837) {
    // Run this once for each stored id. Its own results are not among the codes tested, so on a
    // second run "EIN" would fall into the last branch and become "PIN" or "UPIN".
    if (!is837 || id.IsBlank()) return;
    std::string q(qualifier.View());
    for (char& c : q)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (q == "24" || q == "EI") {
        qualifier.Assign("EIN");
    } else if (q == "34" || q == "SY") {
        qualifier.Assign("SSN");
    } else if (q == "1G") {
        qualifier.Assign("UPIN");
    } else {
        const std::string_view text = id.View();
        // One letter followed by five digits, such as A12345, is taken for a UPIN; any other id
        // gets "PIN". The length test comes first, so the loop stays within the text.
        bool upin = text.size() == 6 && IsAlphaByte(text[0]);
        for (size_t i = 1; upin && i < 6; ++i)
            upin = IsDigitByte(text[i]);
        qualifier.Assign(upin ? "UPIN" : "PIN");
    }
}

bool IsNsfLineUsed(const Ub92ClaimRecord& r, size_t slot) {
    if (slot >= kServiceLineSlots) return false;
    // Text counts as present when it is neither blank nor one of the given zero forms. The forms
    // follow the field widths: five or nine zeros for rates, four or seven for units, and for
    // amounts "0.00" from a blank field or "00000000.00" from ten zeros.
    auto present = [](std::string_view text, std::initializer_list<std::string_view> zeros) {
        if (IsBlank(text)) return false;
        for (std::string_view zero : zeros)
            if (text == zero) return false;
        return true;
    };
    if (present(r.revenue_code[slot].View(), {"000"})) return true;
    if (present(r.total_charges[slot].View(), {"00000000.00", "0.00"}) ||
        present(r.non_covered_charges[slot].View(), {"00000000.00", "0.00"}))
        return true;
    if (present(r.hcpcs_rates[slot].View(), {"00000", "000000000"})) return true;
    if (present(r.service_units[slot].View(), {"0000", "0000000"})) return true;
    if (!r.modifier1[slot].IsBlank() || !r.modifier2[slot].IsBlank()) return true;
    // Box 49 counts unless it is a number equal to zero: "0000" does not, "0012" and "AB" do. The
    // service date is not looked at, so a line with nothing but a date is unused.
    const std::string box49 = r.box49[slot].Str();
    if (!IsBlank(box49)) {
        char* end = nullptr;
        const double value = std::strtod(box49.c_str(), &end);
        const bool number = end != box49.c_str() && IsBlank(std::string_view(end));
        if (!number || value != 0.0) return true;
    }
    return false;
}

void ClearNsfLine(Ub92ClaimRecord& r, size_t slot) {
    if (slot >= kServiceLineSlots) return;
    // The service date is left to the caller. The modifiers need no clearing after a failed
    // IsNsfLineUsed, since that already means both are blank.
    r.revenue_code[slot].Clear();
    r.hcpcs_rates[slot].Clear();
    r.service_units[slot].Clear();
    r.total_charges[slot].Clear();
    r.non_covered_charges[slot].Clear();
    r.box49[slot].Clear();
}

// ---- one claim ---------------------------------------------------------------------------

void ReadNsfClaim(Ub92ClaimRecord& r, TextFile& file, const NsfReadContext& context, bool wrapped,
                  int64_t* batchPosition, int64_t* claimPosition) {
    // Reads from the current position up to the claim's trailer or the end of the file. The record
    // must come with its version set and, for a claim that starts at its 20 record, with the batch
    // fields stored. The two positions are written only when the matching record is met.
    r.closed_on_difference = 0;
    ClaimState state;
    state.context = &context;
    // A comparison of text, so "041" and an empty version both take the older layout.
    state.newer = std::string_view(r.nsf_version.View()) >= std::string_view("050");
    std::string rec;
    bool trailerAnnounced = false;
    for (;;) {
        const int64_t position = file.Tell();
        if (!ReadNsfRecordText(file, wrapped, rec)) break;
        const std::string_view type = TypeOf(rec);
        // The sum covers the claim's own records, not those of file or batch, so the same claim
        // gives the same sum in another batch. It goes on from the value already in claim_crc,
        // which the caller must have set.
        if (type != "01" && type != "10" && type != "95" && type != "99")
            r.claim_crc = Crc32String(rec, r.claim_crc);
        if (type == "10") {
            if (batchPosition != nullptr) *batchPosition = position;
            ReadRecord10(r, rec, context);
        } else if (type == "20") {
            if (claimPosition != nullptr) *claimPosition = position;
            ReadRecord20(r, rec, state);
        } else if (type == "21") {
            // counted in the CRC only
        } else if (type == "22") {
            Put(r.wrc_1, rec, 180, 2);
            Put(r.wrc_2, rec, 182, 3);
        } else if (type == "30") {
            ReadRecord30(r, rec, state);
        } else if (type == "31") {
            ReadRecord31(r, rec, state);
        } else if (type == "32") {
            ReadRecord32(r, rec, state);
        } else if (type == "40") {
            ReadRecord40(r, rec, state);
        } else if (type == "41") {
            ReadRecord41(r, rec);
        } else if (type == "50" || type == "60" || type == "61") {
            // Advances by the lines kept, not by those in the record, so that records of all three
            // types fill one unbroken run of slots.
            state.slot += ReadServiceLines(r, rec, type, state);
        } else if (type == "70") {
            ReadRecord70(r, rec, state);
        } else if (type == "77" && At(rec, 25) == 'N') {
            ReadNsfNoteRecord(r, rec);
        } else if (type == "80") {
            ReadRecord80(r, rec, state);
        } else if (type == "88") {
            ReadRecord88(r, rec);
        } else if (type == "89") {
            ReadRecord89(r, rec);
        } else if (type == "90") {
            Put(r.nsf_remarks_1, rec, 83, 110);
            // A '1' in column 42 of the trailer announces a 91 record with more remarks, and
            // reading goes on until that has come. Otherwise the claim ends here, with the file at
            // the next record.
            trailerAnnounced = At(rec, 42) == '1';
            if (!trailerAnnounced) break;
        } else if (type == "91") {
            Put(r.nsf_remarks_2, rec, 25, 82);
            if (trailerAnnounced) break;
        } else {
            r.unknown_records.push_back(UnknownText(rec));
        }
    }

    // Payer A's class.
    if (context.insurances != nullptr && context.options != nullptr) {
        int32_t destination = CARR_UNKNOWN;
        if (context.carrierMemo != nullptr)
            context.carrierMemo->Classify(r, 0, destination, *context.insurances,
                                          context.extraPayerNames, *context.options,
                                          context.paperPolicy);
        else
            ClassifyCarrierClass(r, 0, destination, *context.insurances, context.extraPayerNames,
                                 *context.options, context.paperPolicy, true);
    }

    // The patient and the insured are joined with the last name first, physicians with it last:
    // "DOE JOHN A" against "JOHN A DOE".
    r.patient_name.Assign(Joined(
        {r.patient_last_name.View(), r.patient_first_name.View(), r.patient_middle_name.View()}));
    r.insured_name[0].Assign(Joined({r.insured_last_name[0].View(), r.insured_first_name[0].View(),
                                     r.insured_middle_name[0].View()}));
    r.attending_name.Assign(Joined({r.attending_first_name.View(), r.attending_middle_name.View(),
                                    r.attending_last_name.View()}));
    r.operating_name.Assign(Joined({r.operating_first_name.View(), r.operating_middle_name.View(),
                                    r.operating_last_name.View()}));
    for (size_t k = 0; k < 2; ++k)
        r.other_phys_name[k].Assign(
            Joined({r.other_phys_first_name[k].View(), r.other_phys_middle_name[k].View(),
                    r.other_phys_last_name[k].View()}));
    // An empty date (most slots) is neither.
    for (size_t i = 0; i < kServiceLineSlots; ++i)
        if (r.service_date[i].text[0] != '\0' &&
            (r.service_date[i] == "00000000" || r.service_date[i] == "000000"))
            r.service_date[i].Clear();
    // The default waits until the end because the 70 records fill this field only while it is
    // blank; set earlier, it would shut out the file's own value.
    if (r.procedure_coding_method.IsBlank())
        r.procedure_coding_method.Assign(context.defaultCodingMethod);
}

void ReadNsfBatchHeader(Ub92ClaimRecord& record, TextFile& file, const NsfReadContext& context,
                        bool wrapped, int64_t position) {
    // For claims whose offset points at a 20 record. The position is the one BuildNsfClaimList
    // puts into batchHeaders for that offset.
    StoreNsfBatchHeader(record, ReadNsfBatchHeaderText(file, wrapped, position), context);
}

std::string ReadNsfBatchHeaderText(TextFile& file, bool wrapped, int64_t position) {
    // A negative position stands for a claim with no batch header. It gives an empty text, as does
    // a record there that is not a 10, and StoreNsfBatchHeader then changes nothing.
    if (position < 0) return {};
    const int64_t back = file.Tell();
    std::string rec;
    file.Seek(position, SEEK_SET);
    if (!ReadNsfRecordText(file, wrapped, rec) || TypeOf(rec) != "10") rec.clear();
    // Puts the file back where it was, so the lookup can be made between other reads without
    // disturbing them.
    file.Seek(back, SEEK_SET);
    return rec;
}

void StoreNsfBatchHeader(Ub92ClaimRecord& record, std::string_view rec,
                         const NsfReadContext& context) {
    if (!rec.empty()) ReadRecord10(record, rec, context);
}

// ---- the claim list ------------------------------------------------------------------------

bool BuildNsfClaimList(ProgressDisplay* dialog, TextFile& file, Ub92ClaimRecord& record,
                       const NsfReadContext& context, Ub92ClaimList& list,
                       CInsuranceFile*& firstFile, NsfBatchHeaders* batchHeaders) {
    // False means the report could not be started, the file is not in this format, or it holds too
    // many claims; the list is empty then. bad_input_format is set for the second case only.
    list.Clear();
    firstFile = nullptr;
    // 1
    TextFile report;
    if (!StartClaimList(dialog, report)) return false;
    record.bad_input_format = 0;

    // 2
    if (!IsNsfFile(file)) {
        record.bad_input_format = 1;
        ReportNotNsf(report);
        report.Close();
        return false;
    }

    // 3
    file.Seek(0, SEEK_SET);
    // IsNsfFile has already found this header, so the search cannot come back empty here.
    FindHeaderLine(file, 0);
    const bool wrapped = IsFileWrappedAt80(file);
    std::string rec;
    ReadNsfRecordText(file, wrapped, rec); // the 01 record
    ResetUb92ClaimRecord(record, -1, true);

    // 4, 5
    std::vector<ClaimListEntry> entries;
    // These two outlive the single claim: every claim up to the next 10 record takes its tax id
    // and header position from here.
    std::string batchTaxId;
    int64_t batchHeader = -1;
    bool atEnd = false;
    while (!atEnd) {
        const int64_t entered = static_cast<int64_t>(entries.size());
        if (entered > 0 && entered % 10 == 0) {
            if (dialog != nullptr) dialog->SetOfCounter(std::to_string(entered));
            PumpMessages();
        }
        ClaimListEntry entry;
        entry.file_offset = file.Tell();
        // Starting values only; both are replaced from the record once the claim has been routed.
        entry.carrier_class = CARR_UNKNOWN;
        entry.state_number = 82;
        record.claim_number = static_cast<int32_t>(entered);
        ClearScannedFields(record);
        bool started = false;
        bool complete = false;
        for (;;) {
            const int64_t position = file.Tell();
            int64_t cutAt = -1;
            if (!ReadNsfRecordBytes(file, wrapped, rec, &cutAt)) {
                atEnd = true;
                break;
            }
            // Keeps only the first overlong line of the file, with the number of its claim counted
            // from 1. A later one finds lineStart already set.
            if (cutAt >= 0 && context.longLine != nullptr && context.longLine->lineStart < 0) {
                context.longLine->lineStart = cutAt;
                context.longLine->claim = static_cast<int>(entered) + 1;
            }
            // Most records of a claim are of types the list does not look
            // at: they are not made into records.
            if (!IsListedRecordType(rec)) continue;
            MakeRecord(rec);
            const std::string_view type = TypeOf(rec);
            if (type == "10") {
                // A claim that opens a batch is entered at its 10 record, later ones of the batch
                // at their 20. Reading from the entry thus brings the batch fields only for the
                // first, which is why batchHeaders is kept for the others.
                entry.file_offset = position;
                started = true;
                batchHeader = position;
                batchTaxId = CopyNsfField(rec, 8, 10);
                RemoveBlanksAndDashes(batchTaxId);
                for (size_t i = 0; i < 5; ++i)
                    Put(record.batch_provider_id[i], rec, 22 + 13 * i, 13);
                Put(record.practice_address, rec, 122, 25);
                Put(record.practice_city, rec, 147, 14);
                Put(record.practice_state_text, rec, 161, 2);
                Put(record.practice_zip, rec, 163, 9);
            } else if (type == "20") {
                if (!started) entry.file_offset = position;
                started = true;
                // Thirty columns take in last name, first name and middle initial together, 20 + 9
                // + 1, in one step.
                Put(record.patient_name, rec, 25, 30);
                Put(record.statement_from, rec, 133, 8);
                Put(record.statement_to, rec, 141, 8);
            } else if (type == "30" && SequenceOf(rec) == 1) {
                Put(record.source_of_payment[0], rec, 25, 1, kNsfAsIs);
                std::string cert = CopyNsfField(rec, 35, 19);
                RemoveBlanksAndDashes(cert);
                record.cert_ssn_hic_id[0].Assign(cert);
                std::string name = CopyNsfField(rec, 56, 23);
                StripCharacters(name, kPayerNameCleanup);
                record.payer_name[0].Assign(name);
                std::string provider = CopyNsfField(rec, 160, 13);
                RemoveBlanksAndDashes(provider);
                entry.provider_number = provider;
                record.provider_no[0].Assign(provider);
                entry.tax_id = batchTaxId;
                record.federal_tax_id.Assign(batchTaxId);
            } else if (type == "40" && SequenceOf(rec) == 1) {
                Put(record.type_of_bill, rec, 25, 3, kNsfAsIs);
                entry.type_of_bill = record.type_of_bill.Str();
            } else if (type == "90") {
                complete = true;
                break;
            }
        }
        if (!complete) {
            // A claim the end of the file cut off is not entered.
            if (started) ReportCutOffClaim(report, static_cast<int>(entered) + 1);
            break;
        }
        // One claim more than the list takes ends the file's list.
        if (entered >= context.maxClaims) {
            WriteToProcessLog(FormatText(
                "***ERROR*** Claim file contains more than %d claims. \n            Distribute "
                "these claims in different files containing each less \n            than %d "
                "claims and reprocess them.\n",
                static_cast<int>(context.maxClaims), static_cast<int>(context.maxClaims)));
            WriteToProcessLog(
                FormatText("Total claims in %u\n", static_cast<unsigned>(entered + 1)));
            ++LogCounters().hcfa;
            report.Close();
            list.Clear();
            return false;
        }

        bool chosen = false;
        std::string sourceBefore;
        if (!context.skipPinOverwrite) {
            // The provider number is chosen before routing, and the source is remembered because
            // routing can change it.
            sourceBefore = record.source_of_payment[0].Str();
            chosen = ChooseBatchProviderId(record);
        }
        CInsuranceFile* carrierFile = nullptr;
        if (context.insurances != nullptr && context.insuranceFiles != nullptr &&
            context.options != nullptr)
            carrierFile = RouteClaimToCarrierFile(record, *context.insurances,
                                                  *context.insuranceFiles, *context.options,
                                                  context.extraPayerNames, context.carrierMemo);
        entry.carrier_class = record.carrier_class;
        entry.state_number = record.carrier_state_number;
        entry.insurance_file = carrierFile;
        if (!context.skipPinOverwrite) {
            // A second try, made only when the first found no id and routing has changed the
            // source, which may point to another of the batch's ids.
            if (!chosen && record.source_of_payment[0].Str() != sourceBefore)
                ChooseBatchProviderId(record);
            if (!record.provider_no[0].IsBlank())
                entry.provider_number = record.provider_no[0].Str().substr(0, 13);
        }
        // Keyed by the offset the claim is entered at. The value is -1 when no 10 record has come
        // before, which ReadNsfBatchHeaderText accepts.
        if (batchHeaders != nullptr) (*batchHeaders)[entry.file_offset] = batchHeader;
        entries.push_back(entry);
    }

    // 6
    if (dialog != nullptr) {
        dialog->SetPhaseLine("Sorting claim list");
        dialog->SetOfCounter(std::to_string(entries.size()));
    }
    OrderClaimListIntoBatches(entries, list, true);
    report.Close();
    // Taken from the list after sorting, so it belongs to the first claim in batch order, which
    // need not be the first in the file.
    if (!list.entries.empty()) firstFile = list.entries.front().insuranceFile;
    return true;
}

} // namespace corvix
