// How a loaded definition learns its views: the warehouse builds the browser
// and every definition records the view the browser gives it, so that
// element metadata can name the view of its definition. A browser that dies
// takes the pointers with it.
#include "msglib/defs/CompositeDefn.h"
#include "msglib/defs/MessageDefn.h"
#include "msglib/defs/MessageSetDefn.h"
#include "msglib/defs/MessageWarehouseDefn.h"
#include "msglib/defs/MetaViewer.h"
#include "msglib/defs/SegmentDefn.h"
#include "msglib/defs/SegmentGroupDefn.h"

namespace msglib {

MetaViewer* MessageWarehouseDefn::GetMetaViewer() {
    if (viewer_) return viewer_;
    auto viewer = std::make_unique<MetaViewerImpl>(this);
    viewer_ = viewer.get();
    ++viewerGeneration_;
    try {
        for (int32_t i = 0; i < MessageSetCount(); ++i)
            sets_[size_t(i)].AttachViews(viewer->GetMessageSet(i));
    } catch (...) {
        // The browser's destructor detaches what was attached.
        viewer.reset();
        throw;
    }
    return viewer.release();
}

void MessageWarehouseDefn::ReleaseMetaViewer(const MetaViewer* viewer) {
    // Another browser made over this warehouse leaves it as it is.
    if (viewer != viewer_) return;
    viewer_ = nullptr;
    for (auto& set : sets_)
        set.AttachViews(nullptr);
}

void MessageSetDefn::AttachViews(MVMessageSet* view) {
    view_ = view;
    for (int32_t i = 0; i < CompositeCount(); ++i)
        composites_[size_t(i)].SetView(view ? view->GetComposite(i) : nullptr);
    for (int32_t i = 0; i < SegmentCount(); ++i)
        segments_[size_t(i)].SetView(view ? view->GetSegment(i) : nullptr);
    for (int32_t i = 0; i < MessageCount(); ++i)
        messages_[size_t(i)].AttachViews(view ? view->GetMessage(i) : nullptr);
}

void CompositeDefn::SetView(MVComposite* view) {
    view_ = view;
    for (int32_t i = 0; i < GetFieldCount(); ++i)
        fields_[size_t(i)].SetView(view ? view->GetField(i) : nullptr);
}

void SegmentDefn::SetView(MVSegment* view) {
    view_ = view;
    for (int32_t i = 0; i < GetFieldCount(); ++i)
        fields_[size_t(i)].SetView(view ? view->GetField(i) : nullptr);
}

void MessageDefn::AttachViews(MVMessage* view) {
    view_ = view;
    for (int32_t i = 0; i < ItemCount(); ++i)
        items_[size_t(i)].AttachView(view ? view->GetMessageItem(i) : nullptr);
}

void MessageItemDefn::AttachView(MVMessageItem* view) {
    view_ = view;
    metaView_ = nullptr;
    if (kind_ == kGroup && group_) {
        MVSegmentGroup* groupView = view ? view->GetSegmentGroup() : nullptr;
        group_->AttachView(groupView);
        metaView_ = groupView;
    } else if (view && kind_ == kSegment && segment_) {
        metaView_ = view->GetSegment();
    } else if (view && kind_ == kMessageSet && embeddedSet_) {
        metaView_ = view->GetMessageSet();
    }
}

void SegmentGroupDefn::AttachView(MVSegmentGroup* view) {
    view_ = view;
    for (int32_t i = 0; i < ItemCount(); ++i)
        items_[size_t(i)].AttachView(view ? view->GetMessageItem(i) : nullptr);
}

} // namespace msglib
