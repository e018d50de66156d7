// The automation objects of the definition browser: MetaViewer at the root,
// one object kind per definition kind below it, and MetaData, the compact
// definition facts of one element. Each object shows one library view that it
// never owns; the views belong to the loaded definition. Every object keeps
// the factory it came from alive, and answers E_POINTER once that factory has
// loaded another definition.
#pragma once

#include "CMessageElement.h"
#include "engine/Velmira3Engine.h"

namespace msglib {
class MetaViewer;
struct ElementMetaData;
} // namespace msglib

namespace engine {

// A new MetaViewer object over the definition browser's root. The object and
// every view object reached from it keep `hold`: the factory stays alive,
// and once the factory loads another definition they answer E_POINTER.
HRESULT NewMetaViewerObject(msglib::MetaViewer* viewer, const DefinitionHold& hold,
                            IMetaViewer** out);
// A new MetaData object over a definition-facts record, keeping `hold`.
HRESULT NewMetaDataObject(msglib::ElementMetaData* record, const DefinitionHold& hold,
                          IMetaData** out);

// The class factories of the creatable view coclasses: their objects have no
// view and answer every member with "Illegal Operation".
HRESULT CreateUnboundSyntaxRules(ServerModule& module, REFIID iid, void** object);
HRESULT CreateUnboundPairedRule(ServerModule& module, REFIID iid, void** object);
HRESULT CreateUnboundConditionalRule(ServerModule& module, REFIID iid, void** object);
HRESULT CreateUnboundConditionalListRule(ServerModule& module, REFIID iid, void** object);
HRESULT CreateUnboundRequiredRule(ServerModule& module, REFIID iid, void** object);
HRESULT CreateUnboundExclusiveRule(ServerModule& module, REFIID iid, void** object);
HRESULT CreateUnboundCustom(ServerModule& module, REFIID iid, void** object);
HRESULT CreateUnboundArray(ServerModule& module, REFIID iid, void** object);

} // namespace engine
