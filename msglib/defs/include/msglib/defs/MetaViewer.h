// The definition browser: the root through which client programs walk a
// loaded definition, one message-set view per set. The warehouse owns the
// one browser of its definition (MessageWarehouseDefn::GetMetaViewer); a
// browser deleted by its user leaves the warehouse without one, and the next
// request builds a fresh browser.
#pragma once

#include "msglib/defs/DefinitionViews.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace msglib {

class MessageWarehouseDefn;
class MVMessageSetImpl;

class MetaViewer {
public:
    virtual int32_t GetMessageSetCount() = 0;
    virtual MVMessageSet* GetMessageSet(const char* name) = 0;
    virtual MVMessageSet* GetMessageSet(int32_t index) = 0;
    // The definition holds variable-typed fields.
    virtual bool HasVariableFields() = 0;
    virtual ~MetaViewer() = default;
};

class MetaViewerImpl : public MetaViewer {
public:
    explicit MetaViewerImpl(MessageWarehouseDefn* warehouse);
    // Deletes every view and tells the warehouse it has no browser.
    ~MetaViewerImpl() override;
    MetaViewerImpl(const MetaViewerImpl&) = delete;
    MetaViewerImpl& operator=(const MetaViewerImpl&) = delete;

    int32_t GetMessageSetCount() override;
    MVMessageSet* GetMessageSet(const char* name) override;
    MVMessageSet* GetMessageSet(int32_t index) override;
    bool HasVariableFields() override;

private:
    MessageWarehouseDefn* warehouse_;
    std::vector<std::unique_ptr<MVMessageSetImpl>> sets_;
};

} // namespace msglib
