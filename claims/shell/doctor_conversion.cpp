/*
 * Turns the old doctor.dat into two newer files, drInfo.dat with provider names and specialty
 * codes and insData.dat with the submitter id. A run first reads the whole input into two
 * in-memory lists without duplicates, then writes insData.dat, then settles names that occur with
 * more than one code while it writes drInfo.dat, and last renames old archives. Conflicting ids
 * and conflicting or unknown codes are logged but do not stop the run; one error box at the end
 * covers them. If either output file already exists, the call does nothing.
 */
#include "claims/shell/doctor_conversion.h"

#include <cstdio>
#include <string>
#include <vector>

#include "claims/shell/run_log.h"
#include "claims/shell/shell_state.h"
#include "claims/shell/text_helpers.h"
#include "platform/fs/fs.h"
#include "platform/fs/textfile.h"
#include "platform/prompt/prompt.h"

namespace corvix {
namespace {

namespace fs = platform::fs;

// One row of the lookup table; both pointers refer to string literals, so a description handed out
// stays valid for the whole program run.
struct SpecialtyRow {
    const char* code;
    const char* description;
};

// The specialty codes the provider-name list accepts; two codes appear twice
// with another wording, and the first row of a code wins.
constexpr SpecialtyRow kSpecialties[] = {
    {"001", "GENERAL PRACTICE"},
    {"002", "GENERAL SURGERY"},
    {"003", "ALLERGY/IMMUNOLOGY"},
    {"004", "OTOLARYNGOLOGY"},
    {"005", "ANESTHESIOLOGY"},
    {"006", "CARDIOLOGY"},
    {"007", "DERMATOLOGY"},
    {"008", "FAMILY PRACTICE"},
    {"009", "GYNECOLOGY (OSTEOPATHS ONLY)"},
    {"010", "GASTROENTEROLOGY"},
    {"011", "INTERNAL MEDICINE"},
    {"012", "MANIPULATIVE THERAPY (OSTEOPATHIC)"},
    {"012", "OSTEOPATHIC MANIPULATIVE THERAPY"},
    {"013", "NEUROLOGY"},
    {"014", "NEUROSURGERY"},
    {"015", "OBSTETRICS (OSTEOPATHS ONLY)"},
    {"016", "OB-GYNECOLOGY"},
    {"016", "OBSTETRICS/GYNECOLOGY"},
    {"017", "OPHTHALMOLOGY,OTOLARYNGOLOGY (OSTEOPATHS ONLY)"},
    {"018", "OPHTHALMOLOGY"},
    {"019", "ORAL SURGERY (DENTISTS ONLY)"},
    {"020", "ORTHOPEDIC SURGERY"},
    {"021", "CLINICAL PATHOLOGY (OSTEOPATHS ONLY)"},
    {"022", "PATHOLOGY"},
    {"023", "PERIPHERAL VASCULAR DISEASES (OSTEOPATHS ONLY)"},
    {"024", "PLASTIC AND RECONSTRUCTIVE SURGERY"},
    {"025", "PHYSICAL MEDICINE AND REHABILITATION"},
    {"026", "PSYCHIATRY"},
    {"027", "PSYCHIATRY,NEUROLOGY (OSTEOPATHS ONLY)"},
    {"028", "COLORECTAL SURGERY"},
    {"029", "PULMONARY DISEASES"},
    {"030", "DIAGNOSTIC RADIOLOGY"},
    {"031", "ROENTGENOLOGY,RADIOLOGY (OSTEOPATHS ONLY)"},
    {"032", "RADIATION THERAPY (OSTEOPATHS ONLY)"},
    {"033", "THORACIC SURGERY"},
    {"034", "UROLOGY"},
    {"035", "CHIROPRACTIC"},
    {"036", "NUCLEAR MEDICINE"},
    {"037", "PEDIATRICS"},
    {"037", "PEDIATRIC MEDICINE"},
    {"038", "GERIATRIC MEDICINE"},
    {"039", "NEPHROLOGY"},
    {"040", "HAND SURGERY"},
    {"041", "OPTOMETRY"},
    {"042", "CERTIFIED NURSE MIDWIFE"},
    {"043", "CERTIFIED REGISTERED NURSE ANESTHETIST"},
    {"044", "INFECTIOUS DISEASE"},
    {"045", "MAMMOGRAPHY SCREENING CENTER"},
    {"046", "ENDOCRINOLOGY"},
    {"048", "PODIATRY"},
    {"049", "AMBULATORY SURGICAL CENTER"},
    {"050", "NURSE PRACTITIONER"},
    {"051", "MEDICAL SUPPLY COMPANY W/ C.O."},
    {"052", "MEDICAL SUPPLY COMPANY W/ C.P."},
    {"053", "MEDICAL SUPPLY COMPANY W/ C.P.O"},
    {"054", "MEDICAL SUPPLY COMPANY NOT IN # 51, 52, 53"},
    {"055", "INDIVIDUAL CERTIFIED ORTHOTIST"},
    {"056", "INDIVIDUAL CERTIFIED PROSTHETIST"},
    {"057", "INDIVIDUAL CERTIFIED PRO/ORTH"},
    {"058", "INDIVIDUALS NOT IN 55, 56, OR 57"},
    {"059", "AMBULANCE SERVICE SUPPLIER"},
    {"060", "PUBLIC HEALTH OR WELFARE AGENCIES"},
    {"061", "VOLUNTARY HEALTH OR CHARITABLE AGE"},
    {"062", "INDEPENDENTLY BILLING PSYCHOLOGIST"},
    {"063", "PORTABLE X-RAY SUPPLIER"},
    {"064", "INDEPENDENTLY BILLING AUDIOLOGIST"},
    {"065", "INDEPENDENTLY PRACTICING PHYSICAL"},
    {"066", "RHEUMATOLOGY"},
    {"067", "INDEPENDENTLY PRACTICING OCCUPATIONAL THERAPIST"},
    {"068", "CLINICAL PSYCHOLOGIST"},
    {"069", "INDEPENDENTLY BILLING CLINICAL LAB"},
    {"070", "MULTISPECIALTY CLINIC OR GROUP PRACTICE"},
    {"076", "PERIPHERAL VASCULAR DISEASE"},
    {"077", "VASCULAR SURGERY"},
    {"078", "CARDIAC SURGERY"},
    {"079", "ADDICTION MEDICINE"},
    {"080", "CLINICAL SOCIAL WORKER"},
    {"081", "CRITICAL CARE (INTENSIVISTS)"},
    {"082", "HEMATOLOGY"},
    {"083", "HEMATOLOGY/ONCOLOGY"},
    {"084", "PREVENTIVE MEDICINE"},
    {"085", "MAXILLOFACIAL SURGERY"},
    {"086", "NEUROPSYCHIATRY"},
    {"087", "ALL OTHER E.G. DRUGSTORES"},
    {"088", "UNKNOWN SUPPLIER/PROVIDER"},
    {"089", "CERTIFIED CLINICAL NURSE SPECIALIST"},
    {"090", "MEDICAL ONCOLOGY"},
    {"091", "SURGICAL ONCOLOGY"},
    {"092", "RADIATION ONCOLOGY"},
    {"093", "EMERGENCY MEDICINE"},
    {"094", "INTERVENTIONAL RADIOLOGY"},
    {"095", "INDEPENDENT PHYSIOLOGICAL LAB"},
    {"097", "PHYSICIAN ASSISTANT"},
    {"099", "UNKNOWN PHYSICIAN SPECIALTY"},
};

// doctor.dat lines are read in pieces of at most 498 characters.
constexpr size_t kLineChars = 498;
// Words 1, 3 and 4 to 13 of a line are used, counted from zero: specialty code, submitter id and
// the parts of the name.
constexpr size_t kWords = 14;
// Once this many distinct pairs are held, further new ones are left out; the limit also bounds the
// pairwise comparisons below.
constexpr size_t kMaxPairs = 650;
constexpr size_t kMaxSubmitters = 100;
constexpr size_t kNameWidth = 49;
constexpr size_t kSpecialtyWidth = 3;
constexpr size_t kSubmitterWidth = 9;

// A provider as read from one line. An empty name marks a pair that a conflict with an earlier one
// has cancelled, so the output loop skips it.
struct ProviderPair {
    std::string name;
    std::string specialty;
};

// These are the six characters isspace accepts in the C locale, but the test does not depend on
// the locale and is well defined for negative char values.
bool IsWordSeparator(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The line's first 14 blank-separated words; missing ones are empty.
std::vector<std::string> SplitWords(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (words.size() < kWords) {
        while (i < line.size() && IsWordSeparator(line[i]))
            ++i;
        // Only blanks were left, so no empty word is added for them or for a trailing newline.
        if (i >= line.size()) break;
        const size_t start = i;
        while (i < line.size() && !IsWordSeparator(line[i]))
            ++i;
        words.push_back(line.substr(start, i - start));
    }
    // The vector holds just the words found, between 0 and 14, so a caller must pad it before
    // indexing by position.
    return words;
}

std::string CutTrimmed(std::string text, size_t width) {
    // The size test matters because resize would pad a shorter text with null characters. Cutting
    // comes before trimming so that a blank which ends up last after the cut is removed too.
    if (text.size() > width) text.resize(width);
    TrimBlanks(text);
    return text;
}

bool ExistsIgnoringCase(const std::string& dir, const char* name) {
    return fs::Exists(fs::ResolveCase(fs::JoinPath(dir, name)));
}

// Old claim archives "MMDD100.ext" become "MMDD00.ext"; a name already taken
// is left alone rather than replaced.
void RenameOldArchives(const std::string& archiveDir) {
    if (archiveDir.empty()) return;
    const std::string dir = fs::ResolveCase(archiveDir);
    // For "0315100.txt" the first four characters, "00" and the extension give "031500.txt".
    for (const std::string& name : fs::FindFiles(dir, "????100.*")) {
        // The search starts at position 4 because the pattern lets the first four characters be
        // anything, a dot included.
        const size_t dot = name.find('.', 4);
        // A name without a dot gets an empty extension; calling substr with npos would throw.
        const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
        const std::string renamed = name.substr(0, 4) + "00" + extension;
        fs::RenameNoReplace(fs::JoinPath(dir, name), fs::JoinPath(dir, renamed));
    }
}

} // namespace

const char* FindSpecialtyDescription(std::string_view code) {
    // The comparison is by content and exact, so "006" finds CARDIOLOGY while "6" or an empty code
    // finds nothing and yields null. Callers must test for that before using the result.
    for (const SpecialtyRow& row : kSpecialties)
        if (code == row.code) return row.description;
    return nullptr;
}

// Returns 0 when there was nothing to convert or all went well, and 1 when a file could not be
// opened or the data had a problem. A result of 1 therefore does not mean that no output was
// written.
int ConvertDoctorData() {
    const std::string& dir = Shell().programDir;
    // Either output file counts as proof of an earlier conversion, which keeps later edits to them
    // from being overwritten. To convert again, both have to be removed first.
    if (!ExistsIgnoringCase(dir, "doctor.dat") || ExistsIgnoringCase(dir, "drInfo.dat") ||
        ExistsIgnoringCase(dir, "insData.dat"))
        return 0;

    fs::TextFile doctor;
    fs::TextFile drInfo;
    // The input is opened first, so a failure here does not leave behind a new drInfo.dat that
    // would block the next attempt.
    if (!doctor.Open(fs::JoinPath(dir, "doctor.dat"), "r")) return 1;
    if (!drInfo.Open(fs::JoinPath(dir, "drInfo.dat"), "w")) return 1;

    std::vector<ProviderPair> pairs;
    std::vector<std::string> submitters;
    std::string line;
    while (doctor.Gets(line, kLineChars + 1)) {
        std::vector<std::string> words = SplitWords(line);
        // A blank line has no words and is skipped; any other line is padded to 14 so that the
        // fixed indexes below are valid.
        if (words.empty()) continue;
        words.resize(kWords);
        std::string name;
        // Ten words are joined with nine blanks, even where words are empty. A name of three words
        // such as "DOE JOHN MD" is thus followed by seven blanks, which the trimming below
        // removes.
        for (size_t i = 4; i < kWords; ++i) {
            if (i > 4) name += ' ';
            name += words[i];
        }
        // Stored cut and trimmed, and compared the same way, so a long name
        // repeated on many lines is still one provider.
        ProviderPair pair{CutTrimmed(name, kNameWidth), CutTrimmed(words[1], kSpecialtyWidth)};
        // Starting from true for an empty name keeps such a line out of the list, although its
        // submitter id is still looked at.
        bool known = pair.name.empty();
        // Both name and code must agree to count as a duplicate. The same name with another code
        // is stored as a second pair, since the conflict check further down needs to see it.
        for (const ProviderPair& stored : pairs)
            known = known || (stored.name == pair.name && stored.specialty == pair.specialty);
        if (!known && pairs.size() < kMaxPairs) pairs.push_back(pair);

        const std::string& id = words[3];
        // Ids that begin with "00" are not taken as submitter ids, so "001234567" is ignored.
        if (!id.empty() && id.compare(0, 2, "00") != 0) {
            // Ids are compared in their cut form, so two that differ only after the ninth
            // character count as one.
            const std::string stored = CutTrimmed(id, kSubmitterWidth);
            bool seen = false;
            for (const std::string& s : submitters)
                seen = seen || s == stored;
            if (!seen && submitters.size() < kMaxSubmitters) submitters.push_back(stored);
        }
    }

    bool problem = false;
    // The list has no duplicates, so two entries mean two different ids in the old data. The first
    // one read is the one written below.
    if (submitters.size() >= 2) {
        problem = true;
        LogSetupError("***ERROR: each office can only have one Medicare Submitter id.\n", 1);
        LogSetupError("Only the first one found '" + submitters[0] +
                          "' has been entered in the new setup files. Please click on the "
                          "Setup-HCFA Claims tab, highlight the Submitter Id in the Office "
                          "Information box, and click on Edit button to change it if necessary. "
                          "Otherwise, click on Go to continue processing.\n",
                      1);
        LogSetupError("The Submitter Ids found in your old Doctor Data files were;", 1);
        std::string list = "\n         ";
        for (const std::string& id : submitters)
            list += id + "\n         ";
        TrimBlanks(list);
        LogSetupError(list, 1);
    }

    fs::TextFile insData;
    // The file is created even when there is no id to put in it. Failing to create it is
    // remembered as a problem, but the provider names are still converted.
    if (insData.Open(fs::JoinPath(dir, "insData.dat"), "w")) {
        if (!submitters.empty() && !IsBlank(submitters[0]))
            insData.Printf("%s|0", submitters[0].c_str());
        insData.Close();
    } else {
        problem = true;
    }

    // The general advice is logged only with the first conflict of the run; each conflict then
    // adds its own line.
    bool conflictExplained = false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        ProviderPair& pair = pairs[i];
        if (pair.name.empty()) continue;
        // Looks only at later pairs, so the first code read for a name wins. If a name comes with
        // 006, 011 and 020, two conflicts are logged and only 006 is written.
        for (size_t j = i + 1; j < pairs.size(); ++j) {
            ProviderPair& later = pairs[j];
            if (later.name != pair.name || later.specialty == pair.specialty) continue;
            if (!conflictExplained) {
                conflictExplained = true;
                LogSetupError("***ERROR: each name can only have one specialty code assigned to "
                              "it.\n",
                              1);
                LogSetupError("If you have an organization name in Box 33, you should assign a "
                              "specialty code to each name in Box 31.\n",
                              1);
                LogSetupError("If you have an individual's name in Box 33, you will have to spell "
                              "it differently on claims that use different specialty codes.\n",
                              1);
                LogSetupError("Only the first specialty code has been entered in the new setup. "
                              "Click on Setup-Provider Names tab, highlight the name and click on "
                              "the Edit button to change the name and/or specialty code if "
                              "necessary.\n",
                              1);
            }
            LogSetupError("  Name '" + pair.name + "' appears with specialties '" + pair.specialty +
                              "' and '" + later.specialty + "'.\n",
                          1);
            // Clearing the pair instead of erasing it keeps the indexes and the references into
            // the vector valid, and the outer loop passes over it later.
            later.name.clear();
            later.specialty.clear();
            problem = true;
        }
        const char* description = FindSpecialtyDescription(pair.specialty);
        if (description == nullptr) {
            LogSetupError("***ERROR: Invalid specialty code '" + pair.specialty +
                              "' was found for the name '" + pair.name + "'. ",
                          1);
            LogSetupError("Claims may be rejected by some insurance companies if you use this "
                          "specialty code. Click on Setup-Provider Names and enter the correct "
                          "name and/or specialty code.\n",
                          1);
            // The row is still written with the unknown code and this substitute text, so the
            // provider is not lost and can be corrected in Setup.
            description = kInvalidSpecialty;
            problem = true;
        }
        // A typical line reads "DOE JOHN MD|006 CARDIOLOGY|".
        drInfo.Printf("%s|%s %s|\n", pair.name.c_str(), pair.specialty.c_str(), description);
    }
    doctor.Close();
    drInfo.Close();

    // Reached after a conversion with logged problems too, but not after the early returns above.
    RenameOldArchives(Shell().archiveDir);

    if (problem)
        ShellPrompter().Ask("ERROR: Problem converting Doctor Data to the new format. View the "
                            "'System errors' file for information on how to enter Provider Names "
                            "or Office Information in Setup",
                            "", platform::prompt::Buttons::Ok, platform::prompt::Icon::Error);
    return problem ? 1 : 0;
}

} // namespace corvix
