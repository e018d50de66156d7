// Reading a composite field: its components from the input, and a composite
// its segment keeps as text read straight into the packed form.
#include "msglib/fields/CompositeImpl.h"

#include "CompositeSupport.h"
#include "FieldSupport.h"

#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/SeparatorTrieNode.h"
#include "msglib/fields/FieldImpl.h"
#include "msglib/fields/FieldListReading.h"
#include "msglib/fields/KeptFields.h"
#include "msglib/instances/ParseContext.h"
#include "msglib/instances/ParserStream.h"
#include "msglib/instances/SeparatorList.h"

#include <algorithm>
#include <climits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace msglib {

using fields::ComponentKindOf;
using fields::EnterComponentsOf;
using fields::kEscapesKept;
using fields::kEscapesResolved;
using fields::LevelGuard;

namespace {

// Findings about skipped text show at most this many characters.
constexpr size_t kShownExtraData = 80;

std::u16string ShownExtraData(const std::u16string& text) {
    if (text.size() <= kShownExtraData) return text;
    return text.substr(0, kShownExtraData) + u"...";
}

bool LevelActive(const SeparatorList* list, int32_t kind) {
    const auto& levels = list->Levels();
    return std::find(levels.begin(), levels.end(), kind) != levels.end() &&
           list->IsSeparatorDefined(kind);
}

// On a delimited component level, after a component: reads into `extra`
// what the component left before the level's separator and consumes the
// separator (a line break where one stands for it).
void ReadComponentEnd(SeparatorList* list, ParserStream* in, int32_t crlfKind,
                      std::u16string& extra) {
    list->ReadLeftover(*in, extra);
    const std::u16string& separator = list->GetSeparatorSlot(kCurrentLevel);
    if (crlfKind >= 0 && crlfKind == list->CurrentLevel())
        in->ConsumeEither(separator, u"\r\n");
    else if (!separator.empty())
        in->Consume(separator);
}

// True when a composite's components end where the input stands: at the
// separator of an enclosing level, or at a line break standing for one.
bool ComponentsEndHere(const SeparatorList* list, ParserStream* in, int32_t crlfKind) {
    static const std::u16string crlf = u"\r\n";
    const auto& levels = list->Levels();
    // A text that does not begin with the character in hand is not there:
    // the stream is asked only about those that do.
    const std::optional<char16_t> next = in->NextInHand();
    if (crlfKind >= 0 && (!next || *next == u'\r') && in->LookingAt(crlf))
        return std::find(levels.begin(), levels.end(), crlfKind) != levels.end();
    for (size_t k = 0; k + 1 < levels.size(); ++k) {
        const int32_t kind = levels[k];
        if (kind == v3SepNone || kind == kSegmentOwnSeparator) continue;
        if (!list->IsSeparatorDefined(kind)) continue;
        const std::u16string& text = list->GetSeparatorSlot(kind);
        if (!text.empty() && (!next || text[0] == *next) && in->LookingAt(text)) return true;
    }
    return false;
}

// What reading a composite kept as text collects before it packs it: the
// components' texts back to back and where each lies.
struct KeptReadScratch {
    struct Component {
        int32_t index;
        size_t offset;
        size_t length;
        bool null;
        bool normalizePending;
    };
    std::u16string token;
    std::u16string extra;
    std::u16string texts;
    std::vector<Component> read;
    std::vector<KeptFields::PackedComponent> packed;
};

} // namespace

// ---------------------------------------------------------------------------
// Reading a composite kept as text by its segment

namespace {

// What the kept composite's components ask of its later reads and writes,
// by their definitions alone: a count that may rewrite the value, settings
// a place may override.
uint8_t ComponentChecks(const CompositeDefn& composite) {
    uint8_t checks = 0;
    for (int32_t i = 0; i < composite.GetFieldCount(); ++i) {
        const FieldDefn& component = composite.Field(i);
        if (component.CountKind() != 0) checks |= KeptFields::kComponentMayRewrite;
        if (component.OverridesEnabled()) checks |= KeptFields::kComponentAsksSettings;
    }
    return checks;
}

// True when the components `scratch` read are exactly the non-empty pieces
// of `bytes` between `separator` bytes, each neither null nor awaiting
// normalising, piece k component k, and the bytes are the token read, each
// the character of its own code.
bool ReadAsPieces(const CompositeImpl::TokenBytes& bytes, const std::u16string& token,
                  char16_t separator, const KeptReadScratch& scratch) {
    const size_t length = size_t(bytes.to - bytes.from);
    if (token.size() != length) return false;
    for (size_t k = 0; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(bytes.from[k]);
        if (token[k] != byte || (byte >= 0x80 && byte < 0xA0)) return false;
    }
    size_t next = 0;
    int32_t piece = 0;
    for (size_t start = 0; start <= length; ++piece) {
        size_t end = start;
        while (end < length && token[end] != separator)
            ++end;
        if (end > start) {
            if (next == scratch.read.size()) return false;
            const KeptReadScratch::Component& c = scratch.read[next++];
            if (c.index != piece || c.null || c.normalizePending ||
                std::u16string_view(scratch.texts).substr(c.offset, c.length) !=
                    std::u16string_view(token).substr(start, end - start))
                return false;
        }
        start = end + 1;
    }
    // Every component read is a piece.
    return next == scratch.read.size();
}

} // namespace

bool CompositeImpl::KeepAsText(const KeptFieldPlace& place, const std::u16string& token,
                               KeptFields& into, size_t count, size_t room,
                               const TokenBytes* bytes) {
    // Reads the token as ParseFrom reads it into a composite whose components
    // are all kept, straight into the packed form; any step where that read
    // would make a component's element or give a finding gives up.
    const FieldDefn& definition = *place.field;
    const CompositeDefn& composite = *definition.Composite();
    SeparatorList* list = place.separators;
    const MessageSetDefn* set = definition.OwnerSet();
    const bool flat = set && set->SeparatorOption();
    const int32_t componentKind = ComponentKindOf(composite, place.separatorKind);
    KeptReadScratch scratch;
    // The components' texts are at most as long as the token, bar padding.
    scratch.texts.reserve(token.size());
    scratch.read.reserve(size_t(composite.GetFieldCount()));
    StringParserStream stream(token);
    // The one byte that parts the components where the token's bytes may
    // stand for them; 0 where they may not.
    char16_t split = 0;
    {
        EnterComponentsOf(list, composite, componentKind);
        LevelGuard level(list);
        const bool delimited = list->IsSeparatorDefined(kCurrentLevel);
        const bool active = LevelActive(list, componentKind);
        const int32_t crlfKind = list->crlfReplacementIndex();
        if (bytes && delimited && active && crlfKind != list->CurrentLevel()) {
            const std::u16string& separator = list->GetSeparatorSlot(kCurrentLevel);
            if (separator.size() == 1 && separator[0] != 0 &&
                (separator[0] < 0x80 || (separator[0] >= 0xA0 && separator[0] <= 0xFF)))
                split = separator[0];
        }
        for (int32_t i = 0; i < composite.GetFieldCount(); ++i) {
            if (stream.AtEnd()) break;
            const FieldDefn& field = composite.Field(i);
            scratch.token.clear();
            list->ReadToken(stream, scratch.token, active ? 0 : field.MaxLength(), kEscapesResolved,
                            flat);
            if (!scratch.token.empty()) {
                // A type selected, or one that selects, needs the element.
                if (KeptAbsentOnly(field)) return false;
                // The value is copied once, from the token into the texts.
                const int32_t baseType = KeptFields::BaseTypeOf(field);
                ParsedFieldText made;
                std::optional<ParsedFieldView> view =
                    FieldImplBase::ReadParsedView(field, baseType, list, scratch.token);
                if (!view) {
                    made = FieldImplBase::ReadParsedText(field, baseType, list, scratch.token);
                    view = ParsedFieldView{made.text, made.null, made.normalizePending};
                }
                const ParsedFieldView& parsed = *view;
                // Past what one holder keeps, the component gets its element.
                if (size_t(i) >= KeptFields::kMaxText ||
                    parsed.text.size() > KeptFields::kMaxText - scratch.texts.size())
                    return false;
                scratch.read.push_back({i, scratch.texts.size(), parsed.text.size(), parsed.null,
                                        parsed.normalizePending});
                scratch.texts += parsed.text;
            }
            if (delimited) {
                scratch.extra.clear();
                ReadComponentEnd(list, &stream, crlfKind, scratch.extra);
                if (!scratch.extra.empty()) return false;
            }
            if (ComponentsEndHere(list, &stream, crlfKind)) break;
        }
    }
    if ((definition.MaxLength() != 0 || LevelActive(list, place.separatorKind)) && !stream.AtEnd())
        return false;

    // Kept, the composite counts as filled: a composite left empty, or null
    // (its first component null and no other filled), is not kept.
    bool filled = false;
    bool othersFilled = false;
    for (const KeptReadScratch::Component& c : scratch.read) {
        const bool componentFilled = c.null || c.length != 0;
        filled = filled || componentFilled;
        othersFilled = othersFilled || (c.index != 0 && componentFilled);
    }
    if (!filled || (scratch.read.front().index == 0 && scratch.read.front().null && !othersFilled))
        return false;

    uint8_t checks = ComponentChecks(composite);
    for (const KeptReadScratch::Component& c : scratch.read)
        if (c.normalizePending) checks |= KeptFields::kComponentMayRewrite;
    if (split != 0 && ReadAsPieces(*bytes, token, split, scratch) &&
        into.KeepCompositeToken(place.index, count, bytes->offset, size_t(bytes->to - bytes->from),
                                uint8_t(split), checks, room))
        return true;
    scratch.packed.reserve(scratch.read.size());
    for (const KeptReadScratch::Component& c : scratch.read) {
        if (c.normalizePending) checks |= KeptFields::kComponentMayRewrite;
        scratch.packed.push_back(
            {c.index, KeptText(std::u16string_view(scratch.texts).substr(c.offset, c.length)),
             c.null, c.normalizePending});
    }
    return into.KeepComposite(place.index, count, scratch.packed, checks, room);
}

namespace {

// Whether the pieces of `bytes` between `split` bytes are read as
// KeepBytesAsText says, each read as a component of `composite` at a level
// that pads values where `padded` says so; the separators and escapes of
// `first`'s trie, at any level, begin none of them.
bool ComponentsArePieces(const CompositeImpl::TokenBytes& bytes, const CompositeDefn& composite,
                         const SeparatorList* list, uint8_t split, bool crlf, bool padded,
                         const SeparatorTrieNode::FirstCharacterTable& first) {
    const size_t length = size_t(bytes.to - bytes.from);
    const int32_t fieldCount = composite.GetFieldCount();
    bool any = false;
    size_t start = 0;
    for (int32_t piece = 0;; ++piece) {
        size_t stop = start;
        for (; stop < length; ++stop) {
            const auto b = static_cast<unsigned char>(bytes.from[stop]);
            if (b == split) break;
            if ((b >= 0x80 && b < 0xA0) || first.Starts(char16_t(b), INT32_MAX) ||
                (b == '\r' && crlf))
                return false;
        }
        if (stop > start) {
            if (piece >= fieldCount || size_t(piece) >= KeptFields::kMaxText) return false;
            const FieldDefn& field = composite.Field(piece);
            if (CompositeImpl::KeptAbsentOnly(field)) return false;
            const std::string_view text(bytes.from + start, stop - start);
            const std::optional<ParsedBytesView> parsed =
                fields::ReadParsedBytesAt(field, KeptFields::BaseTypeOf(field), list, text, padded);
            if (!parsed || parsed->null || parsed->normalizePending ||
                parsed->text.size() != text.size())
                return false;
            any = true;
        }
        if (stop == length) break;
        // Each component read takes one separator after it: one more than
        // there are components is left over.
        if (piece + 1 > fieldCount) return false;
        start = stop + 1;
    }
    return any;
}

} // namespace

bool CompositeImpl::KeepBytesAsText(const KeptFieldPlace& place, const TokenBytes& bytes,
                                    KeptFields& into, size_t count, size_t room) {
    // What KeepAsText comes to for such a token, told from its bytes: each
    // piece is read whole as its component's token where none of its bytes
    // begins a separator or an escape sequence (at any level, which asks
    // nothing of the levels' priorities), stands for another character or
    // may stand for a line break; and the single separator byte that parts
    // them ends every piece. Anything else is left to KeepAsText.
    const FieldDefn& definition = *place.field;
    const CompositeDefn& composite = *definition.Composite();
    const MessageSetDefn* set = definition.OwnerSet();
    // Components read through the structure trie end where it says.
    if (set && set->SeparatorOption()) return false;
    const size_t length = size_t(bytes.to - bytes.from);
    SeparatorList* list = place.separators;
    // The trie as the token's read left it; one waiting to be rebuilt
    // would be rebuilt inside the components' level.
    if (length == 0 || list->triesChanged() || !list->MainTrie()) return false;
    const int32_t kind = ComponentKindOf(composite, place.separatorKind);
    const int32_t crlfKind = list->crlfReplacementIndex();
    if (kind == v3SepNone || kind == kSegmentOwnSeparator || kind < 0 ||
        kind >= kSeparatorKindCount || !list->IsSeparatorDefined(kind) || crlfKind == kind)
        return false;
    const std::u16string& separator = list->GetSeparatorSlot(kind);
    if (separator.size() != 1 || separator[0] == 0 ||
        (separator[0] >= 0x80 && separator[0] < 0xA0) || separator[0] > 0xFF)
        return false;
    const char16_t split = separator[0];
    SeparatorTrieNode* root = list->MainTrie();
    const SeparatorTrieNode::FirstCharacterTable& first = root->FirstCharacters();
    // Inside the level its values pad as the level it enters gives.
    const bool padded = composite.FixedWidth() || list->LevelFixedWidth();
    // Entering the level makes the separator end tokens there; leaving it
    // silences it again. Where it is silenced already, the two leave the
    // trie as it was and need not be made.
    const SeparatorTrieNode* end = root->FindChild(split);
    const bool silenced = end && end->childCount == 0 &&
                          end->tokenKind == SeparatorTrieNode::kSeparatorEnd &&
                          end->priority == SeparatorList::kSilenced && end->lowestPriority <= 0;
    if (silenced) {
        if (!ComponentsArePieces(bytes, composite, list, uint8_t(split), crlfKind >= 0, padded,
                                 first))
            return false;
    } else {
        EnterComponentsOf(list, composite, kind);
        LevelGuard level(list);
        // The separator ends a token by itself wherever it stands.
        end = root->FindChild(split);
        if (!end || end->childCount > 0 || end->tokenKind != SeparatorTrieNode::kSeparatorEnd ||
            end->priority > root->priority ||
            !ComponentsArePieces(bytes, composite, list, uint8_t(split), crlfKind >= 0, padded,
                                 root->FirstCharacters()))
            return false;
    }
    const uint8_t checks = ComponentChecks(composite);
    return into.KeepCompositeToken(place.index, count, bytes.offset, length, uint8_t(split), checks,
                                   room);
}

// ---------------------------------------------------------------------------
// Reading

void CompositeImpl::EnterComponentLevel(SeparatorList* list) const {
    EnterComponentsOf(list, *compositeDefn_, componentKind_);
}

bool CompositeImpl::ComponentKindActive(const SeparatorList* list) const {
    return LevelActive(list, componentKind_);
}

std::u16string CompositeImpl::ReadRawBinary(ParserStream* in, int32_t index) {
    // The length comes from the last present earlier component named by the
    // definition's length field; a negative or unreadable length reads
    // nothing, and a length beyond the input is cut to what remains.
    if (index < 1) return {};
    MakeAllKeptComponents();
    return fields::ReadLengthTaken(in, *compositeDefn_, components_, index);
}

bool CompositeImpl::LiftCustomSeparators(int32_t index, int32_t elementClass) {
    const FieldDefn& field = compositeDefn_->Field(index);
    const CustomDefn* custom = nullptr;
    if (elementClass == VariableFieldDefn::kArrayElement) {
        custom = fields::LiftedItemType(field.ArrayType());
    } else if (elementClass == VariableFieldDefn::kCustomElement) {
        custom = field.CustomType();
        if (field.DataType() == 11) {
            FieldSegmentFacts* facts = Facts();
            InternalElement* c = PresentComponent(index);
            const VariableFieldDefn* v = facts && c ? facts->GetVariableType(c) : nullptr;
            custom = v && v->ResolvedKind() == VariableFieldDefn::kCustom
                         ? static_cast<const CustomDefn*>(v->ResolvedTarget())
                         : nullptr;
        }
    }
    return fields::LiftSeparators(separatorList_, custom);
}

void CompositeImpl::ReadSpecialComponent(ParserStream* in, ParseErrorMap* errors, int32_t index,
                                         bool flat) {
    SeparatorList* list = separatorList_;
    const FieldDefn& field = compositeDefn_->Field(index);
    GetElementAt(index);
    std::unique_ptr<VariableFieldDefn> unused;
    const int32_t elementClass =
        field.DataType() == 11 ? (PresentComponent(index)->GetElementKind() == kCompositeElement
                                      ? int32_t(VariableFieldDefn::kCompositeElement)
                                      : ClassifyComponent(index, &unused))
                               : ClassifyComponent(index, nullptr);
    const bool active = ComponentKindActive(list);
    const int32_t maxLength = active ? 0 : field.MaxLength();
    const std::u16string token = fields::ReadFieldToken(
        list, in, field, elementClass, maxLength, flat,
        [&] { return LiftCustomSeparators(index, elementClass); },
        [&] { return ReadRawBinary(in, index); });
    if (token.empty()) {
        DropComponent(index);
        return;
    }
    StringParserStream stream(token);
    PresentComponent(index)->ParseFrom(&stream, errors);
}

bool CompositeImpl::ParseFrom(ParserStream* in, ParseErrorMap* errors) {
    SeparatorList* list = separatorList_;
    const MessageSetDefn* set = definition_->OwnerSet();
    const bool flat = set && set->SeparatorOption();
    {
        EnterComponentLevel(list);
        LevelGuard level(list);
        const bool delimited = list->IsSeparatorDefined(kCurrentLevel);
        const bool active = ComponentKindActive(list);
        const int32_t crlfKind = list->crlfReplacementIndex();
        for (int32_t i = 0; i < GetElementCount(); ++i) {
            if (in->AtEnd()) break;
            const FieldDefn& field = compositeDefn_->Field(i);
            std::u16string token;
            if (!field.IsComposite() && (field.Flags() & FieldDefn::kTypedInstance)) {
                ReadSpecialComponent(in, errors, i, flat);
            } else {
                if (field.IsComposite()) {
                    if (active)
                        list->ReadToken(*in, token, 0, kEscapesKept, false);
                    else if (field.MaxLength() != 0)
                        list->ReadToken(*in, token, field.MaxLength(), kEscapesKept, false);
                    else
                        ToInternal(GetElementAt(i))->ParseFrom(in, errors);
                } else if (field.DataType() == 5) {
                    token = ReadRawBinary(in, i);
                } else {
                    list->ReadToken(*in, token, active ? 0 : field.MaxLength(), kEscapesResolved,
                                    flat);
                    // A simple component waits as kept text. Its values are
                    // short: no room is made ahead of them.
                    if (!token.empty() && !components_[size_t(i)] &&
                        KeptFields::CanKeep(field, list) &&
                        kept_.Keep(i, components_.size(),
                                   FieldImplBase::ReadParsedText(
                                       field, KeptFields::BaseTypeOf(field), list, token),
                                   /*room=*/0))
                        token.clear();
                }
                if (!token.empty()) {
                    StringParserStream stream(token);
                    ToInternal(GetElementAt(i))->ParseFrom(&stream, errors);
                }
            }
            if (delimited) {
                // Text up to the next separator that the component did not
                // take is reported, never dropped unseen.
                std::u16string extra;
                ReadComponentEnd(list, in, crlfKind, extra);
                if (!extra.empty())
                    errors->Insert(
                        this,
                        ValidationError(std::string(field.Name().View()),
                                        u"Extra data found after field: " + ShownExtraData(extra),
                                        kExtraDataAfterField, GetSegmentNumber(), ""));
            }
            if (ComponentsEndHere(list, in, crlfKind)) break;
        }
    }

    kept_.FinishRead();
    if (ComponentNull(0) && IsNull()) SetNull();

    if (definition_->MaxLength() != 0 || LevelActive(list, outerKind_)) {
        // Whatever the composite leaves of its token is reported, whatever
        // the reading mode: text the reader skips is never lost unseen.
        std::u16string rest = in->ReadRest();
        if (!rest.empty())
            errors->Insert(this, ValidationError("",
                                                 u"Extra data found at end of composite: " +
                                                     ShownExtraData(rest),
                                                 kExtraDataEndOfComposite, -1, ""));
    }
    RefreshVariableFields(-1, -1, 0);
    return true;
}

} // namespace msglib
