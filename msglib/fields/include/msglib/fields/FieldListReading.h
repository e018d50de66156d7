// Steps that the elements holding a list of field definitions (segments and
// composites) share: finding a field by name, selecting present fields by a
// path step, and reading the token of a field whose element reads it in its
// own way (composite, custom and array values, length-taken binary values).
#pragma once

#include "msglib/defs/FieldDefn.h"
#include "msglib/defs/FieldListDefn.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/InternalElement.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/text/Exceptions.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace msglib::fields {

// The escapes argument of SeparatorList::ReadToken: kept for an element that
// splits the token again itself, resolved for a value.
constexpr int32_t kEscapesKept = 0;
constexpr int32_t kEscapesResolved = 1;

// Runs `leave` for a guard's destructor. Leaving can need memory. On a way
// out by an exception (more exceptions in flight than `exceptionsBefore`,
// counted when the guard was made) a failure of `leave` is dropped and the
// first exception goes on; on a normal way out it is thrown.
template <class Leave> void LeaveFromDestructor(int exceptionsBefore, Leave leave) {
    if (std::uncaught_exceptions() > exceptionsBefore) {
        try {
            leave();
        } catch (...) {
        }
        return;
    }
    leave();
}

// Leaves the level a segment, composite or repeat entered on every way out,
// unless it was left already (see LeaveFromDestructor).
class LevelGuard {
public:
    explicit LevelGuard(SeparatorList* list)
        : list_(list), exceptionsBefore_(std::uncaught_exceptions()) {}
    ~LevelGuard() noexcept(false) {
        if (!left_) LeaveFromDestructor(exceptionsBefore_, [this] { list_->PopLevel(); });
    }
    void LeaveNow() {
        if (!left_) list_->PopLevel();
        left_ = true;
    }
    bool Left() const { return left_; }
    LevelGuard(const LevelGuard&) = delete;
    LevelGuard& operator=(const LevelGuard&) = delete;

private:
    SeparatorList* list_;
    int exceptionsBefore_;
    bool left_ = false;
};

// Puts back the levels a lifted read removed, on every way out; does
// nothing when no levels were lifted (see LeaveFromDestructor).
class LiftGuard {
public:
    explicit LiftGuard(SeparatorList* list, bool lifted = true)
        : list_(list), lifted_(lifted), exceptionsBefore_(std::uncaught_exceptions()) {}
    ~LiftGuard() noexcept(false) {
        if (lifted_) LeaveFromDestructor(exceptionsBefore_, [this] { list_->RestoreLevels(); });
    }
    LiftGuard(const LiftGuard&) = delete;
    LiftGuard& operator=(const LiftGuard&) = delete;

private:
    SeparatorList* list_;
    bool lifted_;
    int exceptionsBefore_;
};

// The index of the field named `name` (any case), or -1.
int32_t FindFieldByName(const FieldListDefn& defn, std::string_view name);

// The custom item type of an array whose items read with their own
// separators lifted; null for any other array or none.
const CustomDefn* LiftedItemType(const ArrayDefn* array);

// Saves the levels of `list` and takes off those the custom type marks;
// false, and nothing done, without a custom type.
bool LiftSeparators(SeparatorList* list, const CustomDefn* custom);

// The text of a raw binary field i, whose byte length the last present
// earlier field named by its length field holds. A negative or unreadable
// length reads nothing; a length beyond the input is cut to what remains.
std::u16string ReadLengthTaken(ParserStream* in, const FieldListDefn& defn,
                               std::span<const std::unique_ptr<InternalElement>> elements,
                               int32_t index);

// The elements a selection step picks among `count` fields: every present
// one for "*", else the present field named; with a rest, what the rest
// selects below each picked field that is not empty or is required.
// `present(i)` is field i's element or null; `required(i)` its required
// flag. An unknown name is BadParameter.
template <class Present, class Required>
ElementCollection SelectFields(const FieldListDefn& defn, const path::Step& step, int32_t count,
                               Present present, Required required);

// Reads the token of field `field` whose element class is `elementClass`: a
// composite keeps its escapes; custom and array values read with the levels
// `lift()` takes off (it tells whether it took any); a raw binary value reads
// what `readRaw()` takes; any other value reads with `flat`.
template <class Lift, class ReadRaw>
std::u16string ReadFieldToken(SeparatorList* list, ParserStream* in, const FieldDefn& field,
                              int32_t elementClass, int32_t maxLength, bool flat, Lift lift,
                              ReadRaw readRaw) {
    std::u16string token;
    switch (elementClass) {
    case VariableFieldDefn::kCompositeElement:
        list->ReadToken(*in, token, maxLength, kEscapesKept, false);
        break;
    case VariableFieldDefn::kCustomElement:
    case VariableFieldDefn::kArrayElement: {
        LiftGuard guard(list, lift());
        list->ReadToken(*in, token, maxLength, kEscapesResolved, false);
        break;
    }
    default:
        if (field.DataType() == 5)
            token = readRaw();
        else
            list->ReadToken(*in, token, maxLength, kEscapesResolved, flat);
        break;
    }
    return token;
}

template <class Present, class Required>
ElementCollection SelectFields(const FieldListDefn& defn, const path::Step& step, int32_t count,
                               Present present, Required required) {
    std::vector<int32_t> picked;
    if (path::IsStar(step.name)) {
        for (int32_t i = 0; i < count; ++i)
            if (present(i)) picked.push_back(i);
    } else {
        const int32_t index = FindFieldByName(defn, step.name);
        if (index < 0) throw BadParameter();
        if (present(index)) picked.push_back(index);
    }
    ElementCollection out;
    for (int32_t i : picked) {
        InternalElement* e = present(i);
        if (step.rest.empty())
            out.Add(e);
        else if (!e->IsEmpty() || required(i))
            out.AddAll(e->GetElementCollection(step.rest.c_str()));
    }
    return out;
}

} // namespace msglib::fields
