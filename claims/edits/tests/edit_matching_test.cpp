#include "edit_matching.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "claims/record/ub92_field_catalogue.h"

namespace corvix {
namespace {

// A value list written as a term would have it: "A-Z, 100-199, V1x".
std::vector<TermArgument> List(std::initializer_list<std::string> pieces) {
    std::vector<TermArgument> out;
    for (const std::string& piece : pieces) {
        TermArgument argument;
        const size_t dash = piece.rfind('-');
        if (dash == std::string::npos) {
            argument.low = piece;
        } else {
            argument.single = false;
            argument.low = piece.substr(0, dash);
            argument.high = piece.substr(dash + 1);
        }
        out.push_back(argument);
    }
    return out;
}

BoxField Box(std::string_view member, size_t slot) {
    const Ub92FieldInfo* field = FindUb92Field(member);
    EXPECT_NE(field, nullptr) << member;
    return BoxField{field, slot};
}

TEST(ArgumentMatching, ValueLists) {
    struct Case {
        std::vector<TermArgument> list;
        const char* text;
        int matches;
    } cases[] = {
        // Numeric ranges need a numeric text.
        {List({"111-119"}), "112", 1},
        {List({"111-119"}), "11A", 0},
        {List({"111-119"}), "120", 0},
        {List({"111-119"}), "0112", 1}, // whole numbers: leading zeros do not count
        {List({"00-09"}), "05", 1},
        {List({"00-09"}), "", 1}, // an empty text reads as 0
        // Huge numbers compare exactly, not through an int.
        {List({"1-99999999999999999999"}), "99999999999999999998", 1},
        {List({"1-99999999999999999998"}), "99999999999999999999", 0},
        // Once a range had a non-numeric end, later ranges go by characters.
        {List({"A-Z", "100-199"}), "150", 1},
        {List({"A-Z", "100-199"}), "1500", 1},
        {List({"100-199", "A-Z"}), "1500", 0},
        {List({"A-Z", "100-199"}), "15", 0}, // its third character is NUL
        // Decimal ranges.
        {List({"1.5-2.5"}), "2.25", 1},
        {List({"1.5-2.5"}), "2.75", 0},
        {List({"1.5-2.5"}), "2", 1},
        {List({"1.5-2.5"}), "2A", 0}, // neither decimal nor within the characters
        {List({"1.5-2.5", "3-4"}), "3.5", 1},
        {List({"1.5-2.5", "3-4"}), "4.5", 0},
        {List({"1.5-2.5", "A-Z", "3-4"}), "3.5", 1}, // characters: 3 in 3-4, "." past the low
        {List({"1.5-2.5", "A-Z", "3-4"}), "2.9", 0},
        {List({"5", "1.5-2.5"}), "2.0", 1},
        {List({"1.5.5-2.5"}), "1.6", 1}, // its low reads as 1.5
        // An empty low keeps the numeric flags.
        {List({"-5"}), "3", 1},
        // Single values are patterns: x matches any one character.
        {List({"V1x"}), "V10", 1},
        {List({"V1x"}), "V19", 1},
        {List({"V1x"}), "V1", 0},
        {List({"V1x"}), "V1X", 1},
        {List({"v1x"}), "V10", 0},
        {List({"01", "02"}), "02", 1},
        {List({}), "02", 0},
    };
    for (const Case& c : cases) {
        std::string listed;
        for (const TermArgument& a : c.list)
            listed += a.low + (a.single ? "" : "-" + a.high) + ",";
        EXPECT_EQ(MatchesArgumentList(c.text, c.list), c.matches) << listed << " " << c.text;
        // The same with the flags and values a parsed term keeps.
        std::vector<TermArgument> read = c.list;
        ReadRangeFlags(read);
        EXPECT_EQ(MatchesArgumentList(c.text, read), c.matches) << listed << " " << c.text;
    }
}

TEST(ArgumentMatching, CharacterRangesAreSignedAndStopAtTheLowText) {
    EXPECT_EQ(MatchCharacterRange("A0", "Z9", "B5"), 1);
    EXPECT_EQ(MatchCharacterRange("A0", "Z9", "B5 AND MORE"), 1);
    EXPECT_EQ(MatchCharacterRange("Ax", "Z0", "B#"), 1);
    EXPECT_EQ(MatchCharacterRange("", "", "anything"), 1);
    EXPECT_EQ(MatchCharacterRange("A0", "Z9", "B"), 0);
    // A byte of 0xE9 is negative: below "A" as a signed byte.
    EXPECT_EQ(MatchCharacterRange("A", "Z", "\xE9"), 0);
    EXPECT_EQ(MatchCharacterRange("\x80", "Z", "\xE9"), 1);
}

TEST(ArgumentMatching, Icd9Codes) {
    struct Case {
        std::vector<TermArgument> list;
        const char* code;
        int matches;
    } cases[] = {
        {List({"401.0-401.9"}), "4011", 1},  // normalised 401.1
        {List({"401.0-401.9"}), "401.1", 1}, // already has its point
        {List({"401.0-401.9"}), "V401", 0},  // letter V above no letter
        {List({"401.0-401.9"}), "4021", 0},
        {List({"250.xx"}), "25001", 1},
        {List({"250.xx"}), "2500", 0},
        {List({"V30.x"}), "V301", 0}, // compared without its letter
        {List({"V30.x"}), "V30.1", 0},
        {List({"30.x"}), "V301", 1},
        {List({"V30-V39"}), "V301", 1},
        {List({"V30-V39"}), "V401", 0},
        {List({"V30-V39"}), "3011", 0},    // no letter is below V
        {List({"E800-E849"}), "E8123", 1}, // E codes take the point after four
        {List({"E800-E849"}), "E812", 1},
        {List({"E800-E849"}), "E85", 0},
        {List({"1-999"}), "40", 0},  // two characters never match
        {List({"1-999"}), "4A1", 0}, // not digits and a point
        {List({"4A1", "1-999"}), "4A1", 0},
        {List({"4A1."}), "4A1", 1}, // the point goes after the third character
    };
    for (const Case& c : cases)
        EXPECT_EQ(MatchesIcd9Ranges(c.code, c.list), c.matches)
            << c.list.front().low << " " << c.code;
}

TEST(ArgumentMatching, ContainsIgnoresRanges) {
    EXPECT_EQ(ContainsAnyArgument("PO BOX 12", List({"BOX", "DRAWER"})), 1);
    EXPECT_EQ(ContainsAnyArgument("PO BOX 12", List({"A-Z"})), 0);
    EXPECT_EQ(ContainsAnyArgument("PO BOX 12", List({"box"})), 0);
    EXPECT_EQ(ContainsAnyArgument("", List({"BOX"})), 0);
}

TEST(ArgumentMatching, ServiceAndPayerLines) {
    EXPECT_EQ(ServiceLineIndex(Box("revenue_code", 0)), 0);
    EXPECT_EQ(ServiceLineIndex(Box("rev_description", 5)), 5);
    EXPECT_EQ(ServiceLineIndex(Box("modifier2", 91)), 91);
    EXPECT_EQ(ServiceLineIndex(Box("condition_code", 3)), -1);
    EXPECT_EQ(ServiceLineIndex(BoxField{}), -1);

    EXPECT_EQ(PayerLineOf(Box("payer_name", 2)), 2);
    EXPECT_EQ(PayerLineOf(Box("patient_relationship", 1)), 1);
    EXPECT_EQ(PayerLineOf(Box("provider_secondary_id", 5)), 1); // four to a payer
    EXPECT_EQ(PayerLineOf(Box("provider_secondary_id", 11)), 2);
    EXPECT_EQ(PayerLineOf(Box("insured_zip", 0)), 0);
    EXPECT_EQ(PayerLineOf(Box("employer_name", 2)), 2);
    EXPECT_EQ(PayerLineOf(Box("employer_name", 4)), -1); // past the form's three
    EXPECT_EQ(PayerLineOf(Box("due_from_patient_prior", 0)), -1);
    EXPECT_EQ(PayerLineOf(Box("patient_zip", 0)), -1);
}

// Every field of the catalogue at every slot: the payer group's fields (the
// secondary ids four to a line) give their line of the first three, every
// other field none; a field that is not the catalogue's own entry is known
// by its name.
TEST(ArgumentMatching, PayerLinesOfEveryField) {
    const std::vector<std::string_view> fourToALine = {"provider_secondary_id",
                                                       "provider_secondary_id_qualifier"};
    const std::vector<std::string_view> oneToALine = {"payer_name",
                                                      "provider_no",
                                                      "provider_no_qualifier",
                                                      "provider_tax_id",
                                                      "provider_tax_id_qualifier",
                                                      "provider_hn_id",
                                                      "release_info",
                                                      "assignment_of_benefits",
                                                      "prior_payments",
                                                      "est_amount_due",
                                                      "insured_name_qualifier",
                                                      "insured_name",
                                                      "insured_last_name",
                                                      "insured_first_name",
                                                      "insured_middle_name",
                                                      "insured_generation",
                                                      "insured_address",
                                                      "insured_address2",
                                                      "insured_city",
                                                      "insured_state",
                                                      "insured_zip",
                                                      "insured_sex",
                                                      "insured_birth_date",
                                                      "patient_relationship",
                                                      "cert_qualifier",
                                                      "cert_ssn_hic_id",
                                                      "group_name",
                                                      "group_no",
                                                      "treatment_auth_code",
                                                      "employment_status",
                                                      "employer_name",
                                                      "employer_address",
                                                      "employer_address2",
                                                      "employer_city",
                                                      "employer_state",
                                                      "employer_zip"};
    const auto has = [](const std::vector<std::string_view>& names, std::string_view name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    };
    size_t members = 0;
    for (const Ub92FieldInfo& info : Ub92Fields()) {
        const size_t perLine = has(fourToALine, info.name) ? 4 : has(oneToALine, info.name) ? 1 : 0;
        if (perLine != 0) ++members;
        Ub92FieldInfo copy = info; // the same field, not the catalogue's entry
        for (size_t slot = 0; slot < info.slots + 2; ++slot) {
            const int want =
                perLine == 0 || slot / perLine >= 3 ? -1 : static_cast<int>(slot / perLine);
            EXPECT_EQ(PayerLineOf(BoxField{&info, slot}), want) << info.name << " " << slot;
            EXPECT_EQ(PayerLineOf(BoxField{&copy, slot}), want) << info.name << " " << slot;
        }
    }
    EXPECT_EQ(members, fourToALine.size() + oneToALine.size());
}

} // namespace
} // namespace corvix
