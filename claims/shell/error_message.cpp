/*
 * Holds the catalogue of numbered claim-form messages and looks them up by number. The constructor
 * fills the whole table, ErrorMessages hands out one shared constant instance, and Find walks the
 * rows and returns a pointer to the matching one. The first request builds the catalogue and later
 * ones only read it. Nothing here changes a row after construction, so a returned pointer holds as
 * long as the catalogue does. The texts are fixed and carry no claim data; deciding which message
 * fits a claim is left to the caller.
 */
#include "claims/shell/error_message.h"

namespace corvix {
namespace {

// Messages 132, 134 and 136 name the payer's information line; the catalogue
// refers to it in words rather than carrying a number that could go stale.
const char kPayerPhone[] = "its information line";

} // namespace

// The whole catalogue is built here, so adding, dropping or rewording a message means changing
// this list. A number must be used only once, because Find stops at the first match and a second
// row with that number could not be reached. Numbers from 101 up follow the box of the form they
// are about: 503 concerns box 5, 914 box 9 and 1105 box 11c. The rows stand in ascending order,
// which helps a reader spot a free number, but the lookup does not rely on it.
CErrorMessage::CErrorMessage() {
    // A row starts with its severity and its number, the two fields Find reads. The rows of
    // severity 2, apart from 1107, open with the word "Warning", so wording and severity should be
    // changed together. Rows 132, 134 and 136 wrap their first part in std::string because two
    // character arrays cannot be joined with +. The text of 134 contains the single byte 0x92, an
    // apostrophe in Windows-1252 but not valid UTF-8 by itself, so code that displays or converts
    // these texts cannot assume plain ASCII.
    entries_ = {
        {0, 0, 0, " "},
        {0, 2, 0, "utl_validate_numeric failed"},
        {0, 3, 0, "utl_string_to_upper failed"},
        {1, 101, 5,
         "Invalid entry in box 1 (Insurance Plan). One must be checked, and no more than one "
         "checked."},
        {1, 102, 12, "Missing entry in box 1a (Insured's I.D. Number)."},
        {2, 105, 10,
         "Warning - Box 1 and Box 11c. Worker's Compensation claims cannot be sent electronically. "
         "Dropping to paper."},
        {1, 109, 12, "Invalid Insured ID in box 1a."},
        {1, 110, 12,
         "Invalid Medicaid-Cimarron Insured ID in box 1a. It is not in the list of the authorized "
         "insured Ids for Cimarron."},
        {1, 111, 12,
         "Invalid TENNCARE Insured ID in box 1a. It must have the following format: 17 alpha "
         "numeric consisting of 6 alpha numeric prefix + social security number of insured + two "
         "digit patient relationship identifier."},
        {1, 113, 5,
         "Box 11c corresponds to a payer that requires MEDICARE to be checked. Change payer or "
         "check box 1 correctly."},
        {1, 114, 6,
         "Box 11c corresponds to a payer that requires MEDICAID to be checked. Change payer or "
         "check box 1 correctly."},
        {1, 115, 7,
         "Box 11c corresponds to a payer that requires CHAMPUS or CHAMPVA to be checked. Change "
         "payer or check box 1 correctly."},
        {1, 118, 43,
         "Invalid birthdate for the specified Medicaid-Cimarron Insured ID in box 1a. Verify that "
         "the Insured ID and/or Patient Birthdate is correct."},
        {1, 120, 12,
         "Invalid Medicaid-PHP Insured ID in box 1a. It is not in the list of the authorized "
         "insured Ids for Presybterian Health Plan Medicaid claims."},
        {1, 121, 12,
         "Invalid PHP Insured ID in box 1a. It is not in the list of the authorized insured Ids "
         "for commercial Presybterian Health Plan claims."},
        {1, 126, 12,
         "Invalid Cimarron (UNM Care) Insured ID in box 1a. It is not in the list of the "
         "authorized insured Ids for Cimarron (UNM Care) claims."},
        {1, 127, 14,
         "Invalid birthdate for the specified Cimarron (UNM Care) Insured ID in box 1a. Verify "
         "that the Insured ID and/or Patient Birthdate is correct."},
        {1, 128, 12,
         "Invalid Qualmed of NM Insured ID in box 1a. It is not in the list of the authorized "
         "insured Ids for Qualmed of NM claims."},
        {1, 129, 14,
         "Invalid birthdate for the specified Qualmed of NM Insured ID in box 1a. Verify that the "
         "Insured ID and/or Patient Birthdate is correct."},
        {1, 130, 12,
         "Invalid Cimarron Commercial Insured ID in box 1a. It is not in the list of the "
         "authorized insured Ids for Cimarron Commercial claims."},
        {1, 131, 14,
         "Invalid birthdate for the specified Cimarron Commercial Insured ID in box 1a. Verify "
         "that the Insured ID and/or Patient Birthdate is correct."},
        {1, 132, 14,
         std::string("Charges incurred while the patients coverage was not in effect are not "
                     "eligible for reimbursement. Please contact Cimarron at ") +
             kPayerPhone + " with any questions."},
        {1, 133, 14,
         "Charges incurred while the patients coverage was not in effect are not eligible for "
         "reimbursement. Please contact PHP with any questions."},
        {2, 134, 12,
         std::string("Warning - This member is enrolled in a different coverage plan than the one "
                     "shown in box 11c. It is being processed for the correct coverage plan. If "
                     "you need information regarding this member\x92"
                     "s eligibility contact Cimarron at ") +
             kPayerPhone + ". The full text of this warning is issued only once per run."},
        {2, 135, 12, "Warning - Redirecting to correct coverage plan."},
        {2, 136, 12,
         std::string(
             "Warning - Using the social security number in box 1a (instead of the Member number "
             "printed on their ID card) means that the claim cannot be automatically forwarded to "
             "the proper coverage plan at Cimarron and may error. Resubmit claims with the Member "
             "number to avoid this warning. If you need information regarding this member's "
             "eligibility please contact Cimarron at ") +
             kPayerPhone + ". This warning is issued only once per run."},
        {1, 201, 13,
         "Invalid entry in box 2 (Patient's Name). First and last name must be present."},
        {2, 202, 13,
         "Warning - Box 2 (Patient Name) has what might be a title at the beginning of the name. "
         "It will be sent as is, but if it is a title you must remove it as the insurance company "
         "may not recognize the name properly."},
        {2, 203, 13,
         "Warning: parts of the name entered in box 2 (Patient's Name) contained digits so they "
         "were removed. This may cause middle names to appear as first names, etc so review before "
         "sending."},
        {1, 301, 14,
         "Invalid entry in box 3 (Patient's Birthdate). Must be numeric and of the form mmddyy or "
         "mmddyyyy. '-' or '/' as separators are permitted."},
        {1, 302, 15,
         "Invalid entry in box 3 (Patient's Sex). One must be checked, and no more than one "
         "checked."},
        {1, 303, 14, "Missing entry in box 3 (Patient's Birthdate)."},
        {2, 304, 14,
         "Warning: Your birthdates only have 6 digits and therefore are not Y2K compliant, so the "
         "program is supplying the century for you. If any birth date is 100 yrs or older, the "
         "program will supply an INCORRECT century, unless you enter the proper birth date in "
         "Patient Data (call for instructions). This warning is issued only once per run."},
        {1, 401, 17,
         "Missing or invalid entry in box 4 (Insured's Name). First and last name must be present "
         "when box 6 (Patient Relationship) not 'self'."},
        {1, 404, 17,
         "The patient relationship is 'self' but there are different names in box 2 (Patient Name) "
         "and box 4 (Insured Name)."},
        {1, 405, 19,
         "Box 6 (Patient relationship) must be 'self' when box 4 (Insured Name) is marked 'SAME'."},
        {2, 406, 17,
         "Warning - Box 4 (Insured's Name) has what might be a title at the beginning of the name. "
         "It will be sent as is, but if it is a title you must remove it as the insurance company "
         "may not recognize the name properly."},
        {2, 407, 17,
         "Warning - Since 'SAME' was found in the Insured's Name or the Patient Relationship is "
         "Self, any blank fields in the Insured Name, Address, Date of Birth, Sex and Phone are "
         "being copied from the corresponding Patient boxes. This warning is issued only once per "
         "run."},
        {2, 408, 17,
         "Warning - Since 'SAME' was found in the Insured's Address or the Patient Relationship is "
         "Self, any blank fields in the Insured Address, City, State and Zip are being copied from "
         "the Patient Address boxes. This warning is issued only once per run."},
        {2, 409, 17,
         "Warning: parts of the name entered in box 4 (Insured's Name) contained digits so they "
         "were removed. This may cause middle names to appear as first names, etc so review before "
         "sending."},
        {1, 501, 18,
         "Missing or invalid entry in box 5 (Patient's Address). Must have address, city, state "
         "and zip. (Note: To guarantee correct recognition, put commas between city and state)."},
        {1, 502, 25,
         "Invalid entry in box 5 (Patient's State). Missing or Invalid abbreviation. (Note: To "
         "guarantee correct recognition, put commas between city and state)."},
        {1, 503, 31, "Invalid entry in box 5 (Patient's Zip). Zip doesn't correspond to state."},
        {1, 504, 31, "Invalid entry in box 5 (Patient's Zip)."},
        {1, 505, 32,
         "Invalid entry in box 5 (Patient's Phone). If entered, it must have an area code."},
        {1, 506, 32, "Invalid entry in box 5 (Patient's Phone). Must contain only digits."},
        {4, 601, 19,
         "Invalid entry in box 6 (Patient Relationship to Insured). Must check one (and have no "
         "more than one checked)."},
        {1, 602, 20,
         "For Medicare claims, box 6 (Patient Relationship to Insured) must be checked if box 2 "
         "(Patient Name) not identical to box 4 (Insured Name)."},
        {1, 603, 19,
         "For BCBS claims, box 6 (Patient Relationship to Insured) must have one checked, but only "
         "Self, Spouse or Child is allowed."},
        {1, 604, 19,
         "For Medicare claims, box 6 (Patient Relationship to Insured) must be checked Self."},
        {1, 605, 19,
         "For Medicare claims, if box 6 (Patient Relationship to Insured) is not blank or Self, "
         "there must be an Insured Name."},
        {1, 606, 19,
         "Invalid patient relationship. Must be in the range 01-43 or 99. Note: Not every "
         "insurance company will accept all of the codes in this range."},
        {1, 702, 30,
         "Invalid entry in box 7 (Insured's State). Missing or Invalid abbreviation. (Note: To "
         "guarantee correct recognition, put commas between city and state)."},
        {1, 704, 36, "Invalid entry in box 7 (Insured's Zip). Zip doesn't correspond to state."},
        {1, 705, 36, "Invalid entry in box 7 (Insured's Zip)."},
        {1, 706, 37,
         "Invalid entry in box 7 (Insured's Phone). If entered, it must have an area code."},
        {1, 707, 23, "Insured's address required on claims with patient less than 18 yrs old."},
        {1, 708, 23,
         "Incomplete address in box 7 (Insured's Address). This company may not require an "
         "address, but if its present it must be complete."},
        {1, 709, 23, "Insured's address is required for this insurance company."},
        {1, 710, 37,
         "Invalid entry in box 7 (Insured's Phone). If entered, it must be all digits."},
        {1, 801, 26, "Invalid entry in box 8 (Patient Marital Status). Only check one."},
        {1, 803, 34, "Invalid entry in box 8 (Patient Student Status). Only check one."},
        {1, 901, 38,
         "Invalid entry in box 9 (Other Insured's Name). First and last name must be present."},
        {1, 902, 46,
         "Invalid entry in box 9b (Other Insured's Date of Birth). Must be numeric and of the form "
         "mmddyy or mmddyyyy. '-' or '/' as separators are permitted."},
        {1, 903, 47,
         "Invalid entry in box 9b (Other Insured's Sex). Must check one (and have no more than one "
         "checked)."},
        {1, 905, 57,
         "Box 9d (Insurance Plan Name or Program Name) not found in valid Medigap code list (code "
         "must be at the beginning of the field)."},
        {1, 906, 40,
         "Box 9a (Other Insured's Policy or Group Number) on Medigap claims must have MEDIGAP "
         "followed by a policy/group number."},
        {1, 907, 57,
         "Box 9d (Insurance Plan Name or Program Name) is required when box 11d (Is There Another "
         "Health Plan?) is marked 'Yes'."},
        {2, 908, 38,
         "Warning - Box 9 (Other Insured's Name) has what might be a title at the beginning of the "
         "name. It will be sent as is, but if it is a title you must remove it as the insurance "
         "company may not recognize the name properly."},
        {1, 909, 40,
         "Box 9a (Other Insured's Policy or Group Number) is required when box 11d (Is There "
         "Another Health Plan?) is marked 'Yes' or its a Medigap claim."},
        {4, 910, 40,
         "Invalid entry in box 9a (Other Insured's Policy or Group Number). Must not contain "
         "spaces for this insurance company."},
        {1, 911, 57,
         "Box 9d (Other Insurance Plan Name or Program Name) cannot contain the word 'Medicare' on "
         "a claim that has Medicare as the primary payer."},
        {2, 912, 38,
         "Warning - Since 'SAME' was found in the Other Insured's Name, the Other Insured Name, "
         "Date of Birth, Sex and Employer are being copied from the corresponding Insured boxes. "
         "This warning is issued only once per run."},
        {4, 913, 40,
         "Invalid entry in box 9a (Other Insured's Policy or Group Number). Must be at most 17 "
         "characters long and contain only alphanumeric characters (A-Z or 0-9) with no spaces or "
         "punctuation, for this insurance company."},
        {2, 914, 38,
         "Warning: parts of the name entered in box 9 (Other Insured's Name) contained digits so "
         "they were removed. This may cause middle names to appear as first names, etc so review "
         "before sending."},
        {1, 1001, 41,
         "Invalid entry in box 10a (Is Patient's Condition Related to Employment). Check only "
         "one."},
        {1, 1002, 49,
         "Invalid entry in box 10b (Is Patient's Condition Related to Auto Accident). Check only "
         "one."},
        {1, 1003, 51,
         "Box 10b (Place of accident). Valid state abbreviation required if 'Yes' is marked in "
         "10b."},
        {1, 1004, 49,
         "Invalid entry in box 10c (Is Patient's Condition Related to Other Accident). Check only "
         "one."},
        {2, 1005, 41,
         "Warning: This insurance company requires an entry in Box 10a (Is Patient's Condition "
         "Related to Employment), so the code is supplying 'N', but it is recommended that you "
         "check one. This warning is issued only once per run."},
        {2, 1006, 49,
         "Warning: This insurance company requires an entry in Box 10b or 10c (Is Patient's "
         "Condition Related to auto/other accident), so the code is supplying 'N', but it is "
         "recommended that you check one. This warning is issued only once per run."},
        {1, 1101, 43,
         "Invalid entry in box 11a (Insured's Date of Birth). Must be numeric and of the form "
         "mmddyy or mmddyyyy. '-' or '/' as separators are permitted."},
        {1, 1102, 44, "Invalid entry in box 11a (Insured's Sex). Check only one."},
        {1, 1103, 56, "Missing entry in 11c (Insurance Plan Name or Program Name)."},
        {1, 1104, 59,
         "Invalid entry in 11d (Is There Another Health Benefit Plan?). Only check one."},
        {4, 1105, 56,
         "The commercial carrier listed on the claim was not found in PAYOR.DAT. Please confirm "
         "that you are spelling the carrier name as it appears in PAYOR.DAT."},
        {1, 1106, 39, "This insurance carrier requires a group policy # in box 11."},
        {2, 1107, 56,
         "The insured ID you put in Box 1A does not match the payer you are trying to send to. The "
         "claim is being re-routed to the payer associated with the ID you have entered."},
        {1, 1108, 39,
         "Box 1a (Insured Id) cannot be the same as the box 11 (Insured's Policy Group Number) for "
         "this insurance company."},
    };
}

// Walks the rows from the top, so a lookup costs at most one pass over the table. Find(105), for
// example, passes 0, 2, 3, 101 and 102 and returns the next row, which has severity 2. The row
// belongs to the catalogue: the caller must not delete it, nor keep the pointer longer than the
// object it was asked of. The lookup changes nothing, so it can be repeated freely.
const CErrorMessage::Entry* CErrorMessage::Find(int number) const {
    // The row has to be taken by reference. With a copy, the address returned below would be that
    // of a loop variable which is gone when the function returns.
    for (const auto& e : entries_) {
        // A row of severity 9 acts as an end mark: the search stops there, and neither that row
        // nor one behind it can be found. The rows listed in the constructor use severities 0, 1,
        // 2 and 4, so with them the loop runs to the end of the table. Do not give a real message
        // severity 9, since that would hide it and whatever follows it. The test has to stay ahead
        // of the number comparison, or the end mark itself could be returned.
        if (e.severity == 9) break;
        // The number alone decides, whatever the severity of the row. Number 0 is a match like the
        // others: it returns the first row, whose text is a single blank, so a caller that passes
        // 0 gets a valid pointer and not null.
        if (e.number == number) return &e;
    }
    // Reached for a number that is not in the table, such as 104, which lies in the gap between
    // 102 and 105, or a negative one. Callers have to test for null before they read the severity
    // or the text, above all when the number comes from data and not from a constant in the code.
    return nullptr;
}

// Gives access to the one catalogue shared by its callers. It is returned as const, so callers can
// look messages up but not alter them through this reference. Several texts, such as 304 and 407,
// say that they are issued only once per run; the catalogue keeps no count of that and returns
// them on each request, so whoever issues them has to remember what was already shown.
const CErrorMessage& ErrorMessages() {
    // Built on the first call and then kept until the program ends, so the long table is set up
    // once and not per lookup. Since C++11 the language guarantees that this happens only once
    // even if several threads make the first call together. Being local to the function, the
    // object is also ready for code that runs during static initialisation in another source file,
    // which a global object could not promise.
    static const CErrorMessage catalogue;
    // Bind the result to a reference. Copying it would duplicate the whole table, and pointers
    // obtained from such a copy would end with it, while those from the shared object last until
    // the program shuts down.
    return catalogue;
}

} // namespace corvix
