/*
 * Reads one field record of a definition file and works out what its texts mean. Load takes the
 * values in file order, many of them gated by version, then lets ApplyDefaultAndPicture turn a
 * leading @ or # into a formatter, a count kind or a length path. A composite field knows only the
 * id of its composite at that point, so its overrides wait in PendingUpdates until
 * ApplyPendingUpdates builds the table from them. GetMetaData describes the loaded field on
 * demand.
 */
#include "msglib/defs/FieldDefn.h"

#include "msglib/defs/DefinitionViews.h"

#include "LoadSupport.h"
#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"

namespace msglib {

namespace {
constexpr const char* kInvalidCountItem = "Invalid count item specified";
constexpr const char* kHashOnNonCounting =
    "Default value contains a field identification character for a non-counting and non-raw "
    "binary field";
constexpr const char* kNoLengthField = "No length field specified for raw binary field";

} // namespace

FieldDefn::FieldDefn() = default;
FieldDefn::~FieldDefn() = default;

void FieldDefn::Load(MessageSetDefn* ownerSet, InputStream& in, int32_t version,
                     PendingUpdates& pending) {
    ownerSet_ = ownerSet;
    const bool wideTexts = version >= 832;
    in.ReadCharString(name_);
    in.ReadBool(required_);
    minLength_ = in.ReadInt32Value();
    maxLength_ = in.ReadInt32Value();
    minRepeats_ = in.ReadInt32Value();
    maxRepeats_ = in.ReadInt32Value();
    load::ReadTextByVersion(in, wideTexts, defaultValue_);
    if (version >= 516) in.ReadBool(hidden_);
    // Versions 800 and 801 store no byte for this and count as enabled; older versions count as
    // disabled.
    if (version >= 802)
        in.ReadBool(overridesEnabled_);
    else
        overridesEnabled_ = version >= 800;
    kind_ = in.ReadInt32Value();
    // A required field must occur at least once, so a stored minimum of 0 is raised.
    if (required_ && minRepeats_ == 0) minRepeats_ = 1;

    const MessageWarehouseDefn* warehouse = ownerSet ? ownerSet->Warehouse() : nullptr;
    if (kind_ == kComposite) {
        dataType_ = -1;
        compositeId_ = in.ReadInt32Value();
        // The pending update, its entry, and the override table it builds.
        in.Charge(1, load::HeapCost<UpdateCompositeFieldInstances>() +
                         load::NodeCost<PendingUpdates::value_type>() +
                         load::HeapCost<CompositeFieldInstancesControl>());
        auto update = std::make_unique<UpdateCompositeFieldInstances>();
        if (version >= 800) ReadOverrideBlock(in, version, *update);
        // The key is this field's address, so the field must not move in memory before
        // ApplyPendingUpdates looks it up.
        pending.emplace(this, std::move(update));
    } else if (kind_ == kSimple) {
        dataType_ = in.ReadInt32Value();
        if (version >= 853) {
            if (dataType_ == 9) {
                int32_t id = in.ReadInt32Value();
                customType_ = warehouse ? warehouse->FindCustomType(id) : nullptr;
                // The plain flag and the base type are needed at once.
                if (!customType_) load::Fail();
                if (!customType_->IsPlain()) flags_ |= kTypedInstance;
            } else if (dataType_ == 10) {
                flags_ = kTypedInstance;
                int32_t id = in.ReadInt32Value();
                arrayType_ = warehouse ? warehouse->FindArrayType(id) : nullptr;
                if (!arrayType_) load::Fail();
            } else if (dataType_ == 11) {
                flags_ = kTypedInstance;
                in.Charge(1, load::HeapCost<VariableFieldDefn>());
                variable_ = std::make_unique<VariableFieldDefn>();
                variable_->Load(in);
            }
        }
        alignment_ = in.ReadInt32Value();
        load::ReadTextByVersion(in, wideTexts, picture_);
        // From 519 on, ApplyDefaultAndPicture may build a formatter from the picture, so its cost
        // is counted first.
        if (version >= 519) load::ChargePicture(in, picture_);
        if (version >= 515) {
            std::string table;
            in.ReadString(table);
            // A name that names no table leaves the field without one.
            if (!table.empty() && ownerSet) validationTable_ = ownerSet->FindTable(table);
        }
    }

    // Depends on the data type, the picture and the resolved custom or array type, so it has to
    // follow all of those reads.
    ApplyDefaultAndPicture(version);
    if (version >= 855) load::ReadUserData(in, userData_);
}

// The records are a flattened tree: a composite target opens a level, kCloseLevel ends it and -1
// ends the block. The indexes 2 (a composite), 0, kCloseLevel, 3, -1 address the paths {2}, {2, 0}
// and {3}. The flag bits tell which values follow; the same bits are later tested as FieldOverride
// flags, so both sets must agree.
void FieldDefn::ReadOverrideBlock(InputStream& in, int32_t version,
                                  UpdateCompositeFieldInstances& update) {
    using Record = UpdateCompositeFieldInstances::Record;
    const bool wideTexts = version >= 832;
    // Each record is kept until the composites are known, then becomes an
    // override.
    const uint64_t recordCost = load::HeapCost<Record>() + sizeof(void*) + load::OverrideCost();
    if (version >= 801) {
        in.Charge(1, recordCost);
        auto r = std::make_unique<Record>();
        r->index = UpdateCompositeFieldInstances::kFieldLevel;
        in.ReadInt8(r->flags);
        if (r->flags & 0x08) in.ReadBool(r->required);
        // Before 803 this bit has no byte behind it, and reading one would shift everything that
        // follows.
        if (version >= 803 && (r->flags & 0x10)) in.ReadBool(r->hidden);
        if (r->flags != 0) update.AddUpdate(std::move(r));
    }
    // Every record takes at least its four index bytes, so the loop ends with
    // the input at the latest.
    for (;;) {
        int32_t index = in.ReadInt32Value();
        if (index == -1) break;
        in.Charge(1, recordCost);
        auto r = std::make_unique<Record>();
        r->index = index;
        if (index != UpdateCompositeFieldInstances::kCloseLevel) {
            bool targetIsComposite = false;
            in.ReadBool(targetIsComposite);
            // From 801 both kinds of target store their flags here; version 800 stores them for
            // simple targets only, read below.
            if (version >= 801) in.ReadInt8(r->flags);
            if (!targetIsComposite) {
                if (version < 801) in.ReadInt8(r->flags);
                if (r->flags & 0x01) load::ReadTextByVersion(in, wideTexts, r->defaultValue);
                if (r->flags & 0x02) {
                    load::ReadTextByVersion(in, wideTexts, r->picture);
                    load::ChargePicture(in, r->picture);
                }
                if (r->flags & 0x04) in.ReadCharString(r->tableName);
            }
            if (version >= 801 && (r->flags & 0x08)) in.ReadBool(r->required);
            if (version >= 803 && (r->flags & 0x10)) in.ReadBool(r->hidden);
        }
        update.AddUpdate(std::move(r));
    }
}

void FieldDefn::ApplyDefaultAndPicture(int32_t version) {
    // A picture of @0.00 on a field of type 0 becomes 0.00 with a number formatter. The default is
    // emptied, so the # handling below finds nothing to do.
    if (version >= 519 && !picture_.Empty() && picture_.Text()[0] == u'@') {
        defaultValue_ = WCharString();
        picture_ = picture_.Substring(1, -1);
        if (kind_ == kSimple && dataType_ >= 0 && dataType_ <= 3)
            formatter_ = std::make_unique<SectionedNumberFormatter>(picture_.View());
        else if (kind_ == kSimple && dataType_ == 4)
            formatter_ = std::make_unique<StringValidator>(picture_.View());
    }
    // Before 769 a leading # is ordinary text and type 5 needs no length path.
    if (version < 769 || kind_ != kSimple) return;

    // An array or custom type is judged by the type underneath it.
    int32_t t = dataType_;
    if (dataType_ == 10 && arrayType_) t = arrayType_->DataType();
    if (dataType_ == 9 && customType_) t = customType_->BaseType();
    // A variable field's type is known only once a selector value is seen; its
    // "#" default stays ordinary text.
    if (dataType_ == 11) t = 11;

    if (!defaultValue_.Empty() && defaultValue_.Text()[0] == u'#' && (t == 0 || t == 1 || t == 5)) {
        std::u16string rest(defaultValue_.View().substr(1));
        picture_ = WCharString();
        if (t == 0 || t == 1) {
            // With the first # already removed, #Items gives kind 1. #Items#S leaves Items#S, so p
            // is 5 and the letter at 6 gives kind 2. Both end with the default Items. #Items# has
            // nothing after its second # and is refused.
            size_t p = rest.find(u'#');
            if (p == std::u16string::npos) {
                countKind_ = 1;
            } else {
                if (p + 1 >= rest.size()) throw InvalidFile(kInvalidCountItem);
                switch (char(rest[p + 1] & 0xFF)) {
                case 'S':
                case 's':
                    countKind_ = 2;
                    break;
                case 'G':
                case 'g':
                    countKind_ = 3;
                    break;
                case 'M':
                case 'm':
                    countKind_ = 4;
                    break;
                default:
                    throw InvalidFile(kInvalidCountItem);
                }
                rest.resize(p);
            }
            defaultValue_ = WCharString(rest);
        } else if (dataType_ == 5) {
            defaultValue_ = WCharString(rest);
            // Narrows the default just stored, so the # must already be gone: #Len gives the
            // length path Len.
            NarrowInto(defaultValue_.Text(), lengthFieldPath_, defaultValue_.Length());
        } else {
            // Reached when the underlying type is 5 but the field's own type is not, as for an
            // array with elements of type 5. A # default on type 4 never enters this block and
            // stays text.
            throw InvalidFile(kHashOnNonCounting);
        }
    }
    if (dataType_ == 5 && lengthFieldPath_.Empty()) throw InvalidFile(kNoLengthField);
}

// Must run after the field's composite is resolved: Apply builds nothing without it, and the entry
// is erased either way. Continuing from the iterator that erase returns keeps the loop valid.
void FieldDefn::ApplyPendingUpdates(PendingUpdates& pending, int32_t fieldIndex) {
    auto [first, last] = pending.equal_range(this);
    for (auto it = first; it != last;) {
        it->second->Apply(this, fieldIndex);
        it = pending.erase(it);
    }
}

// Folds 5 to 8 into one reported code and moves 9, 10 and 11 down to 6, 7 and 8. Other codes,
// including the -1 of composites, pass unchanged.
int32_t FieldDefn::GetMetaDataType() const {
    switch (dataType_) {
    case 5:
    case 6:
    case 7:
    case 8:
        return 5;
    case 9:
        return 6;
    case 10:
        return 7;
    case 11:
        return 8;
    default:
        return dataType_;
    }
}

// The record is built on the first call and then kept, so a composite resolved only afterwards
// would still be reported with 0 children. The field owns what the reference points to.
const ElementMetaData& FieldDefn::GetMetaData() const {
    if (!metaData_) {
        auto m = std::make_unique<ElementMetaData>();
        if (kind_ == kComposite) {
            m->metaType = 1;
            m->childCount = composite_ ? composite_->GetFieldCount() : 0;
            m->dataType = -1;
        } else {
            // A field of another kind reports as a simple field of its code.
            m->metaType = 0;
            m->dataType = GetMetaDataType();
        }
        m->name = std::string(name_.View());
        m->minLength = minLength_;
        m->maxLength = maxLength_;
        m->minRepeat = 1;
        m->maxRepeat = 1;
        m->required = required_;
        m->hidden = hidden_;
        metaData_ = std::move(m);
    }
    // The browser may have been rebuilt since the record was made.
    metaData_->view = view_;
    return *metaData_;
}

} // namespace msglib
