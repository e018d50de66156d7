/*
 * Checks the syntax rules that tie the fields of one element together, and appends a
 * ValidationError for a broken one. The public functions wrap the caller's arrays in a RuleFields,
 * which answers presence questions from either element pointers or presence values. CheckOneRule
 * then filters the rule's field indexes and picks the check by rule type. A check stops at its
 * first violation and reports it through Fail, so one rule adds at most one finding to the
 * caller's list. Nothing is kept between calls.
 */
#include "msglib/instances/SyntaxRuleChecks.h"

#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/instances/InternalElement.h"

#include "platform/text/text.h"

#include <string>
#include <vector>

namespace msglib {

namespace {

// The fields one check is run over: the element, its field definitions and
// its field elements. An index outside either array names no field.
class RuleFields {
public:
    // The arrays and the element are borrowed, not copied, so they must outlive this object. Each
    // constructor sets one of fields_ and presence_ and leaves the other null, which is how later
    // calls tell the two sources apart.
    RuleFields(const FieldDefn* defns, int32_t defnCount, InternalElement& element,
               InternalElement* const* fields, int32_t fieldCount)
        : defns_(defns), defnCount_(defnCount), element_(element), fields_(fields),
          fieldCount_(fieldCount) {}
    RuleFields(const FieldDefn* defns, int32_t defnCount, InternalElement& element,
               const FieldPresence* presence, int32_t fieldCount)
        : defns_(defns), defnCount_(defnCount), element_(element), presence_(presence),
          fieldCount_(fieldCount) {}

    bool Known(int32_t index) const {
        // Both counts apply because the arrays may differ in length. With 5 definitions and 3
        // field elements, index 3 is unknown, so a rule listing it ignores it instead of treating
        // it as absent.
        return index >= 0 && index < defnCount_ && index < fieldCount_ && defns_ &&
               (fields_ || presence_);
    }
    // The listed indexes the check can use, in list order.
    std::vector<int32_t> Usable(const std::vector<int32_t>& listed) const {
        // Filtering here lets the checks pass listed indexes to Name and Fail, which read defns_
        // without a bounds test. Order and duplicates are kept.
        std::vector<int32_t> out;
        out.reserve(listed.size());
        for (int32_t index : listed)
            if (Known(index)) out.push_back(index);
        return out;
    }
    // The field's element exists (empty or not): enough for a test field.
    bool Exists(int32_t index) const {
        if (!Known(index)) return false;
        // A null slot in fields_ means the field is absent, the counterpart of kAbsent.
        return presence_ ? presence_[index] != FieldPresence::kAbsent : fields_[index] != nullptr;
    }
    // A listed field counts as present when its element exists and is not
    // empty.
    bool Present(int32_t index) const {
        if (!Exists(index)) return false;
        // Exists has already ruled out a null pointer, so IsEmpty can be called here.
        return presence_ ? presence_[index] == FieldPresence::kFilled : !fields_[index]->IsEmpty();
    }

    std::u16string Name(int32_t index) const {
        // No range test: the index must have passed Known.
        return platform::text::Widen(defns_[index].Name().View());
    }
    std::u16string Names(const std::vector<int32_t>& indexes) const {
        std::u16string out;
        for (size_t i = 0; i < indexes.size(); ++i) {
            if (i > 0) out += u", ";
            out += Name(indexes[i]);
        }
        return out;
    }

    // Appends the finding of a broken rule; its path names field `index`.
    bool Fail(std::list<ValidationError>& errors, int32_t index, std::u16string text,
              int32_t number) const {
        // For an element path "A/B" and a field named "X" the finding gets "A/B/X". The numerical
        // path and segment number passed below are those of the element, with nothing added for
        // the field.
        std::string path = element_.GetPath();
        path += '/';
        path += defns_[index].Name().View();
        errors.emplace_back(std::move(path), std::move(text), number, element_.GetSegmentNumber(),
                            element_.GetNumericalPath());
        // The constant false lets a check report and return its failed result in one statement.
        return false;
    }

private:
    const FieldDefn* defns_;
    int32_t defnCount_;
    InternalElement& element_;
    // Null unless the matching constructor sets it; Known rejects every index when both this and
    // presence_ are null.
    InternalElement* const* fields_ = nullptr;
    const FieldPresence* presence_ = nullptr;
    int32_t fieldCount_;
};

// The listed fields occur together or not at all. The walk stops once it has
// seen a present and an absent field; the finding names the last absent one
// seen.
bool CheckPaired(const RuleFields& f, const std::vector<int32_t>& listed,
                 std::list<ValidationError>& errors) {
    bool sawPresent = false;
    bool sawAbsent = false;
    int32_t absent = -1;
    for (int32_t index : listed) {
        if (f.Present(index)) {
            sawPresent = true;
        } else {
            sawAbsent = true;
            absent = index;
        }
        // For {2, 5, 7} with only 7 present, the walk reaches 7 with absent = 5, so 5 is reported.
        // With only 2 present it stops at 5 and never looks at 7.
        if (sawPresent && sawAbsent) break;
    }
    // An empty list or a single field can't set both flags, so such a rule holds.
    if (!(sawPresent && sawAbsent)) return true;
    return f.Fail(errors, absent, u"Paired Syntax Rule Violated: " + f.Names(listed),
                  kPairedRuleViolated);
}

// If the test field exists, every listed field must be present; the first that isn't is reported.
// The two tests differ: an empty test element still triggers the rule, while an empty listed
// element breaks it.
bool CheckConditional(const RuleFields& f, int32_t test, const std::vector<int32_t>& listed,
                      std::list<ValidationError>& errors) {
    // Also covers a test index outside the arrays, which Usable hasn't filtered; f.Name(test)
    // below relies on this.
    if (!f.Exists(test)) return true;
    for (int32_t index : listed) {
        if (f.Present(index)) continue;
        return f.Fail(errors, index,
                      u"Conditional Syntax Rule Violated: Field " + f.Name(test) +
                          u" is present, but Field " + f.Name(index) + u" is not.",
                      kConditionalRuleViolated);
    }
    return true;
}

// If the test field exists, at least one listed field must be present. The finding's path names
// the test field, since no single listed field is at fault.
bool CheckConditionalList(const RuleFields& f, int32_t test, const std::vector<int32_t>& listed,
                          std::list<ValidationError>& errors) {
    if (!f.Exists(test)) return true;
    for (int32_t index : listed)
        if (f.Present(index)) return true;
    return f.Fail(errors, test,
                  u"Conditional List Syntax Rule Violated: Field " + f.Name(test) +
                      u" is present, but fields " + f.Names(listed) + u" are not present.",
                  kConditionalListRuleViolated);
}

// A required rule that names no usable field has no field to report and
// requires nothing.
bool CheckRequired(const RuleFields& f, const std::vector<int32_t>& listed,
                   std::list<ValidationError>& errors) {
    // Also guards listed.front() below, which needs a non-empty list.
    if (listed.empty()) return true;
    for (int32_t index : listed)
        if (f.Present(index)) return true;
    return f.Fail(errors, listed.front(),
                  u"Required Syntax Rule Violated: None of the fields " + f.Names(listed) +
                      u" are present.",
                  kRequiredRuleViolated);
}

// Walks the list in the order the rule keeps it (the reverse of the stored
// order); the second present field breaks the rule.
bool CheckExclusive(const RuleFields& f, const std::vector<int32_t>& listed,
                    std::list<ValidationError>& errors) {
    // -1 can stand for "none yet" because Usable has dropped negative indexes.
    int32_t first = -1;
    for (int32_t index : listed) {
        if (!f.Present(index)) continue;
        if (first < 0) {
            first = index;
            continue;
        }
        // For the list {4, 2} with both present, first is 4 and the finding's path names 2. Later
        // fields are not examined.
        return f.Fail(errors, index,
                      u"Exclusive Syntax Rule Violated: Field " + f.Name(first) + u" and Field " +
                          f.Name(index) + u" are both present",
                      kExclusiveRuleViolated);
    }
    return true;
}

} // namespace

namespace {

// Returns true when the rule holds, and also when it can't be applied: an unhandled type, or a
// conditional type whose object isn't a ConditionalSyntaxRule.
bool CheckOneRule(const SyntaxRuleBase& rule, const RuleFields& f,
                  std::list<ValidationError>& errors) {
    const std::vector<int32_t> listed = f.Usable(rule.Fields());
    switch (rule.GetType()) {
    case v3Paired:
        return CheckPaired(f, listed, errors);
    case v3Conditional:
    case v3ConditionalList: {
        const auto* conditional = dynamic_cast<const ConditionalSyntaxRule*>(&rule);
        if (!conditional) return true;
        return rule.GetType() == v3Conditional
                   ? CheckConditional(f, conditional->TestField(), listed, errors)
                   : CheckConditionalList(f, conditional->TestField(), listed, errors);
    }
    case v3Required:
        return CheckRequired(f, listed, errors);
    case v3Exclusive:
        return CheckExclusive(f, listed, errors);
    }
    return true;
}

// Runs the whole set without stopping at a failure. Each failed check has appended exactly one
// finding, so the count equals the number of errors added.
int32_t CheckEveryRule(const SyntaxRuleSet& rules, const RuleFields& f,
                       std::list<ValidationError>& errors) {
    int32_t failed = 0;
    for (const auto& owner : rules.Rules()) {
        // Empty entries are skipped and don't count as failures.
        if (!owner || !owner->Rule()) continue;
        if (!CheckOneRule(*owner->Rule(), f, errors)) ++failed;
    }
    return failed;
}

} // namespace

// Checks a single rule and returns true if it holds; findings are appended, so earlier entries in
// errors stay.
bool CheckRule(const SyntaxRuleBase& rule, const FieldDefn* fieldDefns, int32_t fieldDefnCount,
               InternalElement& element, InternalElement* const* fields, int32_t fieldCount,
               std::list<ValidationError>& errors) {
    return CheckOneRule(rule, RuleFields(fieldDefns, fieldDefnCount, element, fields, fieldCount),
                        errors);
}

int32_t CheckRules(const SyntaxRuleSet& rules, const FieldDefn* fieldDefns, int32_t fieldDefnCount,
                   InternalElement& element, InternalElement* const* fields, int32_t fieldCount,
                   std::list<ValidationError>& errors) {
    return CheckEveryRule(
        rules, RuleFields(fieldDefns, fieldDefnCount, element, fields, fieldCount), errors);
}

// Same check driven by presence values, so no field element is read. The element itself is still
// needed for the paths and segment number in findings.
int32_t CheckRules(const SyntaxRuleSet& rules, const FieldDefn* fieldDefns, int32_t fieldDefnCount,
                   InternalElement& element, const FieldPresence* presence, int32_t fieldCount,
                   std::list<ValidationError>& errors) {
    return CheckEveryRule(
        rules, RuleFields(fieldDefns, fieldDefnCount, element, presence, fieldCount), errors);
}

} // namespace msglib
