// The module's registration table and management exports, through the
// module file as the mapper loads it.
#include "mapper/values/external_proc_info.h"
#include "mapper/values/system_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mapper::values;

namespace {

// Every row: name, the parameter types joined (inputs, then the result) and
// the description.
struct Row {
    const char* name;
    // The last word is the result: "string int string" for StrLeft means a string and an int in
    // and a string out, while the lone "string" of CurrentTime means no inputs.
    const char* types;
    const char* description;
};

// Row order matters, because rows are compared with the module's list by index. The first test
// also reads positions 3, 9, 21 and 29 directly, so inserting or moving a row means checking those
// numbers too.
const Row kRows[] = {
    {"GetRegString", "string string string string", "Retrieves value from registry"},
    {"StrLeft", "string int string",
     "Retrieve the given number of leftmost characters from a string"},
    {"StrRight", "string int string",
     "Retrieve the given number of rightmost characters from a string"},
    {"StrMid", "string int int string", "Retrieves characters from the middle of a string"},
    {"IsNumeric", "string boolean", "Check whether the input string is numeric or not"},
    {"StrToInt", "string int", "Converts a string to its matching integer"},
    {"IntToStr", "int string", "Converts an integer to its matching string representation"},
    {"StrToDbl", "string double",
     "Converts a string to its matching double precision representation"},
    {"DblToStr", "double string", "Converts a double to its matching string representation"},
    {"StrFind", "string string int", "Find the location of a child string in its parent"},
    {"StrSize", "string int", "Retrieves the size of a string"},
    {"StrToUpper", "string string", "Converts a string to upper case"},
    {"StrToLower", "string string", "Converts a string to lower case"},
    {"StrTrim", "string string", "Trims the leading and trailing white space off a string"},
    {"StrTrimL", "string string", "Trims the left hand white space off a string"},
    {"StrTrimR", "string string", "Trims the right hand white space off a string"},
    {"DblToInt", "double int", "Converts a double to the matching integer (truncates)"},
    {"IntToDbl", "int double", "Converts an integer to its matching double representation"},
    {"Round", "double int double", "Rounds a double to the given number of decimal places"},
    {"SquareRoot", "double double", "Calculate the square root of a number (double)"},
    {"CurrentDate", "boolean string", "Retrieves the current date"},
    {"CurrentTime", "string", "Retrieves the current time"},
    {"CurrentDateTime", "boolean string", "Retrieves the current date and time"},
    {"FormatCurrentDateTime", "string string",
     "Retrieves the current date and time in the given format"},
    {"DateAddDays", "string int boolean string", "Adds the given number of days to a date"},
    {"SQLServCurrentDateTime", "string",
     "Retrieve the current date/time as a string that conforms to SQL Server's datetime type"},
    {"SQLServCurrentSmallDateTime", "string",
     "Retrieve the current date/time as a string that conforms to SQL Server's smalldatetime "
     "type"},
    {"SQLServGetDateTimeString", "int int int int int int int string",
     "Converts the given date/time info to a string that conforms to SQL Server's datetime type"},
    {"SQLServGetSmallDateTimeString", "int int int int int string",
     "Converts the given date/time info to a string that conforms to SQL Server's smalldatetime "
     "type"},
    {"FormatTime", "string int int int int int int string", "Formats the given date/time details"},
    {"StrRegFind", "string string int", "Search for the regular expression in the given string"},
};

// A space goes in only once something has been joined, so {"string", "int"} gives "string int" and
// an empty list gives an empty string. Boundaries between parts are lost, which is why the number
// of descriptions is compared separately.
std::string Joined(const std::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& p : parts)
        joined += (joined.empty() ? "" : " ") + p;
    return joined;
}

class HelvixRegistration : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = HELVIX_MODULE;
        // Each byte of the path is widened to one UTF-16 unit without decoding, which is right
        // only for an ASCII path.
        module_ = LoadLibrary(std::u16string(path.begin(), path.end()));
        ASSERT_NE(module_, nullptr) << LoadLibraryError();
        // These casts check nothing: the entry types must match the signatures the module really
        // exports, or the calls through them are undefined.
        init_ = reinterpret_cast<InitExternalsEntry>(GetProcAddress(module_, kInitExternals));
        enumerate_ = reinterpret_cast<EnumProcNamesEntry>(GetProcAddress(module_, kEnumProcNames));
        uninit_ = reinterpret_cast<UnInitExternalsEntry>(GetProcAddress(module_, kUnInitExternals));
        // A fatal failure here skips the test body, so the tests can call all three pointers
        // without checking them.
        ASSERT_TRUE(init_ && enumerate_ && uninit_);
    }
    void TearDown() override {
        // The list is emptied while the module is still loaded, because uninit_ points into its
        // code. The null checks matter since TearDown also runs after SetUp has stopped early.
        if (uninit_) uninit_();
        if (module_) FreeLibrary(module_);
    }

    // Null from the start, so that TearDown can tell what SetUp managed to load and resolve.
    void* module_ = nullptr;
    InitExternalsEntry init_ = nullptr;
    EnumProcNamesEntry enumerate_ = nullptr;
    UnInitExternalsEntry uninit_ = nullptr;
};

TEST_F(HelvixRegistration, ThirtyOneDescriptorsInTableOrder) {
    // Before any initialisation the module already hands out a list, empty but not null; the
    // assertion guards the dereference that follows.
    ASSERT_NE(enumerate_(), nullptr);
    EXPECT_TRUE(enumerate_()->empty());
    EXPECT_TRUE(init_());
    const ExternalProcList& list = *enumerate_();
    // Must be fatal: the loop indexes kRows by the list's size, and a longer list would run past
    // the table.
    ASSERT_EQ(list.size(), std::size(kRows));
    for (size_t i = 0; i < list.size(); ++i) {
        const ExternalProcInfo& info = *list[i];
        // Adds the function's name to any failure in this pass, since the row number alone would
        // not show it.
        SCOPED_TRACE(info.name);
        EXPECT_EQ(info.name, kRows[i].name);
        EXPECT_EQ(Joined(info.parameterTypes), kRows[i].types);
        // One description per type, the result included: StrLeft has three of each.
        EXPECT_EQ(info.parameterDescriptions.size(), info.parameterTypes.size());
        EXPECT_EQ(info.description, kRows[i].description);
        // The entry is the module's export of that name.
        EXPECT_EQ(info.entryPoint, GetProcAddress(module_, kRows[i].name));
        // If the export were missing and the descriptor empty, the comparison above would match
        // null with null; this rules that out.
        EXPECT_NE(info.entryPoint, nullptr);
    }
    // A sample of the parameter texts, the misspelt one among them.
    EXPECT_EQ(Joined(list[3]->parameterDescriptions),
              "Input string to get mid of Position to start extracting characters from Number of "
              "characters to extract Result string");
    // Row 29 is FormatTime, and back() is the text for its result.
    EXPECT_EQ(list[29]->parameterDescriptions.back(), "Fomatted date time");
    EXPECT_EQ(list[9]->parameterDescriptions.back(),
              "Position of searched string in parent (-1 if doesn't exist)");
    // Row 21 is CurrentTime, which takes no inputs, so its single type and description belong to
    // the result.
    const ExternalProcInfo& time = *list[21];
    EXPECT_EQ(time.parameterTypes, std::vector<std::string>{"string"});
    EXPECT_EQ(time.parameterDescriptions, std::vector<std::string>{"The current time"});
}

TEST_F(HelvixRegistration, EveryInitialisationAppendsAndUnInitialisationEmpties) {
    // Initialising does not clear what is there: two calls give 31 + 31 = 62 descriptors, and the
    // second batch starts at index 31 with GetRegString again.
    init_();
    init_();
    const ExternalProcList& list = *enumerate_();
    ASSERT_EQ(list.size(), 2 * std::size(kRows));
    for (size_t i = 0; i < std::size(kRows); ++i) {
        EXPECT_EQ(list[i]->name, kRows[i].name);
        EXPECT_EQ(list[i + std::size(kRows)]->name, kRows[i].name);
    }
    EXPECT_TRUE(uninit_());
    // The list is emptied in place and keeps its address, so a reference taken earlier still
    // refers to it. TearDown then calls uninit_ a second time, on the empty list.
    EXPECT_EQ(enumerate_(), &list);
    EXPECT_TRUE(enumerate_()->empty());
}

TEST_F(HelvixRegistration, ExtractDateTimeIsExportedButNotPublished) {
    // Without this call the list would be empty and the loop below would pass without comparing a
    // single name.
    init_();
    EXPECT_NE(GetProcAddress(module_, "SQLServExtractDateTime"), nullptr);
    for (const ExternalProcInfo* info : *enumerate_())
        EXPECT_NE(info->name, "SQLServExtractDateTime");
}

} // namespace
