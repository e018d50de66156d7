// Helvix's registration table and its management exports: the descriptors
// through which the mapper finds the module's functions by name.
#include "helvix.h"

#include <initializer_list>

using mapper::values::ExternalProcInfo;
using mapper::values::ExternalProcList;

namespace extfuncs {
namespace {

// One place in a function's signature. InitExternals splits the pair over two parallel lists of
// the descriptor, so type and description of the same parameter share an index there.
struct Parameter {
    const char* type;
    const char* description;
};

// Filled by position from braces, so the order of these fields is the order in which each row of
// kTable is written. Moving a field means rewriting the rows.
struct Row {
    // The name the descriptor publishes. It is written apart from the function pointer, and
    // nothing here checks that the two agree, so a renamed function needs both changed.
    const char* name;
    // Typed, so the compiler rejects a function of another signature in the table. That check is
    // gone once InitExternals turns the pointer into void*.
    mapper::values::ExternalFunctionEntry entry;
    // The inputs in call order, then the result.
    std::initializer_list<Parameter> parameters;
    // Describes the function as a whole; the texts for the single parameters sit in the list
    // above.
    const char* description;
};

// Descriptors are published in the order of these rows. The last pair of each row is the result:
// StrMid has four pairs for three inputs, and CurrentTime has one pair because it takes no input.
// The arrays behind the parameter lists live as long as the table because the rows are
// brace-initialised directly; a Row constructor that took the list and stored it would leave it
// pointing at a dead temporary.
const Row kTable[] = {
    {"GetRegString",
     GetRegString,
     {{"string", "Input HKEY"},
      {"string", "Input Key name"},
      {"string", "Input value name"},
      {"string", "Output reg value"}},
     "Retrieves value from registry"},
    {"StrLeft",
     StrLeft,
     {{"string", "Input string to get left"},
      {"int", "Number of chars on left to get"},
      {"string", "Output left string"}},
     "Retrieve the given number of leftmost characters from a string"},
    {"StrRight",
     StrRight,
     {{"string", "Input string to get right"},
      {"int", "Number of chars on right to get"},
      {"string", "Output right string"}},
     "Retrieve the given number of rightmost characters from a string"},
    {"StrMid",
     StrMid,
     {{"string", "Input string to get mid of"},
      {"int", "Position to start extracting characters from"},
      {"int", "Number of characters to extract"},
      {"string", "Result string"}},
     "Retrieves characters from the middle of a string"},
    {"IsNumeric",
     IsNumeric,
     {{"string", "Input string to check if it is numeric"},
      {"boolean", "Indicates whether the input string was numeric"}},
     "Check whether the input string is numeric or not"},
    {"StrToInt",
     StrToInt,
     {{"string", "String to convert"}, {"int", "Integer result of conversion"}},
     "Converts a string to its matching integer"},
    {"IntToStr",
     IntToStr,
     {{"int", "Integer to convert"}, {"string", "String result of conversion"}},
     "Converts an integer to its matching string representation"},
    {"StrToDbl",
     StrToDbl,
     {{"string", "String to convert"}, {"double", "Double result of conversion"}},
     "Converts a string to its matching double precision representation"},
    {"DblToStr",
     DblToStr,
     {{"double", "Double to convert"}, {"string", "String result of conversion"}},
     "Converts a double to its matching string representation"},
    {"StrFind",
     StrFind,
     {{"string", "String to search in"},
      {"string", "String to search for"},
      {"int", "Position of searched string in parent (-1 if doesn't exist)"}},
     "Find the location of a child string in its parent"},
    {"StrSize",
     StrSize,
     {{"string", "String to get size of"}, {"int", "Size of the string"}},
     "Retrieves the size of a string"},
    {"StrToUpper",
     StrToUpper,
     {{"string", "String to convert to upper case"}, {"string", "Resulting upper case string"}},
     "Converts a string to upper case"},
    {"StrToLower",
     StrToLower,
     {{"string", "String to convert to lower case"}, {"string", "Resulting lower case string"}},
     "Converts a string to lower case"},
    {"StrTrim",
     StrTrim,
     {{"string", "String to trim leading and trailing, white space"},
      {"string", "Resulting string with no leading or trailing white space"}},
     "Trims the leading and trailing white space off a string"},
    {"StrTrimL",
     StrTrimL,
     {{"string", "String to trim left hand, white space"},
      {"string", "Resulting string with no left white space"}},
     "Trims the left hand white space off a string"},
    {"StrTrimR",
     StrTrimR,
     {{"string", "String to trim right hand, white space"}, {"string", "Resulting trimmed string"}},
     "Trims the right hand white space off a string"},
    {"DblToInt",
     DblToInt,
     {{"double", "Double to convert"}, {"int", "Integer result of conversion"}},
     "Converts a double to the matching integer (truncates)"},
    {"IntToDbl",
     IntToDbl,
     {{"int", "Integer to convert"}, {"double", "Double result of conversion"}},
     "Converts an integer to its matching double representation"},
    {"Round",
     Round,
     {{"double", "Number to round"},
      {"int", "Number of decimal places to round to"},
      {"double", "Resulting rounded number"}},
     "Rounds a double to the given number of decimal places"},
    {"SquareRoot",
     SquareRoot,
     {{"double", "Number to calculate the square root of"}, {"double", "Calculated square root"}},
     "Calculate the square root of a number (double)"},
    {"CurrentDate",
     CurrentDate,
     {{"boolean", "Flag indicating whether the Month should appear before the day in the date"},
      {"string", "Todays date"}},
     "Retrieves the current date"},
    {"CurrentTime", CurrentTime, {{"string", "The current time"}}, "Retrieves the current time"},
    {"CurrentDateTime",
     CurrentDateTime,
     {{"boolean", "Flag indicating whether the Month should appear before the day in the date"},
      {"string", "The current date and time"}},
     "Retrieves the current date and time"},
    {"FormatCurrentDateTime",
     FormatCurrentDateTime,
     {{"string", "Formatting details for output date/time"},
      {"string", "The current date and time"}},
     "Retrieves the current date and time in the given format"},
    {"DateAddDays",
     DateAddDays,
     {{"string", "Date to alter"},
      {"int", "Number of days to add"},
      {"boolean", "Flag indicating whether the Month should appear before the day in the date"},
      {"string", "Resulting new date"}},
     "Adds the given number of days to a date"},
    {"SQLServCurrentDateTime",
     SQLServCurrentDateTime,
     {{"string", "Current Date/Time"}},
     "Retrieve the current date/time as a string that conforms to SQL Server's datetime type"},
    {"SQLServCurrentSmallDateTime",
     SQLServCurrentSmallDateTime,
     {{"string", "Current Date/Time"}},
     "Retrieve the current date/time as a string that conforms to SQL Server's smalldatetime "
     "type"},
    {"SQLServGetDateTimeString",
     SQLServGetDateTimeString,
     {{"int", "year (1753 - 9999)"},
      {"int", "month (1 - 12)"},
      {"int", "day (1 - 31)"},
      {"int", "hours (0 - 23)"},
      {"int", "minutes (0 - 59)"},
      {"int", "seconds (0 - 59)"},
      {"int", "milli-seconds (0 - 999)"},
      {"string", "Given date/time info as string"}},
     "Converts the given date/time info to a string that conforms to SQL Server's datetime type"},
    {"SQLServGetSmallDateTimeString",
     SQLServGetSmallDateTimeString,
     {{"int", "year (1753 - 9999)"},
      {"int", "month (1 - 12)"},
      {"int", "day (1 - 31)"},
      {"int", "hours (0 - 23)"},
      {"int", "minutes (0 - 59)"},
      {"string", "Given date/time info as string"}},
     "Converts the given date/time info to a string that conforms to SQL Server's smalldatetime "
     "type"},
    {"FormatTime",
     FormatTime,
     {{"string", "Format string for date"},
      {"int", "year (1900 - 2073)"},
      {"int", "month (1 - 12)"},
      {"int", "day (1 - 31)"},
      {"int", "hours (0 - 23)"},
      {"int", "minutes (0 - 59)"},
      {"int", "seconds (0 - 59)"},
      {"string", "Fomatted date time"}},
     "Formats the given date/time details"},
    {"StrRegFind",
     StrRegFind,
     {{"string", "String to search"},
      {"string", "Regular Expression to search for"},
      {"int", "Position of searched string in parent (-1 if doesn't exist)"}},
     "Search for the regular expression in the given string"},
};

// The descriptor list, never destroyed: a host may uninitialise the module
// while the process exits, after the module's own exit-time destructors have
// run. UnInitExternals releases the list's storage itself.
union ListHolder {
    // As a union member the list is neither constructed nor destroyed by the compiler, which
    // leaves both steps to the two functions below.
    ExternalProcList list;
    // Naming the list in the initialiser constructs it. Without that, the first push_back would
    // work on raw storage.
    ListHolder() : list() {}
    // Left empty on purpose, so the list stays usable during process exit. It must still be
    // written out, because a union with a member that has a non-trivial destructor gets no usable
    // destructor by default.
    ~ListHolder() {}
};
// Lives in static storage, so the list's address is fixed for as long as the module stays loaded.
ListHolder holder;

// The three management exports reach the list through this function, so they work on the same one.
// It takes no lock, and neither do they.
ExternalProcList& Descriptors() {
    return holder.list;
}

} // namespace
} // namespace extfuncs

extern "C" {

// Builds one descriptor per table row and hands it to the shared list. Nothing is cleared first,
// so after a second call every name is there twice; calling UnInitExternals in between gives a
// fresh list of 31.
bool InitExternals() {
    ExternalProcList& list = extfuncs::Descriptors();
    for (const extfuncs::Row& row : extfuncs::kTable) {
        // Held by a plain pointer from here on. The list does not delete what it points to;
        // UnInitExternals does.
        auto* info = new ExternalProcInfo();
        info->name = row.name;
        info->description = row.description;
        // Copies inputs and result alike, so the last element of both lists describes the result.
        // StrLeft gives the types string, int, string: two inputs and a string result.
        for (const extfuncs::Parameter& p : row.parameters) {
            info->parameterTypes.emplace_back(p.type);
            info->parameterDescriptions.emplace_back(p.description);
        }
        // The descriptor carries the function as an untyped address. Whoever calls through it must
        // cast it back to ExternalFunctionEntry, the type it had in the row.
        info->entryPoint = reinterpret_cast<void*>(row.entry);
        list.push_back(info);
    }
    return true;
}

// Only hands out the address and fills nothing: before InitExternals, or after UnInitExternals,
// the list is empty. The pointer itself stays good across both calls, but descriptor pointers
// copied out of the list dangle once UnInitExternals has run.
ExternalProcList* EnumProcNames() {
    return &extfuncs::Descriptors();
}

// Safe to repeat in sequence: on an empty list the loop does nothing and the swap exchanges two
// empty lists. InitExternals may be called again afterwards.
bool UnInitExternals() {
    ExternalProcList& list = extfuncs::Descriptors();
    for (ExternalProcInfo* info : list)
        delete info;
    // The temporary takes over the old storage and frees it at the end of this statement. It also
    // drops the pointers just deleted, so a later call cannot delete them twice. Clearing the list
    // could keep its storage allocated, and no destructor would release it later.
    ExternalProcList().swap(list);
    return true;
}

} // extern "C"
