/*
 * Builds the output document step by step: a moniker names a child, AddItem creates or finds the
 * DOM node for it, and the object made for a child is kept in a slot whose index is its place in
 * the target description. Nodes may be asked for in a different order than they appear, so
 * findNodeFrom searches the later slots, and if needed the parent, for the node to insert before.
 * Groups and variants have no element of their own at first: they write into the parent's element
 * and may hold their place with a placeholder or marker. The parent, position and group fields
 * that this search relies on are set by store. At the end removeFromDocument takes out the
 * leftover placeholders and markers, and after it further steps are refused.
 */
#include "mapper/docs/xml_target_contexts.h"

#include "mapper/docs/xml_utils.h"
#include "mapper/values/debug_output.h"
#include "mapper/values/quor_exception.h"
#include "xml_target_collections.h"
#include "xml_vocabulary.h"

#include "platform/text/text.h"

namespace mapper::docs {

using mapper::values::ES_Error;
using mapper::values::QuorException;
using platform::xmldom::DomError;

namespace {

constexpr char16_t kSchemaInstanceNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";

// Gives an empty name for a null target, so error messages can be built for a context without a
// description.
std::string TargetName(const CXMLParserFile::STarget* target) {
    return target ? target->name : std::string();
}

// A trailing '#' makes AddItem treat a step as a list or variant even when SplitStepName does not
// report a group.
bool EndsWithMark(const std::string& name) {
    return !name.empty() && name.back() == '#';
}

// Takes `node` out of its parent, ignoring a node that is not in the tree.
void RemoveQuietly(const Node& node) {
    if (!node) return;
    try {
        Node parent = node.parentNode();
        // Only DomError is swallowed below; another kind of exception still reaches the caller.
        if (parent) parent.removeChild(node);
    } catch (const DomError&) {
        // Not in the tree any more: nothing to take out.
    }
}

// A new element of `name` in `container`'s document, inserted before
// `before` (appended for none).
Node InsertElement(Node container, const std::u16string& name, const Node& before) {
    Node element = container.ownerDocument().createElement(name);
    container.insertBefore(element, before);
    return element;
}

} // namespace

// ---- XMLTargetInterface -------------------------------------------------------------

XMLTargetInterface::~XMLTargetInterface() = default;

// This base version only sets the flag that requireLive tests; contexts with children override it
// to tear those down as well.
void XMLTargetInterface::removeFromDocument() {
    removed_ = true;
}

// Where an object's content begins in the document. The object's own node is the answer here;
// groups and variants override this because their content can start at a different node.
Node XMLTargetInterface::firstContentNode() {
    return getNode();
}

// Returns null in three cases: an index out of range, an empty slot, and a child that is not an
// XMLTargetInterface.
XMLTargetInterface* XMLTargetInterface::childAt(int32_t index) const {
    if (index < 0 || size_t(index) >= childObjects_.size()) return nullptr;
    return dynamic_cast<XMLTargetInterface*>(childObjects_[size_t(index)].get());
}

// Puts a finished child into its slot and links it to this parent. The index may be at most the
// current slot count: equal to it appends, smaller replaces what the slot held.
QuorReferentPtr XMLTargetInterface::store(int32_t index, std::unique_ptr<XMLTargetInterface> child,
                                          bool childGroup) {
    child->parent = this;
    child->position = index;
    child->group = childGroup;
    // The owner is read before the move below, which leaves `child` null.
    QuorReferent* owner = child->getOwner();
    if (size_t(index) == childObjects_.size())
        childObjects_.push_back(std::move(child));
    else
        childObjects_[size_t(index)] = std::move(child);
    // The slot keeps the object, so the referent is made with false, unlike the values created for
    // a single request, which are passed with true.
    return QuorReferentPtr(owner, false);
}

// Works in two passes: the children first leave the document while their siblings still exist, and
// only then are they destroyed. The slots stay, now empty, so slot indexes remain valid.
void XMLTargetInterface::tearDownChildren() {
    for (size_t i = 0; i < childObjects_.size(); ++i) {
        if (XMLTargetInterface* child = childAt(int32_t(i))) child->removeFromDocument();
    }
    for (auto& child : childObjects_)
        child.reset();
}

void XMLTargetInterface::tearDownChildrenQuietly() noexcept {
    try {
        tearDownChildren();
    } catch (...) {
        // A destructor reports nothing; the objects go regardless.
    }
    // Repeats the reset because an exception in the first pass of tearDownChildren skips its
    // second pass.
    for (auto& child : childObjects_)
        child.reset();
}

// Guards the steps that would write or test content. Once removeFromDocument has run, placeholders
// and markers are gone, so a later insertion would have no reliable place.
void XMLTargetInterface::requireLive(const std::string& step) const {
    if (removed_)
        throw QuorException(kErrStepAfterRemoval, ES_Error,
                            u"Cannot reach \"%S\" under %S: the output has been completed", step,
                            TargetName(target_));
}

void XMLTargetInterface::refuseNonValue(const std::string& stepName) {
    throw QuorException(2777, ES_Error, u"\"%S\" is not a value", stepName);
}

// Finds the first content node at or after slot `start`. isFirst tells whether slot `start` itself
// supplied it: with slots {empty, A, B}, start 1 gives A and true, while start 0 gives A and
// false. A negative start searches from 0 but leaves isFirst false.
Node XMLTargetInterface::searchSlots(int32_t start, bool& isFirst) {
    for (int32_t i = start < 0 ? 0 : start; size_t(i) < childObjects_.size(); ++i) {
        XMLTargetInterface* child = childAt(i);
        if (!child) continue;
        // A filled slot can still have no node, such as a group without content or marker, so the
        // search goes on past it.
        Node node = child->firstContentNode();
        if (node) {
            isFirst = i == start;
            return node;
        }
    }
    isFirst = false;
    return Node();
}

// ---- XMLTargetOffsetImpl ------------------------------------------------------------

XMLTargetOffsetImpl::XMLTargetOffsetImpl(Node node, CXMLParserFile::STarget* newTarget)
    : XMLOffsetImpl(std::move(node)), XMLTargetInterface(newTarget) {}

XMLTargetOffsetImpl::~XMLTargetOffsetImpl() = default;

mapper::values::QuorValueObject XMLTargetOffsetImpl::valueOfNonValue(const std::string& stepName) {
    // No return is needed, since refuseNonValue always throws.
    refuseNonValue(stepName);
}

QuorReferentPtr XMLTargetOffsetImpl::getReferent(const QuorMoniker& moniker) {
    // Reading a step and adding it are the same on the output side: reaching a child that is not
    // there yet creates it.
    return AddItem(moniker);
}

bool XMLTargetOffsetImpl::optionalFieldExists(const QuorMoniker& moniker) {
    return presenceTest(moniker, childObjects_.size());
}

// Counts the filled slots only, so the result can be smaller than the number of slots.
int32_t XMLTargetOffsetImpl::getChildCount() {
    int32_t count = 0;
    for (const auto& child : childObjects_)
        count += child ? 1 : 0;
    return count;
}

void XMLTargetOffsetImpl::removeFromDocument() {
    removed_ = true;
    tearDownChildren();
}

// Sizes the slots to the target's child count, so that the index FindChild reports can be used
// directly as the slot index.
void XMLTargetOffsetImpl::takeTarget(CXMLParserFile::STarget* newTarget) {
    target_ = newTarget;
    prepareChildSlots(newTarget ? newTarget->GetChildCount() : 0);
    writeRequiredAttributes();
}

void XMLTargetOffsetImpl::writeRequiredAttributes() {
    if (!target_) return;
    // The map keeps the names in ascending byte order.
    for (const auto& [name, attribute] : target_->attributes) {
        // Written up front, so a required attribute that is never mapped still appears with its
        // default. A later step for the same name finds this node in attributeNode and overwrites
        // its value instead of adding a second one.
        if (attribute.required) node_.setAttribute(XMLWideName(name), attribute.defaultValue);
    }
}

void XMLTargetOffsetImpl::requireNode(const std::string& display) const {
    requireLive(display);
    if (!node_)
        throw QuorException(2792, ES_Error, u"No %S node to add \"%S\" to", TargetName(target_),
                            display);
}

// Attributes take no slot: each request wraps the same DOM attribute in a new value object that
// goes to the caller.
QuorReferentPtr XMLTargetOffsetImpl::attributeValue(const std::string& display, int32_t dataType) {
    Node attribute = attributeNode(display);
    return QuorReferentPtr(new XMLRefValue(ValueTypeForDataType(dataType), attribute), true);
}

// Creates the element, inserts it before `before` (at the end for none), wraps it in a context and
// stores that in slot `index`.
QuorReferentPtr XMLTargetOffsetImpl::makeChildElement(const std::string& name,
                                                      CXMLParserFile::STarget* childTarget,
                                                      int32_t index, bool childGroup,
                                                      const Node& before, bool empty) {
    Node element = InsertElement(node_, XMLWideName(name), before);
    std::unique_ptr<XMLTargetInterface> child;
    try {
        if (empty)
            child = std::make_unique<XMLTargetEmptyContext>(element, childTarget);
        else
            child = std::make_unique<XMLTargetOffsetContext>(element, childTarget);
    } catch (...) {
        // The element is already in the document when its context is built, so a failing
        // constructor must not leave it behind as an empty element.
        RemoveQuietly(element);
        throw;
    }
    return store(index, std::move(child), childGroup);
}

Node XMLTargetOffsetImpl::attributeNode(const std::string& displayName) {
    // The prefix is stripped against node_ first, so lookup and creation use the same local name.
    const std::u16string local = XMLWideName(CXMLUtils::StripMatchingPrefix(displayName, node_));
    Node attribute = node_.attributes().getNamedItem(local);
    if (!attribute) {
        attribute = node_.ownerDocument().createAttribute(local);
        node_.setAttributeNode(attribute);
    }
    return attribute;
}

// Tests without creating anything, in this order: text content counts as present, an attribute is
// looked up on the node, and another name must be a known child whose slot is filled. A child
// index at or past slotLimit throws instead of answering false.
bool XMLTargetOffsetImpl::presenceTest(const QuorMoniker& moniker, size_t slotLimit) {
    const std::string display = moniker.getName();
    requireLive(display);
    if (moniker.getStoredName() == kPCDataName) return true;
    int32_t dataType = 0;
    bool required = false;
    std::u16string defaultValue;
    if (moniker.getType() == 1 && target_ &&
        target_->FindAttribute(moniker.getStoredName(), dataType, required, defaultValue)) {
        // Without an element there can be no attribute, so the answer is false and not an error.
        if (!node_) return false;
        const std::string local = CXMLUtils::StripMatchingPrefix(moniker.getStoredName(), node_);
        return bool(node_.attributes().getNamedItem(XMLWideName(local)));
    }
    const int32_t index = findChildIndex(display);
    if (index < 0)
        throw QuorException(2797, ES_Error, u"Unknown child name \"%S\" under %S", display,
                            TargetName(target_));
    if (size_t(index) >= slotLimit || size_t(index) >= childObjects_.size())
        throw QuorException(kErrVariantPresenceSlot, ES_Error,
                            u"Cannot tell whether \"%S\" exists under %S: only the chosen "
                            u"alternative is kept",
                            display, TargetName(target_));
    return childObjects_[size_t(index)] != nullptr;
}

// ---- XMLTargetOffsetContext ---------------------------------------------------------

XMLTargetOffsetContext::XMLTargetOffsetContext(Node node, CXMLParserFile::STarget* newTarget,
                                               Node marker)
    : XMLTargetOffsetImpl(std::move(node), nullptr), marker_(std::move(marker)) {
    // The base is built with a null target and takeTarget supplies it afterwards, because that
    // call also prepares the slots and writes the required attributes. With no target the context
    // has no slots.
    if (newTarget) takeTarget(newTarget);
}

XMLTargetOffsetContext::~XMLTargetOffsetContext() {
    tearDownChildrenQuietly();
}

// Handles the moniker by its type: 1 is a value, 2 an element or group, 3 a list and 4 a variant.
// Except for values, the result is kept in the child's slot, so asking twice for the same step
// returns the same object.
QuorReferentPtr XMLTargetOffsetContext::AddItem(const QuorMoniker& moniker) {
    const std::string display = moniker.getName();
    requireNode(display);
    std::string base;
    int32_t occurrence = 0;
    bool isGroup = false;
    // Two names are in play below: `display` is the full step used to look up the child, `base` is
    // the part that becomes an element name.
    CXMLUtils::SplitStepName(display, base, occurrence, isGroup);
    const bool endsWithMark = EndsWithMark(display);

    if (moniker.getType() == 1) return addValue(moniker, display);

    int32_t index = -1;
    CXMLParserFile::STarget* child = target_ ? target_->FindChild(display, index) : nullptr;
    if (!child || index < 0 || size_t(index) >= childObjects_.size())
        throw QuorException(2793, ES_Error, u"Unknown child name \"%S\" under %S", display,
                            TargetName(target_));
    // This check also guarantees that slot `index` is empty from here on, which the isFirst test
    // below relies on.
    if (XMLTargetInterface* existing = childAt(index))
        return QuorReferentPtr(existing->getOwner(), false);

    std::unique_ptr<XMLTargetInterface> created;
    switch (moniker.getType()) {
    case 2: {
        if (isGroup) {
            // A group gets this context's own element, so its children become direct children of
            // node_ and no element is inserted for it.
            created = std::make_unique<XMLTargetOffsetContext>(node_, child);
            break;
        }
        bool isFirst = false;
        // Keeps document order when steps arrive out of order. With slots 0 and 3 filled, adding
        // slot 1 finds the content of slot 3 and inserts before it, giving 0, 1, 3.
        const Node before = findNodeFrom(index, isFirst);
        // The slot was empty a moment ago, so content reported for that very slot means the slots
        // and the search disagree.
        if (isFirst)
            throw QuorException(2794, ES_Error,
                                u"Internal Error when trying to create context \"%S\"", base);
        // Returns directly because makeChildElement stores the child itself; the other cases reach
        // the store call after the switch.
        return makeChildElement(base, child, index, isGroup, before, child->dataType == kDataEmpty);
    }
    // Lists insert nothing here; they are given node_ and create their item nodes when items are
    // asked for.
    case 3:
        if (isGroup || endsWithMark) {
            if (child->kind == kKindSequenceGroup)
                created = std::make_unique<XMLTargetSeqRptGrpCollection>(display, node_, child);
            else
                created = std::make_unique<XMLTargetVariantCollection>(node_, child, "");
        } else if (child->typedVariant) {
            created = std::make_unique<XMLTargetVariantCollection>(node_, child, base);
        } else {
            created = std::make_unique<XMLTargetIndexedCollection>(display, node_, child);
        }
        break;
    case 4: {
        if (!child->typedVariant && !isGroup && !endsWithMark)
            throw QuorException(
                2795, ES_Error,
                u"Internal Error when trying to create output variant \"%S\" under %S", base,
                TargetName(target_));
        bool isFirst = false;
        const Node before = findNodeFrom(index, isFirst);
        // A typed variant already knows its element name. An untyped one gets a placeholder
        // element that holds its place until an alternative is chosen.
        const Node element = InsertElement(
            node_, child->typedVariant ? XMLWideName(base) : XMLWideName(kUnknownVariantName),
            before);
        try {
            if (child->typedVariant)
                created = std::make_unique<XMLTargetAbstract>(element, child);
            else
                created = std::make_unique<XMLTargetVariantContext>(element, child);
        } catch (...) {
            RemoveQuietly(element);
            throw;
        }
        break;
    }
    default:
        throw QuorException(2796, ES_Error,
                            u"Unknown Target Moniker type %i, for Moniker %S under %S",
                            moniker.getType(), display, TargetName(target_));
    }
    // parent, position and group are set only by this call, so the constructors above must not
    // depend on them.
    return store(index, std::move(created), isGroup);
}

// A name that is no attribute of the target refers to the element's own value, typed by the
// target's dataType or as a string when there is no target.
QuorReferentPtr XMLTargetOffsetContext::addValue(const QuorMoniker&, const std::string& display) {
    int32_t dataType = 0;
    bool required = false;
    std::u16string defaultValue;
    if (target_ && target_->FindAttribute(display, dataType, required, defaultValue))
        return attributeValue(display, dataType);
    return QuorReferentPtr(
        new XMLRefValue(ValueTypeForDataType(target_ ? target_->dataType : kDataString), node_),
        true);
}

// Gives the node that new content for slot `start` goes before; a null node means the end of the
// element. A group may not simply append, because its element also holds the parent's later
// children.
Node XMLTargetOffsetContext::findNodeFrom(int32_t start, bool& isFirst) {
    Node found = searchSlots(start, isFirst);
    if (found) return found;
    isFirst = false;
    if (!group) return Node();
    if (marker_) return marker_;
    // A group shares its parent's element: while it has no content of its
    // own, what it adds goes before the content of the siblings after it.
    if (parent) {
        bool parentFirst = false;
        // The search starts after the group's own slot: an empty group at position 2 asks from 3.
        // The parent's flag is dropped, since it speaks of the parent's slot and would make
        // AddItem report an internal error here.
        return parent->findNodeFrom(position + 1, parentFirst);
    }
    return Node();
}

// For a group, node_ is the parent's element and would be no valid insertion point inside that
// parent, so the first content of its slots is used, then the marker, which may be null.
Node XMLTargetOffsetContext::firstContentNode() {
    if (!group) return node_;
    bool isFirst = false;
    Node found = searchSlots(0, isFirst);
    return found ? found : marker_;
}

void XMLTargetOffsetContext::removeFromDocument() {
    removed_ = true;
    // Only the marker goes; the element and the content written into it are the output and stay.
    RemoveQuietly(marker_);
    tearDownChildren();
}

// ---- XMLTargetEmptyContext ----------------------------------------------------------

XMLTargetEmptyContext::XMLTargetEmptyContext(Node node, CXMLParserFile::STarget* newTarget)
    : XMLTargetOffsetImpl(std::move(node), newTarget) {
    // An empty element has no child slots, but its required attributes are still written.
    prepareChildSlots(0);
    writeRequiredAttributes();
}

XMLTargetEmptyContext::~XMLTargetEmptyContext() {
    emptyExists_.reset();
    tearDownChildrenQuietly();
}

// Accepts only two kinds of step: the existence value and the attributes the target describes.
// Anything else throws, as there can be no child content.
QuorReferentPtr XMLTargetEmptyContext::AddItem(const QuorMoniker& moniker) {
    const std::string display = moniker.getName();
    requireNode(display);
    if (display == kEmptyExistsName) {
        // One existence value is kept for the life of the context, so repeated steps share its
        // state and removeFromDocument can consult it at the end.
        if (!emptyExists_) emptyExists_ = std::make_unique<XMLEmptyValue>(node_);
        return QuorReferentPtr(emptyExists_.get(), false);
    }
    int32_t dataType = 0;
    bool required = false;
    std::u16string defaultValue;
    if (!target_ || !target_->FindAttribute(display, dataType, required, defaultValue))
        throw QuorException(kErrEmptyUnknownAttribute, ES_Error,
                            u"\"%S\" is not an attribute of the empty element %S", display,
                            TargetName(target_));
    return attributeValue(display, dataType);
}

Node XMLTargetEmptyContext::findNodeFrom(int32_t start, bool& isFirst) {
    return searchSlots(start, isFirst);
}

void XMLTargetEmptyContext::removeFromDocument() {
    removed_ = true;
    // Runs only when the existence value was asked for; otherwise nothing here touches the
    // element.
    if (emptyExists_) emptyExists_->removeIfAbsent();
    tearDownChildren();
}

// ---- XMLTargetAbstract --------------------------------------------------------------

XMLTargetAbstract::XMLTargetAbstract(Node node, CXMLParserFile::STarget* newTarget)
    : XMLTargetOffsetImpl(std::move(node), newTarget) {
    // The single slot holds the context of the chosen type. Required attributes are not written
    // here, because that context writes those of its own target.
    prepareChildSlots(1);
}

XMLTargetAbstract::~XMLTargetAbstract() {
    tearDownChildrenQuietly();
}

// Chooses the type of the element. Naming the same type again returns its context; naming another
// type empties the element and starts over in the same node.
QuorReferentPtr XMLTargetAbstract::AddItem(const QuorMoniker& moniker) {
    const std::string& name = moniker.getStoredName();
    requireLive(name);
    if (!chosenType_.empty() && name == chosenType_ && childAt(0))
        return QuorReferentPtr(childAt(0)->getOwner(), false);
    int32_t index = -1;
    CXMLParserFile::STarget* alternative = target_ ? target_->FindChild(name, index) : nullptr;
    // Checked before anything is cleared, so an unknown type name leaves the earlier choice as it
    // was.
    if (!alternative)
        throw QuorException(kErrTypedVariantUnknown, ES_Error,
                            u"\"%S\" is not a type of the output variant %S", name,
                            TargetName(target_));
    if (!chosenType_.empty()) {
        while (Node child = node_.firstChild())
            node_.removeChild(child);
        while (true) {
            // The map is fetched again on each round and its first entry removed until none is
            // left, so the loop does not depend on indexes that shift during removal.
            platform::xmldom::NamedNodeMap attributes = node_.attributes();
            if (!attributes || attributes.length() == 0) break;
            node_.removeAttributeNode(attributes.item(0));
        }
    }
    chosenType_ = name;
    // Must follow the clearing above, which would remove xsi:type too. The same holds for the
    // declaration, which is lost when this element is the document root, and for the required
    // attributes the new context writes.
    node_.setAttribute(u"xsi:type", XMLWideName(name));
    ensureSchemaInstanceDeclaration();
    // The chosen type shares this element, so its children and attributes land directly on node_.
    auto chosen = std::make_unique<XMLTargetOffsetContext>(node_, alternative);
    if (childObjects_[0]) {
        // The previous choice's content is gone with the element's children.
        std::unique_ptr<XMLInterface> previous = std::move(childObjects_[0]);
        previous.reset();
    }
    return store(0, std::move(chosen), false);
}

// Declares the xsi prefix once on the document root instead of on each variant. Trouble here is
// only written to the debug output, so the choice of type still goes through.
void XMLTargetAbstract::ensureSchemaInstanceDeclaration() {
    try {
        platform::xmldom::Document document = node_.ownerDocument();
        if (!document) {
            mapper::values::OutputDebugText(
                "Trying to add xsi declaration to element that has no parent document\r\n");
            return;
        }
        Node root = document.documentElement();
        if (!root) {
            mapper::values::OutputDebugText(
                "Trying to add xsi declaration to element that has no document root\r\n");
            return;
        }
        const std::optional<std::u16string> declared = root.getAttribute(u"xmlns:xsi");
        // A missing and an empty declaration are treated alike; one with a value is left alone.
        if (!declared || declared->empty())
            root.setAttribute(u"xmlns:xsi", kSchemaInstanceNamespace);
    } catch (const DomError& error) {
        mapper::values::OutputDebugText(platform::text::Utf16ToUtf8(error.description()) + "\r\n");
    }
}

// Answers by name alone: true just for the chosen type. Unlike presenceTest, a name the target
// does not know gives false and no error.
bool XMLTargetAbstract::optionalFieldExists(const QuorMoniker& moniker) {
    requireLive(moniker.getName());
    return !chosenType_.empty() && moniker.getStoredName() == chosenType_;
}

Node XMLTargetAbstract::findNodeFrom(int32_t, bool& isFirst) {
    isFirst = false;
    if (!parent) return Node();
    // Ignores `start` and passes on its own position, so the parent's search begins with the slot
    // that holds this element.
    return parent->findNodeFrom(position, isFirst);
}

// ---- XMLTargetVariantContext --------------------------------------------------------

XMLTargetVariantContext::XMLTargetVariantContext(Node node, CXMLParserFile::STarget* newTarget)
    : XMLTargetOffsetImpl(std::move(node), newTarget) {
    prepareChildSlots(1);
    if (!node_)
        throw DomError(u"a variant needs its placeholder node", platform::xmldom::kResultPointer);
    // Remembered separately because node_ changes later: it may be replaced by an element or a
    // text node, or become null, and undoChoice still needs to know where to insert.
    parentElement_ = node_.parentNode();
}

XMLTargetVariantContext::~XMLTargetVariantContext() {
    try {
        // The other contexts only tear down their children when destroyed. A variant must also
        // take out its placeholder, which would otherwise stay in the output when no alternative
        // was chosen.
        removeFromDocument();
    } catch (...) {
    }
    tearDownChildrenQuietly();
}

namespace {

bool IsPlaceholder(const Node& node) {
    return node && node.nodeName() == XMLWideName(kUnknownVariantName);
}

// Takes every node `object` has put into the document out of it, except
// `keep`.
void RemoveContent(XMLTargetInterface* object, const Node& keep) {
    if (!object) return;
    auto removeNode = [&](const Node& node) {
        if (node && !(node == keep)) RemoveQuietly(node);
    };
    if (auto* collection = dynamic_cast<XMLTargetCollectionImpl*>(object)) {
        // A list has no single node that covers its content, so its items are handled one by one.
        for (int32_t i = 0; i < collection->getCount(); ++i)
            RemoveContent(dynamic_cast<XMLTargetInterface*>(collection->getChildObject(i)), keep);
        return;
    }
    if (auto* variant = dynamic_cast<XMLTargetVariantContext*>(object)) {
        // The chosen content goes before the variant's own node, because a group or list chosen
        // there lies beside that node and not inside it.
        RemoveContent(dynamic_cast<XMLTargetInterface*>(variant->getChildObject(0)), keep);
        removeNode(variant->getNode());
        return;
    }
    auto* context = dynamic_cast<XMLTargetOffsetContext*>(object);
    // A group must not reach the last line of this function: its getNode is the parent's element,
    // and removing that would take the siblings along.
    if (context && context->group) {
        // A group writes into its parent's element, before its end marker
        // when it has one.
        if (const Node end = context->marker()) {
            // Starts at the marker itself when the group has no content, so the loop then does
            // nothing.
            Node node = context->firstContentNode();
            while (node && !(node == end)) {
                // Read before the removal, after which the node has no sibling to follow.
                Node next = node.nextSibling();
                removeNode(node);
                node = next;
            }
            removeNode(end);
        } else {
            for (int32_t i = 0; i < context->getChildSlotCount(); ++i)
                RemoveContent(dynamic_cast<XMLTargetInterface*>(context->getChildObject(i)), keep);
        }
        return;
    }
    removeNode(object->getNode());
}

} // namespace

// Returns the variant to its unchosen state with a placeholder in place. On a first choice the
// placeholder is still there and only the fields are reset.
void XMLTargetVariantContext::undoChoice() {
    XMLTargetInterface* previous = childAt(0);
    if (previous || (chosenAsValue_ && node_)) {
        // Whatever the previous choice wrote goes, and the placeholder holds
        // the place again.
        if (!IsPlaceholder(node_)) {
            // When node_ is null the condition above guarantees that `previous` is set. An empty
            // list has no first node either, so the content following the variant in the parent
            // marks the place.
            Node before = node_ ? node_ : previous->firstContentNode();
            if (!before && parent) {
                bool isFirst = false;
                before = parent->findNodeFrom(position + 1, isFirst);
            }
            // Inserted before the old content is removed, since that content is what marks the
            // position.
            Node placeholder =
                InsertElement(parentElement_, XMLWideName(kUnknownVariantName), before);
            // The text node of a value belongs to no slot object, so RemoveContent would not find
            // it.
            if (chosenAsValue_) RemoveQuietly(node_);
            node_ = placeholder;
        }
        // For a chosen group the placeholder is also its end marker. Passing it as `keep` lets the
        // group's content go while the placeholder stays.
        RemoveContent(previous, node_);
    }
    // Destroyed without calling removeFromDocument on it, because for a group that call would
    // remove the marker, which is the placeholder just kept.
    childObjects_[0].reset();
    chosenStep_.clear();
    chosenAsValue_ = false;
}

void XMLTargetVariantContext::removePlaceholder() {
    RemoveQuietly(node_);
    // A null node_ tells findNodeFrom to ask the parent and undoChoice to insert a new
    // placeholder.
    node_ = Node();
}

// Chooses an alternative, replacing an earlier one. The name and type checks come before
// undoChoice, so a refused step leaves the existing choice untouched.
QuorReferentPtr XMLTargetVariantContext::AddItem(const QuorMoniker& moniker) {
    const std::string display = moniker.getName();
    requireLive(display);
    if (!chosenStep_.empty() && display == chosenStep_) {
        // A choice written as a value leaves slot 0 empty, so naming it again cannot return an
        // object and throws below.
        if (XMLTargetInterface* chosen = childAt(0))
            return QuorReferentPtr(chosen->getOwner(), false);
        throw QuorException(kErrVariantValueChosenAgain, ES_Error,
                            u"The variant %S was written as the value \"%S\" and has no part to "
                            u"reach",
                            TargetName(target_), display);
    }
    const int32_t type = moniker.getType();
    if (type < 1 || type > 4)
        throw QuorException(2800, u"In default case of XMLTargetVariantContext", ES_Error);
    std::string base;
    int32_t occurrence = 0;
    bool isGroup = false;
    CXMLUtils::SplitStepName(display, base, occurrence, isGroup);
    int32_t index = -1;
    CXMLParserFile::STarget* alternative = target_ ? target_->FindChild(display, index) : nullptr;
    // A value needs no matching alternative, since it is written as plain text in the parent
    // element.
    if (!alternative && type != 1)
        throw QuorException(2793, ES_Error, u"Unknown child name \"%S\" under %S", display,
                            TargetName(target_));

    undoChoice();

    std::unique_ptr<XMLTargetInterface> created;
    switch (type) {
    case 1: {
        Node text = node_.ownerDocument().createTextNode(u"");
        // The text goes in before the placeholder comes out, so the position is never lost.
        parentElement_.insertBefore(text, node_);
        parentElement_.removeChild(node_);
        node_ = text;
        chosenStep_ = display;
        // Lets undoChoice recognise a value, which leaves no object in slot 0.
        chosenAsValue_ = true;
        return QuorReferentPtr(new XMLRefValue(mapper::values::QV_STRING, parentElement_, text),
                               true);
    }
    case 2:
        if (isGroup) {
            // The placeholder stays and becomes the group's marker: the group writes into the
            // parent element, and what it adds goes before that node.
            created = std::make_unique<XMLTargetOffsetContext>(parentElement_, alternative, node_);
        } else {
            // The placeholder gives way to the real element; node_ takes the returned node, so
            // IsPlaceholder is then false and removeFromDocument leaves it in the output.
            node_ = CXMLUtils::ReplaceElementName(node_, base);
            if (alternative->dataType == kDataEmpty)
                created = std::make_unique<XMLTargetEmptyContext>(node_, alternative);
            else
                created = std::make_unique<XMLTargetOffsetContext>(node_, alternative);
        }
        break;
    case 3:
        // Typed lists and sequence groups keep the placeholder until removeFromDocument; the other
        // two drop it now, which leaves node_ null.
        if (alternative->typedVariant) {
            created =
                std::make_unique<XMLTargetVariantCollection>(parentElement_, alternative, base);
        } else if (alternative->kind == kKindChoiceGroup) {
            removePlaceholder();
            created = std::make_unique<XMLTargetVariantCollection>(parentElement_, alternative, "");
        } else if (isGroup) {
            created = std::make_unique<XMLTargetSeqRptGrpCollection>(display, parentElement_,
                                                                     alternative);
        } else {
            removePlaceholder();
            created =
                std::make_unique<XMLTargetIndexedCollection>(base, parentElement_, alternative);
        }
        break;
    case 4:
        if (alternative->typedVariant) {
            node_ = CXMLUtils::ReplaceElementName(node_, base);
            created = std::make_unique<XMLTargetAbstract>(node_, alternative);
        } else {
            // The nested variant gets a placeholder of its own just before this one, so each can
            // be filled or removed without disturbing the other.
            Node nested = InsertElement(parentElement_, XMLWideName(kUnknownVariantName), node_);
            try {
                created = std::make_unique<XMLTargetVariantContext>(nested, alternative);
            } catch (...) {
                RemoveQuietly(nested);
                throw;
            }
        }
        break;
    }
    QuorReferentPtr result = store(0, std::move(created), isGroup);
    // Set last, so a failure while building does not leave the step recorded as chosen.
    chosenStep_ = display;
    return result;
}

bool XMLTargetVariantContext::optionalFieldExists(const QuorMoniker& moniker) {
    // The limit of 1 matches the single slot: a child step whose index is 1 or more throws in
    // presenceTest.
    if (!presenceTest(moniker, 1)) return false;
    // The one slot holds whichever alternative was chosen: a child step is
    // present only when it names that alternative.
    const std::string display = moniker.getName();
    const int32_t index = findChildIndex(display);
    // A negative index means text or an attribute, for which presenceTest has already given the
    // answer. Child steps are compared by index, not by spelling.
    return index < 0 || findChildIndex(chosenStep_) == index;
}

Node XMLTargetVariantContext::findNodeFrom(int32_t start, bool& isFirst) {
    isFirst = false;
    // The one slot is 0: a later start asks for what follows the variant's
    // whole content, which a list chosen here extends past the placeholder.
    if (start > 0) return parent ? parent->findNodeFrom(position + 1, isFirst) : Node();
    // Content goes after the variant's own node; a null sibling means the end of the parent
    // element.
    if (node_) return node_.nextSibling();
    if (!parent) return Node();
    return parent->findNodeFrom(position, isFirst);
}

Node XMLTargetVariantContext::firstContentNode() {
    XMLTargetInterface* chosen = childAt(0);
    // A chosen group lies before the placeholder. With A and B written before placeholder P,
    // returning P would let an earlier sibling be inserted after A and B.
    if (chosen && chosen->group) return chosen->firstContentNode();
    return node_;
}

void XMLTargetVariantContext::removeFromDocument() {
    removed_ = true;
    // Only an unfilled placeholder or a marker is removed; a chosen element or text is output and
    // stays. This can run again from the destructor, when the node is already out and the DomError
    // is ignored.
    if (IsPlaceholder(node_)) {
        try {
            if (parentElement_) parentElement_.removeChild(node_);
        } catch (const DomError&) {
        }
    }
    // A chosen group tries to remove the same marker again here, which RemoveQuietly tolerates.
    tearDownChildren();
}

} // namespace mapper::docs
