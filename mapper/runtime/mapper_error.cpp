/*
 * Turns failures into entries that a list owns in order of arrival. Text enters through Add,
 * directly or by way of AddQuorException, and is flattened to a single line when the entry is
 * built. TakeAll moves whole entries from one list to another and can mark each with a tag on the
 * way.
 */
#include "mapper/runtime/mapper_error.h"

namespace mapper::runtime {

namespace {

std::u16string FlattenControls(std::u16string text) {
    for (char16_t& c : text) {
        if (c == u'\r' || c == u'\n' || c == u'\t' || c == u'\b' || c == u'\f') c = u' ';
    }
    return text;
}

} // namespace

MapperError::MapperError(const std::u16string& description, const std::u16string& source, int type,
                         int severity, int errorNumber)
    : errorNumber_(errorNumber), source_(source), description_(FlattenControls(description)),
      type_(type), severity_(severity) {}

MapperError::~MapperError() = default;

// With the tag "A", "disk full" becomes "disk full [ A ]"; an empty description gets no leading
// space.
void MapperError::AppendTag(const std::u16string& tag) {
    if (!description_.empty()) description_ += u' ';
    description_ += u"[ " + tag + u" ]";
}

MapperErrorList::MapperErrorList() = default;
MapperErrorList::~MapperErrorList() = default;

bool MapperErrorList::Add(const std::u16string& description, const std::u16string& source, int type,
                          int severity, int errorNumber) {
    entries_.push_back(
        std::make_unique<MapperError>(description, source, type, severity, errorNumber));
    return true;
}

void MapperErrorList::Clear() {
    entries_.clear();
}

int MapperErrorList::Count() const {
    return static_cast<int>(entries_.size());
}

// The list keeps ownership. The pointer survives growth of the list, since each entry is its own
// heap object, but not Clear.
MapperError* MapperErrorList::Item(int index) const {
    if (index < 0 || index >= Count()) return nullptr;
    return entries_[size_t(index)].get();
}

void MapperErrorList::TakeAll(MapperErrorList& other, const std::u16string& tag) {
    // Taking from itself would append to the vector being iterated and then clear everything.
    if (&other == this) return;
    entries_.reserve(entries_.size() + other.entries_.size());
    for (auto& entry : other.entries_) {
        if (!tag.empty()) entry->AppendTag(tag);
        entries_.push_back(std::move(entry));
    }
    // The moved-from slots hold null pointers, so they must go.
    other.entries_.clear();
}

void AddQuorException(MapperErrorList& list, const mapper::values::QuorException& exception) {
    list.Add(exception.getMessage(), u"", ET_Map, exception.getSeverity(),
             exception.getErrorNumber());
}

} // namespace mapper::runtime
