// Carrier-specific formats of identifiers (provider PINs, insured ids,
// insurance numbers) in the claims processor's small picture language, and
// the English explanation of a format for the error messages.
//
// A picture is a list of alternatives separated by ","; one that begins with
// "inv" describes a forbidden form. An alternative is read left to right:
// 'text' must appear as it stands; a count of one or two digits, optionally
// "-" and a second count, followed by a class letter ("n" digits, "a"
// letters, "c" letters or digits, any other letter any character) asks for
// at least the first count and at most the second of that class, taken
// greedily. In rule lists a class letter alone stands for one character of
// its class. A value is accepted when it matches no forbidden alternative
// and matches an allowed one, or the picture has no allowed alternative.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace corvix {

// One rule of a rule file: the field name and the rule text. A name "@%"
// followed by a number (a carrier class) makes the rule findable by it.
class CFieldRuleItem {
public:
    CFieldRuleItem(std::string name, std::string rule);

    std::string GetName() const { return name_; }
    const std::string& Rule() const { return rule_; }
    // The number of an "@%" name, -1 for any other name.
    int Number() const { return number_; }

private:
    std::string name_;
    std::string rule_;
    int number_;
};

// The rules of one rule file ("pin.rules", "pin24k.rules"): one rule a line,
// the field name, a blank and the rule text.
class CFieldRuleList {
public:
    CFieldRuleList(std::string fileName, std::string description);

    // Reads the file from the directory; when `zipped`, the file is a ZIP
    // archive holding the rule file under the same name. False with the error
    // text set when the file is missing, cannot be opened or holds a line
    // without a blank (the rules before that line are kept).
    bool Load(std::string_view directory, bool zipped);
    // True when the rule found for the field accepts the value, or when no
    // rule is found.
    bool CheckValue(std::string_view value, std::string_view fieldName, int number) const;
    // The explanation of the rule found ("it must be 2 numeric digits ..."),
    // empty when none is found.
    std::string GetRuleText(std::string_view fieldName, int number) const;

    std::string GetErrorText() const { return errorText_; }
    const std::string& Path() const { return path_; }
    const std::string& Description() const { return description_; }
    const std::vector<std::unique_ptr<CFieldRuleItem>>& Items() const { return items_; }

private:
    // The first item with the "@%" number; else, for a non-empty field name,
    // the first item of that name.
    const CFieldRuleItem* FindRule(std::string_view fieldName, int number) const;

    std::string path_;
    std::string description_;
    std::string errorText_;
    std::string fileName_;
    std::vector<std::unique_ptr<CFieldRuleItem>> items_;
};

// The run's two PIN rule lists, set by the run that loads them; null for a
// list that is not loaded.
void SetPinRuleLists(const CFieldRuleList* providerRules, const CFieldRuleList* renderingRules);

// 1 when the value is blank, when the provider kind's list (24, 82 and 83 the
// rendering provider rules, any other the provider rules) is not loaded or
// accepts the value; otherwise 0 with the rule's explanation in `message`.
int CheckProviderPinFormat(int number, std::string_view fieldName, std::string_view value,
                           int providerKind, std::string& message);

// Checks a value against an id picture (which ends at a NUL or a line feed):
// 1 accepted, 0 not. `explanation` gets "It must be ..." for the
// alternatives read.
int MatchIdPicture(std::string_view value, std::string_view picture, std::string& explanation);

} // namespace corvix
