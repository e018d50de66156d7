// Reading a segment: its fields from a parser stream, its match entries,
// and the trial reads that rule a candidate out before a full read.

#include "msglib/tree/SegmentImpl.h"

#include "SegmentParts.h"
#include "TrialReadMemo.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/DefinitionViews.h"
#include "msglib/defs/FieldInstancesControl.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageItemDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SyntaxRules.h"
#include "msglib/fields/ArrayFieldImpl.h"
#include "msglib/fields/CompositeImpl.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FieldListReading.h"
#include "msglib/fields/FullBuild.h"
#include "msglib/fields/RepeatFieldImpl.h"
#include "msglib/format/FieldValue.h"
#include "msglib/format/NumberText.h"
#include "msglib/instances/ConditionEvaluation.h"
#include "msglib/instances/ElementPath.h"
#include "msglib/instances/EquationEvaluation.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"
#include "msglib/instances/SyntaxRuleChecks.h"
#include "msglib/instances/TokenToSeparator.h"
#include "msglib/text/Exceptions.h"
#include "msglib/text/ParseArena.h"

#include "platform/text/text.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <climits>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace msglib {

using fields::kEscapesKept;
using fields::kEscapesResolved;
using fields::LevelGuard;
using fields::LiftGuard;
using segment_parts::FieldKindOf;

namespace {

// Skipped text up to this length is quoted whole in a finding; longer text is
// cut to kShownPrefix characters and "...".
constexpr size_t kShownWhole = 84;
constexpr size_t kShownPrefix = 80;

std::u16string ShownExtraData(const std::u16string& text) {
    if (text.size() <= kShownWhole) return text;
    return text.substr(0, kShownPrefix) + u"...";
}

const SeparatorDefn* DefinitionOf(const SeparatorList* list, int32_t kind) {
    if (kind < 0 || kind >= kSeparatorKindCount) return nullptr;
    return list->Definition()->separators[size_t(kind)];
}

bool HasFlag(const SeparatorList* list, int32_t kind, int32_t flag) {
    const SeparatorDefn* d = DefinitionOf(list, kind);
    return d && (d->Flags() & flag);
}

// Consumes a separator, or a carriage return and line feed in its place when
// the list lets one stand for this kind. A separator that is not there is
// left alone.
void ConsumeSeparator(SeparatorList* list, ParserStream* in, int32_t kind,
                      const std::u16string& text) {
    const int32_t crlf = list->crlfReplacementIndex();
    if (crlf >= 0 && crlf == kind) {
        in->ConsumeEither(text, u"\r\n");
    } else if (!text.empty()) {
        // Over narrow input holding as much as the text, a first character
        // that differs answers without asking the stream.
        if (NarrowParserStream* narrow = in->AsNarrow();
            narrow && narrow->Remaining() >= text.size() &&
            NarrowParserStream::Widen(*narrow->GetCurrent()) != text[0])
            return;
        in->Consume(text);
    }
}

bool LevelDelimited(const SeparatorList* list, int32_t fieldKind) {
    const auto& levels = list->Levels();
    return std::find(levels.begin(), levels.end(), fieldKind) != levels.end() &&
           list->IsSeparatorDefined(fieldKind);
}

void PushFieldLevel(SeparatorList* list, const SegmentDefn& defn, int32_t fieldKind) {
    std::u16string own;
    if (fieldKind == kSegmentOwnSeparator) own = defn.OwnSeparator().ToWString();
    list->PushLevel(fieldKind, defn.FixedWidth(), own);
}

// Reads what stands before a segment's first field: the segment separator
// where it comes first, the tag, the separators a list still lacks and a
// field separator that stands before the first field. False when the tag is
// not there.
bool ReadHead(const SegmentDefn& defn, SeparatorList* list, ParserStream* in) {
    if (HasFlag(list, v3SepSegment, SeparatorDefn::kBeforeElement)) {
        const std::u16string& text = list->GetSeparatorSlot(v3SepSegment);
        if (!text.empty()) in->Consume(text);
    }
    if (!defn.Tag().Empty() && !in->ConsumeText(defn.Tag())) return false;
    if (list->unresolved()) list->ReadLeadingSeparators(defn.Name(), *in);
    if (list->IsSeparatorDefined(v3SepField1) &&
        HasFlag(list, v3SepField1, SeparatorDefn::kBeforeElement)) {
        const std::u16string text = list->GetSeparatorSlot(v3SepField1);
        const int32_t crlf = list->crlfReplacementIndex();
        if (crlf >= 0 && crlf == list->CurrentLevel())
            in->ConsumeEither(text, u"\r\n");
        else if (!text.empty())
            in->Consume(text);
    }
    return true;
}

// A field a trial read can take as a bare token: read in one piece, with an
// element whose reading has no effect on the segment's other fields.
bool IsPlainTokenField(const FieldDefn& field) {
    const int32_t type = field.DataType();
    return field.MaxRepeats() == 1 && !field.IsComposite() && type != 5 && type != 9 &&
           type != 10 && type != 11 &&
           !(field.Flags() &
             (FieldDefn::kTypedInstance | FieldDefn::kSelectorAfter | FieldDefn::kSelectsType));
}

// A field whose value is its token with the fill trimmed: a text field
// without a count, an equation or a variable type.
bool IsPlainTextField(const FieldDefn& field) {
    return IsPlainTokenField(field) && field.DataType() == 4 && field.CountKind() == 0 &&
           !(field.Flags() & FieldDefn::kItemEquation);
}

// True when `value` is the bytes [from, to) of a narrow text, each the
// character of its own code (none from 0x80 to 0x9F, which stand for others).
bool IsTokenBytes(std::u16string_view value, const char* from, const char* to) {
    if (value.size() != size_t(to - from)) return false;
    for (size_t k = 0; k < value.size(); ++k) {
        const auto byte = static_cast<unsigned char>(from[k]);
        if (value[k] != byte || (byte >= 0x80 && byte < 0xA0)) return false;
    }
    return true;
}

// True when `text`, the value of a field of `field`'s definition read as
// `baseType`, is written as it stands: the writer's formatter (a number's,
// which only the definition gives) and length rules leave it as it is.
bool ShapedAsItStands(const FieldDefn& field, int32_t baseType, std::u16string_view text) {
    if (baseType < 0 || baseType > 4) return false;
    FieldRules rules;
    rules.dataType = field.DataType();
    rules.baseType = baseType;
    rules.alignment = field.Alignment();
    rules.minLength = field.MinLength();
    rules.maxLength = field.MaxLength();
    if (baseType != 4) {
        // The item's settings may give another formatter at the place.
        if (field.OverridesEnabled()) return false;
        rules.formatter = field.GetFormatter();
    }
    // Without a formatter only the length rules shape it: its length tells.
    if (!rules.formatter) {
        LengthShape shape;
        shape.alignment = rules.alignment;
        shape.minLength = rules.minLength;
        shape.maxLength = rules.maxLength;
        shape.baseType = rules.baseType;
        return ShapeLengthKeeps(text.size(), shape);
    }
    // Shaped in a scratch kept from one field to the next.
    thread_local std::u16string shaped;
    shaped.assign(text);
    ShapeFieldTextInPlace(shaped, rules, u'\x01', false);
    return shaped == text;
}

// True when a kept simple field read from the bytes [from, to) as
// `baseType` is written as those bytes: a value that is its token exactly
// (no release character resolved, no fill trimmed, no number to
// normalise), holding no separator byte, that the writer neither formats,
// pads nor cuts.
bool WrittenAsToken(const FieldDefn& field, int32_t baseType, const ParsedFieldView& parsed,
                    const char* from, const char* to, const std::bitset<256>& separatorBytes) {
    if (parsed.null || parsed.normalizePending || field.CountKind() != 0 ||
        (field.Flags() & FieldDefn::kItemEquation) || parsed.text.size() != size_t(to - from))
        return false;
    for (size_t k = 0; k < parsed.text.size(); ++k) {
        if (separatorBytes[static_cast<unsigned char>(from[k])] ||
            segment_parts::WidenByte(from[k]) != parsed.text[k])
            return false;
    }
    return ShapedAsItStands(field, baseType, parsed.text);
}

// True when no byte of `bytes` is 0x80 to 0x9F: each stands for the
// character of its value.
bool StandsForItself(std::string_view bytes) {
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x80 && b < 0xA0) return false;
    }
    return true;
}

// ShapedAsItStands for a value of such bytes.
bool BytesShapedAsItStands(const FieldDefn& field, int32_t baseType, std::string_view text) {
    if (baseType < 0 || baseType > 4) return false;
    if (baseType != 4 && (field.OverridesEnabled() || field.GetFormatter())) {
        std::u16string wide;
        NarrowParserStream::AppendWidenedBytes(wide, text);
        return ShapedAsItStands(field, baseType, wide);
    }
    // Without a formatter only the length rules shape it: its length tells.
    LengthShape shape;
    shape.alignment = field.Alignment();
    shape.minLength = field.MinLength();
    shape.maxLength = field.MaxLength();
    shape.baseType = baseType;
    return ShapeLengthKeeps(text.size(), shape);
}

// WrittenAsToken for a value read from such bytes.
bool BytesWrittenAsToken(const FieldDefn& field, int32_t baseType, const ParsedBytesView& parsed,
                         const char* from, const char* to, const std::bitset<256>& separatorBytes) {
    if (parsed.null || parsed.normalizePending || field.CountKind() != 0 ||
        (field.Flags() & FieldDefn::kItemEquation) || parsed.text.size() != size_t(to - from))
        return false;
    for (size_t k = 0; k < parsed.text.size(); ++k)
        if (separatorBytes[static_cast<unsigned char>(from[k])]) return false;
    return BytesShapedAsItStands(field, baseType, parsed.text);
}

// Composites of more components are written through their element.
constexpr int32_t kMostComponentsCopied = 64;

// True when composite `index` of `kept`, kept as its token, is written as
// the token's bytes: every component it holds written as its piece (as
// WrittenAsToken asks of a field), every one left out before the last
// written as nothing, nothing after the last, and nothing its components
// may rewrite. What the item's settings say at its place is for the writer
// to ask.
bool CompositeWrittenAsToken(const FieldDefn& field, const KeptFields& kept, int32_t index,
                             const std::bitset<256>& separatorBytes) {
    const CompositeDefn* composite = field.Composite();
    if (!composite || composite->FixedWidth() || field.CountKind() != 0 ||
        (field.Flags() & FieldDefn::kItemEquation) ||
        composite->GetFieldCount() > kMostComponentsCopied ||
        (kept.CompositeChecksOf(index) & KeptFields::kComponentMayRewrite))
        return false;
    int32_t next = 0;
    KeptFields::PackedComponent c;
    bool any = false;
    for (size_t at = 0; kept.NextComponent(index, at, c);) {
        if (c.index >= composite->GetFieldCount()) return false;
        // Those left out before it are written empty.
        for (; next < c.index; ++next) {
            const FieldDefn& absent = composite->Field(next);
            if (absent.IsRequired() || absent.CountKind() != 0 || absent.DataType() == 11)
                return false;
        }
        next = c.index + 1;
        const FieldDefn& component = composite->Field(c.index);
        if (component.CountKind() != 0 || (component.Flags() & FieldDefn::kItemEquation))
            return false;
        for (size_t k = 0; k < c.text.size(); ++k)
            if (separatorBytes[c.text.NarrowData()[k]]) return false;
        const int32_t baseType = KeptFields::BaseTypeOf(component);
        if (baseType == 4 || !(component.OverridesEnabled() || component.GetFormatter())) {
            // No formatter: its length tells, and no text need be made.
            if (!BytesShapedAsItStands(
                    component, baseType,
                    std::string_view(reinterpret_cast<const char*>(c.text.NarrowData()),
                                     c.text.size())))
                return false;
        } else {
            thread_local std::u16string text;
            c.text.AssignTo(text);
            if (!ShapedAsItStands(component, baseType, text)) return false;
        }
        any = true;
    }
    // A token that ends in its separator is written without it.
    const KeptText token = kept.Text(index);
    return any && token.NarrowData()[token.size() - 1] != kept.SplitByte();
}

} // namespace

// ---------------------------------------------------------------------------
// Reading

bool SegmentImpl::IsDelimited(const SeparatorList* list) const {
    return LevelDelimited(list, fieldKind_);
}

void SegmentImpl::OpenLevel(SeparatorList* list) const {
    PushFieldLevel(list, *Definition(), fieldKind_);
}

void SegmentImpl::RecordExtraData(ParseErrorMap* errors, const std::string& path,
                                  std::u16string head, const std::u16string& text, int32_t number) {
    if (!errors) return;
    head += ShownExtraData(text);
    errors->Insert(this, ValidationError(path, std::move(head), number, segmentNumber_, ""));
}

std::u16string SegmentImpl::ReadLengthTaken(ParserStream* in, int32_t index) {
    // The byte length comes from the last earlier field with an element that
    // bears the length field's name. A negative or unreadable length reads
    // nothing; a length beyond the input is cut to what remains.
    MakeAllPendingFields();
    // No element yet: no length field either.
    if (!side_ || !side_->fields) return {};
    return fields::ReadLengthTaken(in, *Definition(),
                                   std::span(side_->fields.get(), size_t(SlotCount())), index);
}

bool SegmentImpl::ExcludeCustomSeparators(const FieldDefn* field) {
    const int32_t index = int32_t(field - Definition()->Fields());
    const VariableFieldDefn* resolved = nullptr;
    std::unique_ptr<VariableFieldDefn> own;
    int32_t elementClass;
    if (field->DataType() == 11) {
        InternalElement* e = PresentField(index);
        resolved = e ? GetVariableType(e) : nullptr;
        if (!resolved) {
            ResolveFieldKind(field, &own);
            resolved = own.get();
        }
        elementClass = resolved ? resolved->ResolvedElementClass()
                                : int32_t(VariableFieldDefn::kSimpleElement);
    } else {
        elementClass = ResolveFieldKind(field);
    }
    const CustomDefn* custom = nullptr;
    if (elementClass == VariableFieldDefn::kArrayElement) {
        const ArrayDefn* array =
            field->DataType() == 11
                ? (resolved && resolved->ResolvedKind() == VariableFieldDefn::kArray
                       ? static_cast<const ArrayDefn*>(resolved->ResolvedTarget())
                       : nullptr)
                : field->ArrayType();
        custom = fields::LiftedItemType(array);
    } else if (elementClass == VariableFieldDefn::kCustomElement) {
        custom = field->DataType() == 11
                     ? (resolved && resolved->ResolvedKind() == VariableFieldDefn::kCustom
                            ? static_cast<const CustomDefn*>(resolved->ResolvedTarget())
                            : nullptr)
                     : field->CustomType();
    }
    return fields::LiftSeparators(separatorList_, custom);
}

void SegmentImpl::ParseVariableField(ParserStream* in, ParseErrorMap* errors, int32_t index,
                                     bool structureTrie) {
    SeparatorList* list = separatorList_;
    const FieldDefn& field = Definition()->Field(index);
    InternalElement* element = static_cast<InternalElement*>(GetElementAt(index));
    int32_t elementClass;
    if (const VariableFieldDefn* v = field.DataType() == 11 ? GetVariableType(element) : nullptr)
        elementClass = v->ResolvedElementClass();
    else
        elementClass = ResolveFieldKind(&field);
    const int32_t maxLength = IsDelimited(list) ? 0 : field.MaxLength();
    const std::u16string token = fields::ReadFieldToken(
        list, in, field, elementClass, maxLength, structureTrie,
        [&] { return ExcludeCustomSeparators(&field); },
        [&] { return ReadLengthTaken(in, index); });
    if (token.empty()) {
        DropField(index);
        return;
    }
    StringParserStream stream(token);
    element->ParseFrom(&stream, errors);
}

bool SegmentImpl::ParseFrom(ParserStream* in, ParseErrorMap* errors) {
    // The kept table is sized once, when the read is done.
    KeptFields::ReadScope keptRead(pending_);
    SeparatorList* list = separatorList_;
    const MessageSetDefn* set = GetMessageSetDefn();
    const bool structureTrie = set ? set->SeparatorOption() : list->Definition()->separatorOption;
    const CharString& name = Definition()->Name();

    // Whether the segment's bytes are what the writer would write for it
    // is followed as it is read: `copy` holds while they are.
    readLength_ = 0;
    NarrowParserStream* narrow = in->AsNarrow();
    ParseArena* arena = ParseArena::Current();
    int32_t copiedSeparator = -1;
    if (narrow && narrow->InputOwner() && arena && fieldKind_ == v3SepField1 &&
        !Definition()->FixedWidth() && !Definition()->Tag().Empty())
        copiedSeparator = segment_parts::CopiedFieldSeparator(*list);
    bool copy = copiedSeparator >= 0;
    const char* readFrom = copy ? narrow->GetCurrent() : nullptr;
    // A value that is its token's bytes in held narrow text is kept as the
    // token's place there, counted from here; the arena the segment comes
    // from keeps the text alive.
    const char* inputBase = nullptr;
    if (narrow && narrow->InputOwner() && arena && !FullBuildForTesting() &&
        arena->HoldInput(narrow->InputOwner()) && pending_.UseInput(narrow->GetCurrent()))
        inputBase = narrow->GetCurrent();

    if (!ReadHead(*Definition(), list, in)) return false;

    // The tag, then the field separator before the first field.
    std::bitset<256> separatorBytes;
    const char* expected = nullptr;
    const char* copyEnd = nullptr;
    if (copy) {
        const std::u16string_view tag = Definition()->Tag().View();
        copy = size_t(narrow->GetCurrent() - readFrom) == tag.size() + 1 &&
               segment_parts::WidenByte(readFrom[tag.size()]) == char16_t(copiedSeparator);
        for (size_t k = 0; copy && k < tag.size(); ++k)
            copy = segment_parts::WidenByte(readFrom[k]) == tag[k];
        if (copy) separatorBytes = segment_parts::SeparatorBytes(*list);
        expected = narrow->GetCurrent();
    }
    bool lastTokenEmpty = true;

    int32_t kindMask = 0;
    if (list->IsSeparatorDefined(v3SepMessage)) kindMask |= 1;
    if (list->IsSeparatorDefined(v3SepGroup)) kindMask |= 2;
    if (list->IsSeparatorDefined(v3SepSegment)) kindMask |= 4;
    const bool segmentSeparatorDefinedBefore = list->IsSeparatorDefined(v3SepSegment);

    // A trial read decides on the match entries as soon as it can. Only
    // with every separator known: reading further could resolve some.
    const int32_t decideAfter = trialRead_ && !FullBuildForTesting() && !list->unresolved()
                                    ? MatchDecisionField(*Definition())
                                    : -1;

    // Variable fields whose selector comes later, read as text first.
    std::map<int32_t, std::u16string> deferred;
    {
        OpenLevel(list);
        LevelGuard level(list);
        const int32_t count = GetElementCount();
        // Whether the fields' level is delimited stays the same from field
        // to field while the list is resolved (no field read then sets a
        // separator) and the level is open: asked once, and again after the
        // level is left or while a field may still set separators.
        int32_t delimitedKnown = -1;
        auto fieldsDelimited = [&] {
            if (list->unresolved()) return IsDelimited(list);
            if (delimitedKnown < 0) delimitedKnown = IsDelimited(list) ? 1 : 0;
            return delimitedKnown == 1;
        };
        // One token text for every field: its room stays from one to the
        // next.
        std::u16string token;
        for (int32_t i = 0; i < count; ++i) {
            // Narrow input holding a byte is not at its end: the stream is
            // asked only where it may have to look further.
            if (!(narrow && narrow->Remaining() > 0) && in->AtEnd()) break;
            bool separatorAfter = list->IsSeparatorDefined(kCurrentLevel);
            const std::u16string separatorText = list->GetSeparatorSlot(kCurrentLevel);
            const int32_t separatorKind = list->CurrentLevel();
            if (i == count - 1) {
                const bool kept = separatorAfter &&
                                  (separatorKind == kSegmentOwnSeparator ||
                                   HasFlag(list, separatorKind, SeparatorDefn::kAfterLastElement));
                if (!kept) {
                    separatorAfter = false;
                    // Without a segment separator the last field ends at the
                    // enclosing levels' separators or at its maximum length.
                    if (!list->IsSeparatorDefined(v3SepSegment)) {
                        level.LeaveNow();
                        delimitedKnown = -1;
                    }
                }
            }

            const FieldDefn& field = Definition()->Field(i);
            const bool delimited = fieldsDelimited();
            if (copy && narrow->GetCurrent() != expected) copy = false;
            const char* tokenFrom = copy || inputBase ? narrow->GetCurrent() : nullptr;
            const int32_t maxLength = delimited ? 0 : field.MaxLength();
            token.clear();
            bool parseToken = false;
            bool keepable = false;
            bool keepComposite = false;
            // A variable-typed field kept as text is read as the type its
            // kept selector gives.
            KeptVariableType keptType;
            bool keepVariable = false;
            // A simple field read as its bytes, which stand for the
            // characters of their values, and looked at there.
            std::optional<ParsedBytesView> parsedBytes;
            // A composite's token read as its bytes, its text not made.
            std::optional<std::string_view> compositeBytes;
            // Where a simple field's token was read together with the field
            // separator after it: where the token ends.
            const char* takenTo = nullptr;
            if (field.Flags() & FieldDefn::kSelectorAfter) {
                list->ReadToken(*in, token, maxLength, kEscapesKept, false);
                if (!token.empty()) deferred[i] = token;
            } else if (field.MaxRepeats() != 1) {
                auto* repeat = static_cast<InternalElement*>(GetElementAt(i));
                repeat->ParseFrom(in, errors);
                if (repeat->IsEmpty()) DropField(i);
            } else if (!field.IsComposite() && (field.Flags() & FieldDefn::kTypedInstance)) {
                if (CanKeepVariable(field, list, i) && ResolveKeptType(field, keptType)) {
                    // Read as its element would read it, and kept as its text.
                    // The type just resolved gives the custom type whose
                    // separators its value may hold (none for a simple one),
                    // as resolving it again for the element would.
                    token = fields::ReadFieldToken(
                        list, in, field, keptType.elementClass, delimited ? 0 : field.MaxLength(),
                        structureTrie,
                        [&] { return fields::LiftSeparators(list, keptType.custom); },
                        [&] { return ReadLengthTaken(in, i); });
                    parseToken = keepable = keepVariable = true;
                } else {
                    ParseVariableField(in, errors, i, structureTrie);
                }
            } else if (field.IsComposite()) {
                if (delimited || field.MaxLength() != 0) {
                    const int32_t limit = delimited ? 0 : field.MaxLength();
                    // Over held narrow input the token stays its bytes
                    // until something needs its text.
                    if (inputBase)
                        compositeBytes =
                            list->ReadTokenBytes(*narrow, token, limit, kEscapesKept, false);
                    else
                        list->ReadToken(*in, token, limit, kEscapesKept, false);
                    parseToken = keepComposite = true;
                } else {
                    auto* composite = static_cast<InternalElement*>(GetElementAt(i));
                    composite->ParseFrom(in, errors);
                }
            } else if (field.DataType() == 5) {
                token = ReadLengthTaken(in, i);
                parseToken = true;
            } else if (inputBase) {
                // Read as bytes: a value kept as its token's place needs no
                // text of its own. Mostly the token runs to the field's
                // separator, which is taken with it where no field read may
                // set separators any more.
                std::optional<std::string_view> bytes;
                if (separatorAfter && delimited && !structureTrie && !list->unresolved()) {
                    bytes = ReadTokenToFieldSeparator(*list, *narrow, separatorText);
                    if (bytes) takenTo = bytes->data() + bytes->size();
                }
                if (!bytes)
                    bytes = list->ReadTokenBytes(*narrow, token, maxLength, kEscapesResolved,
                                                 structureTrie);
                if (bytes && !bytes->empty() && bytes->data() == tokenFrom &&
                    StandsForItself(*bytes) && CanKeepPending(field, list, i))
                    parsedBytes = FieldImplBase::ReadParsedBytes(
                        field, KeptFields::BaseTypeOf(field), list, *bytes);
                if (bytes && !parsedBytes) NarrowParserStream::AppendWidenedBytes(token, *bytes);
                parseToken = true;
                keepable = true;
            } else {
                list->ReadToken(*in, token, maxLength, kEscapesResolved, structureTrie);
                parseToken = true;
                keepable = true;
            }
            const bool tokenEmpty =
                !parsedBytes && token.empty() && (!compositeBytes || compositeBytes->empty());
            if (copy) {
                // Only a simple field or a composite read as a token keeps
                // the segment's bytes those the writer writes; an empty one
                // is absent.
                if (!keepable && !keepComposite &&
                    !(parseToken && tokenEmpty && field.DataType() != 5))
                    copy = false;
                lastTokenEmpty = tokenEmpty;
            }
            if (parseToken && !tokenEmpty) {
                // Its bytes in held narrow input, where its components
                // may point.
                CompositeImpl::TokenBytes bytes{};
                if (keepComposite && inputBase)
                    bytes = {tokenFrom, narrow->GetCurrent(), size_t(tokenFrom - inputBase)};
                const bool keepAsText =
                    keepComposite && !FieldElement(i) && CompositeImpl::CanKeepAsText(field, list);
                const bool keptBytes =
                    keepAsText && compositeBytes && compositeBytes->data() == tokenFrom &&
                    CompositeImpl::KeepBytesAsText(PendingPlace(i), bytes, pending_,
                                                   size_t(SlotCount()), kPendingRoom);
                if (compositeBytes && !keptBytes)
                    NarrowParserStream::AppendWidenedBytes(token, *compositeBytes);
                if (keptBytes ||
                    (keepAsText && CompositeImpl::KeepAsText(PendingPlace(i), token, pending_,
                                                             size_t(SlotCount()), kPendingRoom,
                                                             inputBase ? &bytes : nullptr))) {
                    // The composite waits as its components' kept text, or
                    // as its token where its components are its pieces.
                    copy = copy && pending_.IsCompositeToken(i) &&
                           CompositeWrittenAsToken(field, pending_, i, separatorBytes);
                    if (copy) copyEnd = narrow->GetCurrent();
                } else if (parsedBytes) {
                    // As below, over the bytes.
                    const ParsedBytesView& parsed = *parsedBytes;
                    const char* tokenTo = takenTo ? takenTo : narrow->GetCurrent();
                    if (copy)
                        copy = BytesWrittenAsToken(field, KeptFields::BaseTypeOf(field), parsed,
                                                   tokenFrom, tokenTo, separatorBytes);
                    if (parsed.text.size() != size_t(tokenTo - tokenFrom) ||
                        !pending_.KeepToken(
                            i, size_t(SlotCount()), size_t(tokenFrom - inputBase),
                            size_t(tokenTo - tokenFrom),
                            ParsedFieldText{{}, parsed.null, parsed.normalizePending},
                            kPendingRoom)) {
                        ParsedFieldText made{{}, parsed.null, parsed.normalizePending};
                        NarrowParserStream::AppendWidenedBytes(made.text, parsed.text);
                        KeepPending(i, std::move(made));
                    }
                    if (copy && !IsPending(i)) copy = false;
                    if (copy) copyEnd = tokenTo;
                } else if (keepable && (keepVariable || CanKeepPending(field, list, i))) {
                    const int32_t baseType =
                        keepVariable ? keptType.baseType : KeptFields::BaseTypeOf(field);
                    // The value is looked at in the token where it is a
                    // piece of it: its text is made only where the table
                    // keeps it, not where it keeps the token's place.
                    ParsedFieldText made;
                    std::optional<ParsedFieldView> view =
                        FieldImplBase::ReadParsedView(field, baseType, list, token);
                    const bool textMade = !view;
                    if (textMade) {
                        made = FieldImplBase::ReadParsedText(field, baseType, list, token);
                        view = ParsedFieldView{made.text, made.null, made.normalizePending};
                    }
                    const ParsedFieldView& parsed = *view;
                    const char* tokenTo =
                        tokenFrom ? (takenTo ? takenTo : narrow->GetCurrent()) : nullptr;
                    // A variable field's type is its selector's to give: a
                    // number's formatter may come with it.
                    if (copy)
                        copy = (!keepVariable || baseType == 4) &&
                               WrittenAsToken(field, baseType, parsed, tokenFrom, tokenTo,
                                              separatorBytes);
                    if (!inputBase || !IsTokenBytes(parsed.text, tokenFrom, tokenTo) ||
                        !pending_.KeepToken(
                            i, size_t(SlotCount()), size_t(tokenFrom - inputBase),
                            size_t(tokenTo - tokenFrom),
                            ParsedFieldText{{}, parsed.null, parsed.normalizePending},
                            kPendingRoom)) {
                        if (!textMade)
                            made = ParsedFieldText{std::u16string(parsed.text), parsed.null,
                                                   parsed.normalizePending};
                        KeepPending(i, std::move(made));
                    }
                    if (copy && !IsPending(i)) copy = false;
                    if (copy) copyEnd = tokenTo;
                } else {
                    copy = false;
                    StringParserStream stream(token);
                    static_cast<InternalElement*>(GetElementAt(i))->ParseFrom(&stream, errors);
                }
            }

            if (separatorAfter && takenTo) {
                // Taken with the token: one field separator.
                if (copy) {
                    if (*takenTo == char(copiedSeparator))
                        expected = takenTo + 1;
                    else
                        copy = false;
                }
            } else if (separatorAfter) {
                const char* before = copy ? narrow->GetCurrent() : nullptr;
                // Mostly the separator stands right after the field.
                if (!narrow || !list->TakeFieldSeparator(*narrow, separatorText)) {
                    // Text between the field and its separator is reported,
                    // never dropped unseen.
                    std::u16string extra;
                    list->ReadLeftover(*in, extra);
                    if (!extra.empty()) {
                        copy = false;
                        RecordExtraData(errors, std::string(field.Name().View()),
                                        u"Extra data found after field: ", extra,
                                        kExtraDataAfterField);
                    }
                    before = copy ? narrow->GetCurrent() : nullptr;
                    ConsumeSeparator(list, in, list->CurrentLevel(), separatorText);
                }
                if (copy) {
                    // The next field begins after one field separator; the
                    // segment's end may stand here instead.
                    const char* after = narrow->GetCurrent();
                    if (after == before + 1 && *before == char(copiedSeparator))
                        expected = after;
                    else if (after != before)
                        copy = false;
                }
            } else if (copy) {
                expected = nullptr;
            }
            if (i == decideAfter && !MatchesHoldSoFar()) {
                if (errors) RemoveParseErrors(errors);
                return false;
            }
            // The segment ends at the separator of an enclosing level (a
            // carriage return and line feed counts only where it stands for
            // one of them).
            if (list->IsAtLevelSeparator(*in)) break;
        }
    }

    // Match entries: a segment whose matched fields do not hold their values
    // is not this segment.
    if (!MatchesHold()) {
        if (errors) RemoveParseErrors(errors);
        return false;
    }

    if (list->unresolved()) {
        list->ReadTrailingSeparators(name, *in);
        if (list->unresolved()) list->DefaultSeparatorsOfField(name);
    }

    if (kindMask != 0 && !HasFlag(list, v3SepSegment, SeparatorDefn::kBeforeElement)) {
        std::u16string rest;
        // Mostly the segment separator, one character, stands right after
        // the last field: the empty rest and the separator are taken in one
        // step, as reading the rest and consuming the separator take them.
        bool segmentEndTaken = false;
        if ((kindMask & 4) && narrow && list->crlfReplacementIndex() != v3SepSegment) {
            const std::u16string& segmentText = list->GetSeparatorSlot(v3SepSegment);
            if (segmentText.size() == 1) {
                if (list->triesChanged()) list->RebuildTokenTrie();
                segmentEndTaken = narrow->TakeSeparatorFirst(list->MainTrie(), segmentText[0]);
            }
        }
        if (!segmentEndTaken &&
            (segmentSeparatorDefinedBefore || !list->IsSeparatorDefined(v3SepSegment)))
            list->ReadToken(*in, rest, 0, kEscapesResolved, false);
        if ((kindMask & 4) && !segmentEndTaken)
            ConsumeSeparator(list, in, v3SepSegment, list->GetSeparatorSlot(v3SepSegment));
        if (kindMask & 2)
            ConsumeSeparator(list, in, v3SepGroup, list->GetSeparatorSlot(v3SepGroup));
        if (kindMask & 1)
            ConsumeSeparator(list, in, v3SepMessage, list->GetSeparatorSlot(v3SepMessage));
        // Reported in both reading modes: skipped text is never lost unseen.
        if (!rest.empty()) {
            copy = false;
            RecordExtraData(errors, "", u"Extra data found at end of segment: ", rest,
                            kExtraDataEndOfSegment);
        }
    }

    pending_.FinishRead();
    // A trailing empty field is dropped when written; the text stays alive
    // with the arena the segment comes from.
    if (copy && !lastTokenEmpty && copyEnd && deferred.empty() && !list->unresolved() &&
        !(side_ && (side_->fields || side_->variable)) && inputBase == readFrom &&
        size_t(copyEnd - readFrom) <= kMaxReadLength) {
        readLength_ = uint16_t(copyEnd - readFrom);
    }

    for (const auto& [index, text] : deferred) {
        const FieldDefn& field = Definition()->Field(index);
        auto* element = static_cast<InternalElement*>(GetElementAt(index));
        const VariableFieldDefn* v = GetVariableType(element);
        const int32_t elementClass = v ? v->ResolvedElementClass() : ResolveFieldKind(&field);
        std::u16string value = text;
        if (elementClass != VariableFieldDefn::kCompositeElement) {
            if (elementClass == VariableFieldDefn::kCustomElement ||
                elementClass == VariableFieldDefn::kArrayElement) {
                LiftGuard lift(list, ExcludeCustomSeparators(&field));
            }
            value = list->UnescapeValue(value);
        }
        StringParserStream stream(value);
        element->ParseFrom(&stream, errors);
    }
    return true;
}
bool SegmentImpl::MatchesHold() {
    for (int32_t m = 0; m < Definition()->MatchCount(); ++m) {
        const MatchDefn& match = Definition()->Match(m);
        if (match.Path().Empty()) continue;
        bool holds = false;
        try {
            const std::u16string value = ValueByPath(match.Path().Text());
            holds = match.Validator() ? match.Validator()->Matches(value) : !value.empty();
        } catch (const BadParameter&) {
            holds = false;
        }
        if (!holds) return false;
    }
    return true;
}

int32_t SegmentImpl::MatchDecisionField(const SegmentDefn& defn) {
    int32_t last = -1;
    for (int32_t m = 0; m < defn.MatchCount(); ++m) {
        const MatchDefn& match = defn.Match(m);
        if (match.Path().Empty()) continue;
        const path::Step step = path::Split(match.Path().Text());
        if (!step.rest.empty()) return -1;
        const int32_t index = fields::FindFieldByName(defn, step.name);
        if (index < 0) return -1;
        const FieldDefn& field = defn.Field(index);
        if (field.MaxRepeats() != 1 || field.IsComposite() || field.DataType() == 11 ||
            (field.Flags() & (FieldDefn::kTypedInstance | FieldDefn::kSelectorAfter)))
            return -1;
        last = std::max(last, index);
    }
    return last;
}

namespace {

constexpr int32_t kMaxTrialMatches = TrialReadMemo::kMaxMatches;

// The field of each match entry (-1 for an entry without a path) and the
// last of them; false when an entry names no plain field of the segment.
bool FindMatchFields(const SegmentDefn& defn, std::array<int32_t, kMaxTrialMatches>& matched,
                     int32_t& last) {
    last = -1;
    for (int32_t m = 0; m < defn.MatchCount(); ++m) {
        matched[size_t(m)] = -1;
        const MatchDefn& match = defn.Match(m);
        if (match.Path().Empty()) continue;
        const path::Step step = path::Split(match.Path().Text());
        if (!step.rest.empty()) return false;
        const int32_t index = fields::FindFieldByName(defn, step.name);
        if (index < 0) return false;
        const FieldDefn& field = defn.Field(index);
        if (field.MaxRepeats() != 1 || field.IsComposite() || field.DataType() == 11 ||
            (field.Flags() & (FieldDefn::kTypedInstance | FieldDefn::kSelectorAfter)))
            return false;
        matched[size_t(m)] = index;
        last = std::max(last, index);
    }
    return true;
}

// True when a trial read of `defn` takes the same tokens as the read `memo`
// holds, for as many of fields 0 to `last` as that read took: the same tag,
// field separator and width, separator reading and field lengths.
bool ReadsAlike(const TrialReadMemo& memo, const SegmentDefn& defn, bool structureTrie,
                int32_t last) {
    const SegmentDefn& other = *memo.defn_;
    if (&other == &defn) return true;
    if (memo.structureTrie_ != structureTrie || other.Tag().View() != defn.Tag().View() ||
        FieldKindOf(other) != FieldKindOf(defn) || other.FixedWidth() != defn.FixedWidth())
        return false;
    if (FieldKindOf(defn) == kSegmentOwnSeparator &&
        other.OwnSeparator().View() != defn.OwnSeparator().View())
        return false;
    const int32_t fields = std::min(last + 1, memo.taken_);
    if (fields > other.GetFieldCount() || fields > defn.GetFieldCount()) return false;
    for (int32_t i = 0; i < fields; ++i)
        if (other.Field(i).MaxLength() != defn.Field(i).MaxLength()) return false;
    return true;
}

// Reads the head of a segment of `defn` and its fields 0 to `last` as bare
// tokens into `memo`, as the full read would take them.
void TrialReadInto(TrialReadMemo& memo, const SegmentDefn& defn, SeparatorList* list,
                   ParserStream& in, bool structureTrie, int32_t last) {
    memo.defn_ = &defn;
    memo.list_ = list;
    memo.structureTrie_ = structureTrie;
    memo.last_ = last;
    memo.stopped_ = false;
    memo.taken_ = 0;
    memo.headFound_ = ReadHead(defn, list, &in);
    if (!memo.headFound_) return;
    const int32_t fieldKind = FieldKindOf(defn);
    PushFieldLevel(list, defn, fieldKind);
    LevelGuard level(list);
    if (memo.fields_.size() < size_t(last + 1)) memo.fields_.resize(size_t(last + 1));
    NarrowParserStream* narrow = in.AsNarrow();
    std::u16string extra;
    for (int32_t i = 0; i <= last; ++i) {
        TrialReadMemo::Field& taken = memo.fields_[size_t(i)];
        memo.taken_ = i + 1;
        taken.token.clear();
        taken.levelAfter = false;
        taken.padded = false;
        taken.hasValue = false;
        taken.endBefore = in.AtEnd();
        if (taken.endBefore) {
            memo.stopped_ = true;
            return;
        }
        const bool separatorAfter = list->IsSeparatorDefined(kCurrentLevel);
        const std::u16string separatorText = list->GetSeparatorSlot(kCurrentLevel);
        const int32_t maxLength = LevelDelimited(list, fieldKind) ? 0 : defn.Field(i).MaxLength();
        list->ReadToken(in, taken.token, maxLength, kEscapesResolved, structureTrie);
        taken.padded = list->CurrentLevel() == v3SepNone ||
                       !list->IsSeparatorDefined(kCurrentLevel) || list->LevelFixedWidth();
        if (separatorAfter && !(narrow && list->TakeFieldSeparator(*narrow, separatorText))) {
            extra.clear();
            list->ReadLeftover(in, extra);
            ConsumeSeparator(list, &in, list->CurrentLevel(), separatorText);
        }
        if (i == last) return;
        taken.levelAfter = list->IsAtLevelSeparator(in);
        if (taken.levelAfter) {
            memo.stopped_ = true;
            return;
        }
    }
}

// What the match entries of `defn` need of a trial read; `decides` false
// when only the full read can tell.
TrialReadMemo::Plan MakePlan(const SegmentDefn& defn) {
    TrialReadMemo::Plan plan;
    if (defn.MatchCount() == 0 || defn.MatchCount() > kMaxTrialMatches) return plan;
    const int32_t count = defn.GetFieldCount();
    // Selector flags are set on the definitions by the first segment built of
    // them; a definition with variable fields is left to the full read (so
    // the plan of any other stays as it is made).
    for (int32_t i = 0; i < count; ++i)
        if (defn.Field(i).DataType() == 11) return plan;
    const int32_t matches = defn.MatchCount();
    if (!FindMatchFields(defn, plan.matched, plan.decideAfter)) return plan;
    // The last field ends by rules of its own; a decision there is left to
    // the full read.
    if (plan.decideAfter < 0 || plan.decideAfter >= count - 1) return plan;
    for (int32_t i = 0; i <= plan.decideAfter; ++i) {
        if (!IsPlainTokenField(defn.Field(i))) return plan;
        const bool isMatched = std::find(plan.matched.begin(), plan.matched.begin() + matches, i) !=
                               plan.matched.begin() + matches;
        if (isMatched && !IsPlainTextField(defn.Field(i))) return plan;
    }
    plan.decides = true;
    return plan;
}

// The slot of `defn` in the plan table: its own, else the empty one where
// it would go.
TrialReadMemo::PlanSlot& PlanSlotOf(std::vector<TrialReadMemo::PlanSlot>& table,
                                    const SegmentDefn* defn) {
    const size_t mask = table.size() - 1;
    size_t i =
        size_t((uint64_t(reinterpret_cast<uintptr_t>(defn)) * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (table[i].defn && table[i].defn != defn)
        i = (i + 1) & mask;
    return table[i];
}

// The plan of `defn`, made the first time the memo is asked for it.
const TrialReadMemo::Plan& PlanOf(TrialReadMemo& memo, const SegmentDefn& defn) {
    if (memo.plans_.empty()) memo.plans_.resize(64);
    TrialReadMemo::PlanSlot* slot = &PlanSlotOf(memo.plans_, &defn);
    if (slot->defn) return slot->plan;
    if ((memo.planCount_ + 1) * 2 > memo.plans_.size()) {
        std::vector<TrialReadMemo::PlanSlot> larger(memo.plans_.size() * 2);
        for (const TrialReadMemo::PlanSlot& kept : memo.plans_)
            if (kept.defn) PlanSlotOf(larger, kept.defn) = kept;
        memo.plans_.swap(larger);
        slot = &PlanSlotOf(memo.plans_, &defn);
    }
    slot->defn = &defn;
    slot->plan = MakePlan(defn);
    ++memo.planCount_;
    return slot->plan;
}

} // namespace

bool SegmentImpl::TrialReadRuledOut(const SegmentDefn& defn, SeparatorList* list, ParserStream& in,
                                    TrialReadMemo& memo) {
    if (FullBuildForTesting() || !list || list->unresolved()) return false;
    const TrialReadMemo::Plan& plan = PlanOf(memo, defn);
    if (!plan.decides) return false;
    const int32_t matches = defn.MatchCount();
    const std::array<int32_t, kMaxTrialMatches>& matched = plan.matched;
    const int32_t decideAfter = plan.decideAfter;
    auto isMatched = [&](int32_t field) {
        return std::find(matched.begin(), matched.begin() + matches, field) !=
               matched.begin() + matches;
    };

    const MessageSetDefn* set = defn.OwnerSet();
    const bool structureTrie = set ? set->SeparatorOption() : list->Definition()->separatorOption;
    // The text is read again only when the kept read cannot answer: another
    // list, a definition that reads otherwise, or fields it did not reach.
    const bool kept = memo.defn_ && memo.list_ == list &&
                      (memo.last_ >= decideAfter || memo.stopped_ || !memo.headFound_) &&
                      ReadsAlike(memo, defn, structureTrie, decideAfter);
    if (!kept) {
        const std::unique_ptr<ParserPosition> start(in.SavePosition());
        TrialReadInto(memo, defn, list, in, structureTrie, decideAfter);
        in.RestorePosition(start.get());
    }
    if (!memo.headFound_) return true;

    // The value each entry's field gives, where it gave one.
    std::array<const std::u16string*, kMaxTrialMatches> values{};
    for (int32_t i = 0; i <= decideAfter; ++i) {
        // Where the read would stop before the deciding field, the entries
        // are checked at the end of the segment.
        TrialReadMemo::Field& taken = memo.fields_[size_t(i)];
        if (taken.endBefore) return false;
        if (!taken.token.empty() && isMatched(i)) {
            const int32_t alignment = defn.Field(i).Alignment();
            if (!taken.hasValue || taken.valueAlignment != alignment) {
                // The value the field's element would give: the Null value as
                // it stands, else the token without its fill.
                if (list->IsSeparatorDefined(v3SepNull) &&
                    taken.token == list->GetSeparatorSlot(v3SepNull)) {
                    taken.value = taken.token;
                } else {
                    FieldRules rules;
                    rules.dataType = 4;
                    rules.baseType = 4;
                    rules.alignment = alignment;
                    FieldContext context;
                    const std::u16string& filler = list->GetSeparatorSlot(v3SepFiller);
                    context.fill = filler.empty() ? u'\0' : filler[0];
                    context.paddedContext = taken.padded;
                    taken.value = ReadFieldToken(taken.token, rules, context).text;
                }
                taken.hasValue = true;
                taken.valueAlignment = alignment;
            }
            // An empty value may stand for the field's default; the full
            // read decides on it.
            if (!taken.value.empty())
                for (int32_t m = 0; m < matches; ++m)
                    if (matched[size_t(m)] == i) values[size_t(m)] = &taken.value;
        }
        if (i == decideAfter) break;
        if (taken.levelAfter) return false;
    }
    for (int32_t m = 0; m < matches; ++m) {
        if (!values[size_t(m)]) continue;
        const MatchDefn& match = defn.Match(m);
        const std::u16string& value = *values[size_t(m)];
        if (!(match.Validator() ? match.Validator()->Matches(value) : !value.empty())) return true;
    }
    return false;
}

bool SegmentImpl::MatchesHoldSoFar() {
    for (int32_t m = 0; m < Definition()->MatchCount(); ++m) {
        const MatchDefn& match = Definition()->Match(m);
        if (match.Path().Empty()) continue;
        const int32_t index =
            fields::FindFieldByName(*Definition(), path::Split(match.Path().Text()).name);
        // A kept field answers from its text when it can. A field not read
        // is left to the check at the end, which builds it; building it here
        // could change what later fields read.
        std::u16string value;
        if (!KeptValue(index, value)) {
            InternalElement* element = PresentField(index);
            if (!element) continue;
            value = element->GetValue();
        }
        if (!(match.Validator() ? match.Validator()->Matches(value) : !value.empty())) return false;
    }
    return true;
}

const char16_t* SegmentImpl::ParseText(const char16_t* text, ParseErrorMap* errors) {
    SetEmpty();
    const char16_t* start = text ? text : u"";
    StringParserStream stream(start, StringParserStream::kUpToNul);
    ParseFrom(&stream, errors);
    return stream.GetCurrent();
}

const char16_t* SegmentImpl::SetEncodedValue(const char16_t* text) {
    SetModified(true);
    SeparatorList* list = separatorList_;
    if (!list) throw IllegalOperation();
    list->Reset(true, true);
    const MessageSetDefn* set = messageDefn_ ? messageDefn_->OwnerSet() : GetMessageSetDefn();
    ResolveSeparatorsUpTo(list, set, Definition(), -1);
    ParseErrorMap discarded;
    return ParseText(text, &discarded);
}

} // namespace msglib
