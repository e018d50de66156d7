// Helvix, the standard external-function module of the mapping language:
// its three management exports and one export per function. The mapper
// reaches them by name in libhelvix.so; tests that pin the clock call them
// in-process through these declarations.
#pragma once

#include "mapper/values/external_proc_info.h"

#if defined(__GNUC__)
#define HELVIX_EXPORT __attribute__((visibility("default")))
#else
#define HELVIX_EXPORT
#endif

extern "C" {

// Appends the 31 descriptors of the registration table to the list (every
// call appends another 31); returns true.
HELVIX_EXPORT bool InitExternals();
// The descriptor list itself, never null.
HELVIX_EXPORT mapper::values::ExternalProcList* EnumProcNames();
// Deletes every descriptor and empties the list; returns true.
HELVIX_EXPORT bool UnInitExternals();

// Registry.
HELVIX_EXPORT mapper::values::QuorRefValue* GetRegString(mapper::values::QuorArgList* arguments);

// Strings and numbers.
HELVIX_EXPORT mapper::values::QuorRefValue* StrLeft(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrRight(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrMid(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* IsNumeric(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrToInt(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* IntToStr(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrToDbl(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* DblToStr(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrFind(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrSize(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrToUpper(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrToLower(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrTrim(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrTrimL(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrTrimR(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* DblToInt(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* IntToDbl(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* Round(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* SquareRoot(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* StrRegFind(mapper::values::QuorArgList* arguments);

// Clock and calendar.
HELVIX_EXPORT mapper::values::QuorRefValue* CurrentDate(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* CurrentTime(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* CurrentDateTime(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue*
FormatCurrentDateTime(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* DateAddDays(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue* FormatTime(mapper::values::QuorArgList* arguments);

// SQL Server datetime and smalldatetime texts.
HELVIX_EXPORT mapper::values::QuorRefValue*
SQLServCurrentDateTime(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue*
SQLServCurrentSmallDateTime(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue*
SQLServGetDateTimeString(mapper::values::QuorArgList* arguments);
HELVIX_EXPORT mapper::values::QuorRefValue*
SQLServGetSmallDateTimeString(mapper::values::QuorArgList* arguments);
// Not published in the descriptor list: reachable by name only. Splits a
// datetime text into the seven int output arguments after it; the result is
// a boolean.
HELVIX_EXPORT mapper::values::QuorRefValue*
SQLServExtractDateTime(mapper::values::QuorArgList* arguments);
}
