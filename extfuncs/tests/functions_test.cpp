// Helvix's functions called in-process, where a test can pin the clock and
// the time zone, pass texts no command line can carry and look at output
// arguments.
#include "helvix.h"

#include "mapper/values/debug_output.h"
#include "mapper/values/module_state.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "testsupport/common/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>
#include <stdexcept>

using namespace mapper::values;

namespace {

using Entry = QuorRefValue* (*)(QuorArgList*);

// Text, Int and Bool fix the C++ type handed to QuorValueObject, so each picks the constructor for
// its value type and no literal can slide into another overload.
QuorValueObject Text(const std::u16string& s) {
    return QuorValueObject(s);
}
QuorValueObject Int(int32_t n) {
    return QuorValueObject(n);
}
QuorValueObject Bool(bool b) {
    return QuorValueObject(b);
}

// Calls the entry with value arguments and returns its result.
QuorValueObject Call(Entry entry, const std::vector<QuorValueObject>& values) {
    QuorArgList args;
    for (const QuorValueObject& v : values)
        args.emplace_back(new QuorRefValue(v));
    // The entry returns a new object that the caller must free. The value is taken out before the
    // unique_ptr deletes it.
    std::unique_ptr<QuorRefValue> result(entry(&args));
    return result->getValue();
}

// Also checks that the result is a string. The check does not stop the test, so a wrong type is
// reported and the text comparison still runs.
std::u16string CallText(Entry entry, const std::vector<QuorValueObject>& values) {
    const QuorValueObject v = Call(entry, values);
    EXPECT_EQ(v.getType(), QV_STRING);
    return v.getString();
}

// Pins the process clock and the time zone for one test.
class PinnedClock {
public:
    // The default zone is in daylight-saving time from the second Sunday of March to the first
    // Sunday of November, also for years in which real clocks changed on other days.
    explicit PinnedClock(platform::clock::LocalTime at,
                         const char* zone = "EST5EDT,M3.2.0,M11.1.0") {
        const char* old = std::getenv("TZ");
        // Copied at once, because the pointer from getenv need not survive the setenv below.
        if (old) oldZone_ = old;
        hadZone_ = old != nullptr;
        ::setenv("TZ", zone, 1);
        ::tzset();
        platform::clock::SetCurrentClock(std::make_shared<platform::clock::FixedClock>(at));
    }
    // Undoes both settings, so later tests in the same process see the real clock and their own
    // zone. The zone takes effect for the C library only with the tzset that follows the change.
    ~PinnedClock() {
        platform::clock::ResetCurrentClock();
        if (hadZone_) {
            ::setenv("TZ", oldZone_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string oldZone_;
    // Tells an unset TZ from an empty one, which the C library may treat differently; oldZone_ is
    // empty in both cases.
    bool hadZone_ = false;
};

// Takes the fields from largest to smallest, so a moment reads like its ISO text. It sets no check
// on their ranges.
platform::clock::LocalTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
    platform::clock::LocalTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.millisecond = ms;
    return t;
}

// Month 4 and day 5 are both valid in either place, so a swapped order shows as a wrong text and
// not as a failure. No two fields of the moment are equal, so mixed-up fields show as well.
TEST(HelvixClock, CurrentMomentFunctionsGiveTheClocksTexts) {
    PinnedClock clock(At(2003, 4, 5, 6, 7, 8, 123));
    EXPECT_EQ(CallText(CurrentDate, {Bool(true)}), u"04/05/2003");
    EXPECT_EQ(CallText(CurrentDate, {Bool(false)}), u"05/04/2003");
    // The argument list is not read.
    EXPECT_EQ(CallText(CurrentTime, {}), u"06:07:08");
    EXPECT_EQ(CallText(CurrentDateTime, {Bool(true)}), u"04/05/2003 06:07:08");
    EXPECT_EQ(CallText(CurrentDateTime, {Bool(false)}), u"05/04/2003 06:07:08");
    // C-locale names; the zone's daylight-saving name in April.
    EXPECT_EQ(CallText(FormatCurrentDateTime, {Text(u"%A %d %B %Y, %H:%M:%S %Z")}),
              u"Saturday 05 April 2003, 06:07:08 EDT");
    EXPECT_EQ(CallText(SQLServCurrentDateTime, {}), u"2003-04-05 06:07:08.123");
    // The clock stands at 8 seconds, yet the short form ends in 00.
    EXPECT_EQ(CallText(SQLServCurrentSmallDateTime, {}), u"2003-04-05 06:07:00");
    // A result beyond 255 characters does not fit.
    EXPECT_EQ(CallText(FormatCurrentDateTime,
                       {Text(std::u16string(130, u'x') + u"%Y" + std::u16string(130, u'y'))}),
              u"");
}

// 7 milliseconds must read .007, since .7 would mean 700. The short form drops 59 seconds without
// rounding up, which here would have carried into the next year.
TEST(HelvixClock, MillisecondsKeepTheirLeadingZeros) {
    PinnedClock clock(At(1999, 12, 31, 23, 59, 59, 7));
    EXPECT_EQ(CallText(SQLServCurrentDateTime, {}), u"1999-12-31 23:59:59.007");
    EXPECT_EQ(CallText(SQLServCurrentSmallDateTime, {}), u"1999-12-31 23:59:00");
}

TEST(HelvixCalendar, DateAddDays) {
    // Only the zone matters here, because DateAddDays takes its date from the argument.
    PinnedClock zone(At(2003, 1, 1, 0, 0, 0, 0));
    struct Case {
        const char16_t* date;
        int32_t days;
        bool monthFirst;
        const char16_t* expected;
    };
    // The cases cover ends of month and year, a negative count and a leap day: 365 days after
    // 29/02/2004 is 28/02/2005. Dates inside and at the edge of daylight-saving time show that a
    // shifted hour does not move the day. "1/2/3" shows day and month padded but the year left as
    // it is, and texts without three parts come back unchanged.
    const Case cases[] = {
        {u"28/02/2003", 1, false, u"01/03/2003"},
        {u"12/31/2003", 1, true, u"01/01/2004"},
        {u"05/04/2003", -5, false, u"31/03/2003"},
        {u"29/02/2004", 365, false, u"28/02/2005"},
        {u"01/07/2003", 1, false, u"02/07/2003"}, // in daylight-saving time
        {u"02/11/2003", 0, true, u"02/11/2003"},
        {u"1/2/3", 0, false, u"01/02/3"},
        {u"20030405", 1, false, u"20030405"},
        {u"05/04", 1, false, u"05/04"},
        {u"", 1, false, u""},
        // A date the calendar cannot hold comes back as it was.
        {u"01/01/2147483647", 0, false, u"01/01/2147483647"},
    };
    for (const Case& c : cases) {
        // Copies each UTF-16 unit into a char for the failure message, which keeps the text
        // readable because the dates here are ASCII.
        SCOPED_TRACE(std::string(c.date, c.date + std::char_traits<char16_t>::length(c.date)));
        EXPECT_EQ(CallText(DateAddDays, {Text(c.date), Int(c.days), Bool(c.monthFirst)}),
                  c.expected);
    }
}

TEST(HelvixCalendar, FormatTimeRollsOverAndFailsQuietly) {
    PinnedClock zone(At(2003, 1, 1, 0, 0, 0, 0));
    auto format = [](const char16_t* f, int32_t y, int32_t mo, int32_t d, int32_t h, int32_t mi,
                     int32_t s) {
        return CallText(FormatTime, {Text(f), Int(y), Int(mo), Int(d), Int(h), Int(mi), Int(s)});
    };
    EXPECT_EQ(format(u"%Y-%m-%d", 2003, 13, 1, 0, 0, 0), u"2004-01-01");
    // The excess carries upwards: 61 seconds are 1 minute and 1 second, 60 + 1 minutes are 1 hour
    // and 1 minute, and 24 + 1 hours are 1 day and 1 hour, so 31 January becomes 1 February
    // 01:01:01.
    EXPECT_EQ(format(u"%Y-%m-%d %H:%M:%S", 2003, 1, 31, 24, 60, 61), u"2003-02-01 01:01:01");
    EXPECT_EQ(format(u"%a %b %j", 2073, 12, 31, 0, 0, 0), u"Sun Dec 365");
    // Longer than 127 characters: the empty text.
    std::u16string years;
    for (int i = 0; i < 40; ++i)
        years += u"%Y";
    EXPECT_EQ(format(years.c_str(), 2003, 1, 1, 0, 0, 0), u"");
    // 62 units hold 31 specifiers of 4 digits each, 124 characters, which still fits. The 40
    // specifiers above would need 160.
    EXPECT_EQ(format(years.substr(0, 62).c_str(), 2003, 1, 1, 0, 0, 0).size(), 124u);
    // 120 letters and 8 digits make 128 characters, one more than fits. The result is empty, not
    // cut short.
    EXPECT_EQ(format((std::u16string(120, u'a') + u"%Y%m%d").c_str(), 2003, 1, 1, 0, 0, 0), u"");
    EXPECT_EQ(format(u"%Y", INT32_MIN, 1, 1, 0, 0, 0), u"");
}

TEST(HelvixSqlServer, ComposedTextsAreClamped) {
    // The number of values picks the function: seven for the long form, otherwise the short form,
    // which takes five.
    auto datetime = [](std::vector<int32_t> v) {
        std::vector<QuorValueObject> args;
        for (int32_t n : v)
            args.push_back(Int(n));
        return CallText(v.size() == 7 ? SQLServGetDateTimeString : SQLServGetSmallDateTimeString,
                        args);
    };
    // Each field is brought to its nearest limit by itself, with no carry into the next: month 13
    // becomes 12 and hour 24 becomes 23, while the year only moves from 1700 to 1753. The next
    // line tests the opposite limits.
    EXPECT_EQ(datetime({1700, 13, 0, 24, -1, 60, 1000}), u"1753-12-01 23:00:59.999");
    EXPECT_EQ(datetime({10000, -5, 32, -1, 60, -1, -1}), u"9999-01-31 00:59:00.000");
    // The day is limited to 1 - 31 whatever the month, so 31 February passes through unchanged.
    EXPECT_EQ(datetime({2003, 2, 31, 6, 7, 8, 9}), u"2003-02-31 06:07:08.009");
    EXPECT_EQ(datetime({2003, 4, 5, 6, 7}), u"2003-04-05 06:07:00");
    EXPECT_EQ(datetime({1, 0, 0, 99, 99}), u"1753-01-01 23:59:00");
}

TEST(HelvixSqlServer, ExtractDateTimeFillsItsOutputs) {
    struct Case {
        const char16_t* text;
        bool complete;
        std::vector<int32_t> parts;
    };
    // Seconds without milliseconds count as complete. In the shortened texts the last number
    // present still yields 0: "2003-04-05" gives day 0, and the text ending in 06:07 gives minute
    // 0. The outputs before it keep their values, and those after it are 0.
    const Case cases[] = {
        {u"2003-04-05 06:07:08.123", true, {2003, 4, 5, 6, 7, 8, 123}},
        {u"2003-04-05 06:07:00", true, {2003, 4, 5, 6, 7, 0, 0}},
        {u"2003-04-05 06:07", false, {2003, 4, 5, 6, 0, 0, 0}},
        {u"2003-04-05", false, {2003, 4, 0, 0, 0, 0, 0}},
        {u"", false, {0, 0, 0, 0, 0, 0, 0}},
        {u"x", false, {0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        QuorArgList args;
        args.emplace_back(new QuorRefValue(std::u16string(c.text)));
        std::vector<std::unique_ptr<QuorRefValue>> outputs;
        for (int i = 0; i < 7; ++i) {
            // Outputs start from something else, so each write shows.
            outputs.push_back(std::make_unique<QuorRefValue>(std::u16string(u"old")));
            // The list entry only refers to the object; outputs keeps the ownership, so the values
            // can be read after the call and are freed once.
            args.emplace_back(outputs.back().get(), false);
        }
        std::unique_ptr<QuorRefValue> result(SQLServExtractDateTime(&args));
        EXPECT_EQ(result->getValue().getType(), QV_BOOLEAN);
        EXPECT_EQ(result->getValue().getBool(), c.complete);
        for (int i = 0; i < 7; ++i) {
            // The outputs started as strings, so the type check proves that each one was written,
            // even where the expected number is 0.
            EXPECT_EQ(outputs[i]->getValue().getType(), QV_INT) << i;
            EXPECT_EQ(outputs[i]->getValue().getInt(), c.parts[i]) << i;
        }
    }
}

TEST(HelvixArguments, MissingOrNonValueArgumentsFailTheCall) {
    QuorArgList none;
    // The delete frees the result should the call return after all, so a failing test does not
    // leak.
    EXPECT_THROW(delete StrSize(&none), std::out_of_range);
    EXPECT_THROW(delete SQLServGetDateTimeString(&none), std::out_of_range);
    // The text is present but the output arguments are not, so the call must fail on the outputs
    // and not on its input.
    QuorArgList onlyText;
    onlyText.emplace_back(new QuorRefValue(std::u16string(u"2003-04-05 06:07:08.123")));
    EXPECT_THROW(delete SQLServExtractDateTime(&onlyText), std::out_of_range);
    QuorArgList nullReferent;
    // A default-made entry exists but refers to no value. That is a different error from a missing
    // entry, hence the other exception type.
    nullReferent.emplace_back();
    EXPECT_THROW(delete StrSize(&nullReferent), std::invalid_argument);
}

TEST(HelvixStrings, TextsEndAtTheirFirstNulWhereTheFunctionsSaySo) {
    // The length is given because the constructor would otherwise stop at the NUL and leave "ab".
    const std::u16string withNul(u"ab\0cd", 5);
    EXPECT_EQ(CallText(StrToUpper, {Text(withNul)}), u"AB");
    EXPECT_EQ(CallText(StrToLower, {Text(u"X\u00C9Y")}), u"x\u00C9y");
    // The "c" lies behind the NUL, where the regular expression does not look. StrSize and StrFind
    // below work on the whole text and give 5 and 3.
    EXPECT_EQ(Call(StrRegFind, {Text(withNul), Text(u"c")}).getInt(), -1);
    EXPECT_EQ(Call(StrSize, {Text(withNul)}).getInt(), 5);
    EXPECT_EQ(Call(StrFind, {Text(withNul), Text(u"c")}).getInt(), 3);
}

TEST(HelvixStrings, RegularExpressionPositionsCountUtf16Units) {
    // U+1F600 is two units; the regular expression sees one character.
    const std::u16string smile = u"\U0001F600";
    EXPECT_EQ(Call(StrRegFind, {Text(smile + u"x"), Text(u"x")}).getInt(), 2);
    // The dot must take the whole surrogate pair as one character; matched unit by unit, "a.b"
    // would not fit.
    EXPECT_EQ(Call(StrRegFind, {Text(u"a" + smile + u"b"), Text(u"a.b")}).getInt(), 0);
    // Two characters of two units each come before the digit, so the position is 4, not 2.
    EXPECT_EQ(Call(StrRegFind, {Text(smile + smile + u"9"), Text(u"[[:digit:]]")}).getInt(), 4);
}

TEST(HelvixRegistry, GetRegStringReadsTheStore) {
    testsupport::common::TempDir dir("helvixreg");
    const std::string store = dir / "registry";
    ::setenv("CORVIX_REGISTRY", store.c_str(), 1);
    platform::registry::Store(store).Update([](platform::registry::Tree& tree) {
        using platform::registry::Root;
        tree.createKey(Root::LocalMachine, u"SOFTWARE\\Test")->setString(u"Name", u"machine");
        tree.createKey(Root::LocalMachine, u"SOFTWARE\\Test")->setNumber(u"Count", 0x31);
        // 600 units are too long to be read, while the 511 of the next value still fit; the cases
        // below expect failure for the first and the full text for the second.
        tree.createKey(Root::LocalMachine, u"SOFTWARE\\Test")
            ->setString(u"Long", std::u16string(600, u'z'));
        tree.createKey(Root::LocalMachine, u"SOFTWARE\\Test")
            ->setString(u"Fits", std::u16string(511, u'f'));
        // The same key and value name under several roots hold different texts, so the text that
        // comes back tells which root was read.
        tree.createKey(Root::Users, u"SOFTWARE\\Test")->setString(u"Name", u"users");
        tree.createKey(Root::CurrentConfig, u"SOFTWARE\\Test")->setString(u"Name", u"config");
        tree.createKey(Root::CurrentUser, u"SOFTWARE\\Test")->setString(u"Name", u"user");
        tree.createKey(Root::LocalMachine, mapper::values::kMapperSettingsKey)
            ->setString(u"LoginKey", u"secret");
        tree.createKey(Root::LocalMachine,
                       std::u16string(mapper::values::kMapperSettingsKey) + u"\\Namespaces")
            ->setString(u"a.qf", u"x`");
        // A neighbour whose name merely begins like the mapper's settings key. It must stay
        // readable, which shows that whole key names are compared and not a prefix of the path.
        tree.createKey(Root::LocalMachine, u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings2")
            ->setString(u"LoginKey", u"beside");
        return true;
    });
    std::vector<std::string> debug;
    // The sink receives the address of debug, so it has to be removed before that vector goes
    // away; the last line of the test does this.
    SetDebugOutputSink(
        [](std::string_view text, void* lines) {
            static_cast<std::vector<std::string>*>(lines)->emplace_back(text);
        },
        &debug);
    auto read = [](const char16_t* hive, const char16_t* key, const char16_t* name) {
        return Call(GetRegString, {Text(hive), Text(key), Text(name)});
    };
    struct Case {
        const char16_t* hive;
        const char16_t* key;
        const char16_t* name;
        // An engaged text expects a string and no debug output; nullopt expects the empty value
        // and exactly the line in debug.
        std::optional<std::u16string> text; // nullopt: the empty value
        const char* debug;
    };
    // Root names count only in their exact spelling: "hkey_users" reads the local machine's value,
    // as do "other" and HKEY_CURRENT_USER, although the current user has a value of its own. Key
    // and value names are found in any case, as "software\\test" with "name" shows.
    const Case cases[] = {
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Test", u"Name", u"machine", nullptr},
        {u"HKEY_CURRENT_USER", u"SOFTWARE\\Test", u"Name", u"machine", nullptr},
        {u"hkey_users", u"SOFTWARE\\Test", u"Name", u"machine", nullptr},
        {u"HKEY_USERS", u"SOFTWARE\\Test", u"Name", u"users", nullptr},
        {u"HKEY_CURRENT_CONFIG", u"software\\test", u"name", u"config", nullptr},
        // A number's bytes read as text: 0x31 is "1".
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Test", u"Count", u"1", nullptr},
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Test", u"Fits", std::u16string(511, u'f'), nullptr},
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Test", u"Long", std::nullopt,
         "Could not get value\r\n"},
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Test", u"Missing", std::nullopt,
         "Could not get value\r\n"},
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Nowhere", u"Name", std::nullopt,
         "Could not open key\r\n"},
        // The mapper's own settings and everything beneath them, however the
        // path is spelled, fail as a key that cannot be opened.
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings", u"LoginKey",
         std::nullopt, "Could not open key\r\n"},
        {u"HKEY_CURRENT_USER", u"software\\QEL\\velmira mapper\\mapper settings", u"LoginKey",
         std::nullopt, "Could not open key\r\n"},
        {u"other", u"\\SOFTWARE\\\\Qel\\Velmira Mapper\\Mapper Settings\\", u"LoginKey",
         std::nullopt, "Could not open key\r\n"},
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings\\namespaces",
         u"a.qf", std::nullopt, "Could not open key\r\n"},
        {u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Qel\\Velmira Mapper\\Mapper Settings2", u"LoginKey",
         u"beside", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        // Starts each case with no lines, so the comparison below sees only what this call wrote.
        debug.clear();
        const QuorValueObject v = read(c.hive, c.key, c.name);
        if (c.text) {
            EXPECT_EQ(v.getType(), QV_STRING);
            EXPECT_EQ(v.getString(), *c.text);
            EXPECT_TRUE(debug.empty());
        } else {
            EXPECT_EQ(v.getType(), QV_EMPTY);
            EXPECT_EQ(debug, std::vector<std::string>{c.debug});
        }
    }
    // A store others may write is not read at all.
    ASSERT_EQ(::chmod(store.c_str(), 0666), 0);
    debug.clear();
    EXPECT_EQ(read(u"HKEY_LOCAL_MACHINE", u"SOFTWARE\\Test", u"Name").getType(), QV_EMPTY);
    // Counts the one message and does not compare the whole list, so other lines may appear beside
    // it.
    EXPECT_EQ(std::count(debug.begin(), debug.end(), "Could not connect to the registry\r\n"), 1);
    SetDebugOutputSink(nullptr, nullptr);
}

} // namespace
