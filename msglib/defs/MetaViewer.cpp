/*
 * Lets callers browse a loaded warehouse through views. The view of a set is made on first request
 * and kept in a slot by index, so later calls return the same pointer, which the browser owns.
 * Lookup by name finds an index and then takes the same path.
 */
#include "msglib/defs/MetaViewer.h"

#include "MVViews.h"
#include "msglib/defs/MessageWarehouseDefn.h"

namespace msglib {

MetaViewerImpl::MetaViewerImpl(MessageWarehouseDefn* warehouse)
    : warehouse_(warehouse), sets_(size_t(warehouse->MessageSetCount())) {}

MetaViewerImpl::~MetaViewerImpl() {
    // The views were made with pointers to this browser and the warehouse's sets, so they go while
    // both exist.
    sets_.clear();
    warehouse_->ReleaseMetaViewer(this);
}

int32_t MetaViewerImpl::GetMessageSetCount() {
    return warehouse_->MessageSetCount();
}

MVMessageSet* MetaViewerImpl::GetMessageSet(int32_t index) {
    // The cache was sized when the browser was made; the warehouse is only
    // reloaded after the browser is gone.
    if (index < 0 || index >= int32_t(sets_.size()) || index >= warehouse_->MessageSetCount())
        throw BadParameter();
    std::unique_ptr<MVMessageSetImpl>& slot = sets_[size_t(index)];
    if (!slot) slot = std::make_unique<MVMessageSetImpl>(this, &warehouse_->MessageSet(index));
    return slot.get();
}

MVMessageSet* MetaViewerImpl::GetMessageSet(const char* name) {
    const int32_t index = views::FindByName(name, GetMessageSetCount(), [this](int32_t i) {
        return warehouse_->MessageSet(i).Name().View();
    });
    return GetMessageSet(index);
}

bool MetaViewerImpl::HasVariableFields() {
    return warehouse_->HasVariableFields();
}

} // namespace msglib
