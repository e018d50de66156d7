/*
 * Makes bulk sample input from one small generator and fixed word tables. The text is built claim
 * by claim: two CA records, one to six FA records and a closing XA record, tied together by the
 * same claim number. Whole claims are added until the wanted size is reached, then the surplus is
 * cut off. The random bytes use the generator directly, one draw for each byte.
 */
#include "testsupport/brevant/sample_data.h"

#include <cstdio>

namespace testsupport::brevant {
namespace {

class Random {
public:
    // A zero state would stay zero through every shift and XOR, so seed 0 is replaced by a fixed
    // nonzero value. From seed 1 the first Next() gives 270369.
    explicit Random(uint32_t seed) : mState(seed ? seed : 0x9E3779B9u) {}
    uint32_t Next() {
        mState ^= mState << 13;
        mState ^= mState >> 17;
        mState ^= mState << 5;
        return mState;
    }
    // Gives 0 to n - 1; n must not be zero. Callers add the lower bound themselves, so 1 +
    // Below(12) is a month from 1 to 12.
    uint32_t Below(uint32_t n) { return Next() % n; }
    // N is deduced from the array, so a table can grow or shrink without a change here.
    template <size_t N> const char* Pick(const char* const (&items)[N]) {
        return items[Below(static_cast<uint32_t>(N))];
    }

private:
    uint32_t mState;
};

const char* const kLastNames[] = {"SMITH",     "JOHNSON", "WILLIAMS", "BROWN",     "JONES",
                                  "GARCIA",    "MILLER",  "DAVIS",    "RODRIGUEZ", "MARTINEZ",
                                  "HERNANDEZ", "LOPEZ",   "GONZALEZ", "WILSON",    "ANDERSON",
                                  "THOMAS",    "TAYLOR",  "MOORE",    "JACKSON",   "MARTIN"};
const char* const kFirstNames[] = {"JAMES",    "MARY",    "ROBERT",  "PATRICIA", "JOHN",
                                   "JENNIFER", "MICHAEL", "LINDA",   "DAVID",    "ELIZABETH",
                                   "WILLIAM",  "BARBARA", "RICHARD", "SUSAN",    "JOSEPH"};
const char* const kCities[] = {"SPRINGFIELD", "RIVERSIDE", "FRANKLIN", "GREENVILLE",
                               "BRISTOL",     "CLINTON",   "FAIRVIEW", "SALEM"};
const char* const kStates[] = {"AL", "CA", "FL", "GA", "IL", "MI", "NY", "OH", "PA", "TX"};
const char* const kPayers[] = {"MEDICARE PART A",   "MEDICAID", "BLUE CROSS", "AETNA",
                               "UNITED HEALTHCARE", "CIGNA",    "HUMANA",     "SELF PAY"};
const char* const kRevenue[] = {"0110", "0120", "0250", "0258", "0300", "0301",
                                "0320", "0360", "0450", "0636", "0730", "0981"};
const char* const kProcedures[] = {"99213", "99214", "80053", "85025", "36415",
                                   "71020", "93000", "J1100", "G0008", "A0427"};

} // namespace

std::string MakeClaimLikeText(size_t size, uint32_t seed) {
    Random random(seed);
    std::string text;
    text.reserve(size + 256);
    // The longest record, CA1, takes 78 characters with its line end, so it fits with room to
    // spare. Wider fields must stay within this size, or snprintf cuts off the line end.
    char line[256];
    unsigned claim = 1000 + random.Below(9000);
    while (text.size() < size) {
        ++claim;
        const unsigned account = 100000 + random.Below(900000);
        // Days stop at 28 so that any month and year make a real date; the years run from 1920 to
        // 2004.
        std::snprintf(line, sizeof line, "CA0%08u%-20s%-12s%c%02u%02u%04u%c%-10u\r\n", claim,
                      random.Pick(kLastNames), random.Pick(kFirstNames),
                      static_cast<char>('A' + random.Below(26)), 1 + random.Below(12),
                      1 + random.Below(28), 1920 + random.Below(85), random.Below(2) ? 'M' : 'F',
                      account);
        text += line;
        std::snprintf(line, sizeof line, "CA1%08u%5u %-18s%-14s%s%05u%-20s\r\n", claim,
                      1 + random.Below(9999), "MAIN ST", random.Pick(kCities), random.Pick(kStates),
                      10000 + random.Below(89999), random.Pick(kPayers));
        text += line;
        const unsigned lines = 1 + random.Below(6);
        for (unsigned i = 0; i < lines; ++i) {
            std::snprintf(line, sizeof line, "FA0%08u%02u%s%-5s%02u%02u%02u%7u.%02u%3u\r\n", claim,
                          i + 1, random.Pick(kRevenue), random.Pick(kProcedures),
                          1 + random.Below(12), 1 + random.Below(28), 1 + random.Below(99),
                          random.Below(5000), random.Below(100), 1 + random.Below(3));
            text += line;
        }
        // The record repeats the number of FA records just written, but its amount is a separate
        // draw and not their sum.
        std::snprintf(line, sizeof line, "XA0%08u|%u|%u.%02u|Y|\r\n", claim, lines,
                      random.Below(20000), random.Below(100));
        text += line;
    }
    // The cut gives exactly the size asked for, so the text can end inside a record, without CR
    // LF. Size 0 skips the loop and gives an empty text.
    text.resize(size);
    return text;
}

std::string MakeRandomBytes(size_t size, uint32_t seed) {
    Random random(seed);
    std::string bytes(size, '\0');
    // The top eight bits of each draw make the byte: a draw of 0x12345678 gives 0x12.
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(random.Next() >> 24);
    return bytes;
}

} // namespace testsupport::brevant
