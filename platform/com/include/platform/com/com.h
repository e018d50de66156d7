// Our component object model: everything a client or a server includes.
#pragma once

#include "platform/com/bstr.h"
#include "platform/com/client.h"
#include "platform/com/dispatch.h"
#include "platform/com/errorinfo.h"
#include "platform/com/interfaces.h"
#include "platform/com/object.h"
#include "platform/com/types.h"
#include "platform/com/variant.h"
