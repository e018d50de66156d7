/*
 * Checks the binary form of the Tax ID list, its loading and saving, its lookups and the payer
 * names used with it. The layout tests compare against bytes put together by hand, so a change
 * made to writing and reading alike still fails. The file tests go through Load and Save on
 * ubtaxids.lst and look at the return value, the list and the message boxes together. The lookup
 * test builds entries whose ids differ only in case, so that each search shows which case rule it
 * follows.
 */
#include "claims/tables/tax_id_list.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "claims/tables/tax_id_csv.h"
#include "platform/fs/fs.h"
#include "platform/serialization/archive.h"
#include "testsupport/claims/insurance_fixture.h"

namespace corvix {
namespace {

using testsupport::claims::FileLine;
using testsupport::claims::InsuranceFixture;

using platform::serialization::ArchiveError;

// Takes ints because 0xFF in a braced list of char would be a narrowing error where char is
// signed. Pushing byte by byte also keeps zero bytes, at which a string built from a plain literal
// would end.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

// Tests compare only this beginning of the box text; the reason that follows it is left open.
const std::string kLoadHead = "An error occurred while trying to load the list of Tax IDs!\n\n";

// The worked layout: one EIN entry holding one two-character UPIN, by hand.
const std::string kOneEntry =
    Bytes({0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}) + "CTaxIdInfo" + Bytes({0x09}) +
    "123456789" + Bytes({0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x08, 0x00}) +
    "CPinInfo" + Bytes({0x02}) + "U1" + Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x00, 0x00, 0x00});

std::unique_ptr<CTaxIdInfo> Entry(std::string taxId, int32_t type, std::vector<CPinInfo> ids) {
    auto e = std::make_unique<CTaxIdInfo>();
    e->taxId = std::move(taxId);
    e->taxIdType = type;
    e->secondaryIds = std::move(ids);
    return e;
}

class TaxIdListTest : public InsuranceFixture {};

TEST_F(TaxIdListTest, WorkedLayoutIsWrittenAndReadExactly) {
    CTaxIdList list;
    list.entries.push_back(Entry("123456789", 1, {CPinInfo("U1", -1, CPinInfo::kUpin)}));
    // Writing is checked against the hand-made bytes, and so is reading below. A plain round trip
    // would miss an error made the same way on both sides.
    EXPECT_EQ(list.SaveBytes(), kOneEntry);

    CTaxIdList read;
    read.LoadBytes(kOneEntry);
    ASSERT_EQ(read.GetSize(), 1u);
    EXPECT_EQ(*read.entries[0], *list.entries[0]);
}

// Classes and objects draw numbers from one counter that starts at 1: class CTaxIdInfo 1, first
// entry 2, class CPinInfo 3, P1 4, P2 5, second entry 6. A class seen before is written as its
// number with the high bit set, low byte first.
TEST_F(TaxIdListTest, NumberingGivesTheSecondEntryTag8001) {
    CTaxIdList list;
    list.entries.push_back(Entry(
        "111111111", 0, {CPinInfo("P1", 5, CPinInfo::kPin), CPinInfo("P2", 6, CPinInfo::kPin)}));
    list.entries.push_back(Entry("222222222", 1, {}));
    std::string bytes = list.SaveBytes();
    // CPinInfo took number 3, so the second PIN starts with tag 8003. Payer 6 and kind 0 follow
    // the text as four bytes each.
    std::string pin = Bytes({0x03, 0x80, 0x02}) + "P2" + Bytes({6, 0, 0, 0, 0, 0, 0, 0});
    // CTaxIdInfo took number 1, hence tag 8001. Behind the tax id come the four-byte type and a
    // two-byte count of zero, as this entry has no secondary ids.
    std::string second = Bytes({0x01, 0x80, 0x09}) + "222222222" + Bytes({1, 0, 0, 0, 0, 0});
    EXPECT_NE(bytes.find(pin + second), std::string::npos);
    // The last entry also ends the file: nothing is written after it.
    EXPECT_EQ(bytes.substr(bytes.size() - second.size()), second);

    // Repeats the list's writing step by step, because SaveBytes does not show the counter. The
    // leading count takes no number, so six numbers are used and the next is 7.
    platform::serialization::ArchiveWriter w;
    w.WriteCount(2);
    w.WriteObjectTag("CTaxIdInfo", 1);
    list.entries[0]->Serialize(w);
    w.WriteObjectTag("CTaxIdInfo", 1);
    EXPECT_EQ(w.NextIndex(), 7u); // the second entry took number 6

    CTaxIdList read;
    read.LoadBytes(bytes);
    ASSERT_EQ(read.GetSize(), 2u);
    EXPECT_EQ(*read.entries[0], *list.entries[0]);
    EXPECT_EQ(*read.entries[1], *list.entries[1]);
}

TEST_F(TaxIdListTest, ReadingRefusesUnknownClassesAndOtherPinSchemas) {
    std::string unknown = kOneEntry;
    // The replacement has the same ten characters, so the stored name length still fits and only
    // the class is unknown.
    unknown.replace(unknown.find("CTaxIdInfo"), 10, "CTaxIdInfX");
    std::string pinSchema2 = kOneEntry;
    // Two bytes of name length stand before the name and two bytes of schema before those, so four
    // back is the schema's low byte.
    pinSchema2[pinSchema2.find("CPinInfo") - 4] = 2;
    // The cut at 30 bytes falls inside the entry's type: 8 bytes of header, 10 of class name, 1 of
    // length and 9 of tax id make 28, which leaves two of the type's four bytes.
    for (const std::string& bytes : {unknown, pinSchema2, kOneEntry.substr(0, 30)}) {
        CTaxIdList list;
        EXPECT_THROW(list.LoadBytes(bytes), ArchiveError);
    }
}

TEST_F(TaxIdListTest, EntryOfSchema2ReadsNoneOfItsFields) {
    // No field bytes follow the class name; the second entry's tag comes at once. A reader that
    // took fields for schema 2 would eat that tag and run out of input. Both entries therefore
    // keep their default values, whereas a CPinInfo of schema 2 is refused.
    std::string bytes = Bytes({0x02, 0x00, 0xFF, 0xFF, 0x02, 0x00, 0x0A, 0x00}) + "CTaxIdInfo" +
                        Bytes({0x01, 0x80});
    CTaxIdList list;
    list.LoadBytes(bytes);
    ASSERT_EQ(list.GetSize(), 2u);
    EXPECT_EQ(list.entries[0]->taxId, "");
    EXPECT_EQ(list.entries[0]->taxIdType, CTaxIdInfo::kNoType);
    EXPECT_TRUE(list.entries[1]->secondaryIds.empty());
}

TEST_F(TaxIdListTest, LoadMissingDamagedAndSaved) {
    CTaxIdList missing;
    // A missing file counts as an empty list: Load succeeds and shows nothing.
    EXPECT_TRUE(missing.Load());
    EXPECT_TRUE(Boxes().empty());

    // One byte short, so reading fails only at the very end of the entry. The list must still come
    // out empty, not with a half-read entry.
    Put("ubtaxids.lst", kOneEntry.substr(0, kOneEntry.size() - 1));
    CTaxIdList damaged;
    EXPECT_FALSE(damaged.Load());
    EXPECT_EQ(damaged.GetSize(), 0u);
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0].rfind(kLoadHead, 0), 0u);

    // The two spellings have to be separate files here. On a file system that ignores case, the
    // remove below would take away the file just put.
    Put("UBTAXIDS.LST", kOneEntry);
    std::filesystem::remove(Path("ubtaxids.lst"));
    CTaxIdList found;
    EXPECT_TRUE(found.Load()); // found ignoring case
    EXPECT_EQ(found.GetSize(), 1u);
}

TEST_F(TaxIdListTest, FailedSaveKeepsThePreviousFile) {
    Put("ubtaxids.lst", kOneEntry);
    CTaxIdList list;
    list.entries.push_back(Entry("999999999", 0, {CPinInfo("X", -1, CPinInfo::kUpin)}));
    // A failure while writing and one while renaming must both leave the old bytes in place. That
    // Save fails on the rename shows it puts the new bytes under another name first.
    for (auto failing : {platform::fs::Op::Write, platform::fs::Op::Rename}) {
        platform::fs::SetFaultHook([failing](platform::fs::Op op, const std::string&) {
            return op == failing ? ENOSPC : 0;
        });
        EXPECT_FALSE(list.Save());
        platform::fs::SetFaultHook(nullptr);
        EXPECT_EQ(Read("ubtaxids.lst"), kOneEntry);
    }
    ASSERT_EQ(Boxes().size(), 2u);
    EXPECT_EQ(
        Boxes()[0].rfind("An error occurred while trying to save the list of Tax IDs!\n\n", 0), 0u);
    // With the hook cleared the same list saves, so the failures above did not damage it.
    EXPECT_TRUE(list.Save());
    EXPECT_EQ(Read("ubtaxids.lst"), list.SaveBytes());
}

TEST_F(TaxIdListTest, LookupsFollowTheirCaseRules) {
    CTaxIdList list;
    // The entries are near twins: pin1 and PIN1 share payer 7, and Up1 and UP1 differ only in
    // case. Each lookup's answer then depends on its case rule and on list order.
    list.entries.push_back(Entry("12345678A", 0, {CPinInfo("pin1", 7, CPinInfo::kPin)}));
    list.entries.push_back(
        Entry("222222222", 1,
              {CPinInfo("PIN1", 7, CPinInfo::kPin), CPinInfo("Up1", -1, CPinInfo::kUpin)}));
    list.entries.push_back(Entry("333333333", 0, {CPinInfo("UP1", -1, CPinInfo::kUpin)}));
    CTaxIdInfo* first = list.entries[0].get();
    CTaxIdInfo* second = list.entries[1].get();

    EXPECT_EQ(list.FindByTaxId("12345678A"), first);
    EXPECT_EQ(list.FindByTaxId("12345678a"), nullptr);
    EXPECT_EQ(list.FindByUpin("up1"), second); // ignoring case, first in order
    EXPECT_EQ(list.FindByUpin("pin1"), nullptr);
    EXPECT_EQ(list.FindByPin("PIN1", 7), second); // exact case
    EXPECT_EQ(list.FindByPin("pin1", 7), first);
    EXPECT_EQ(list.FindByPin("PIN1", 8), nullptr);
    // The UPIN is stored with payer -1, yet a PIN search for that very pair finds nothing, because
    // the kind must match too.
    EXPECT_EQ(list.FindByPin("UP1", -1), nullptr);

    struct Case {
        std::string id;
        int32_t payer;
        bool found;
        std::string taxId;
        int32_t taxType, idType;
    };
    // The last number tells what matched: 0 or 1 is the type of an entry found by its tax id, 2 a
    // UPIN, 3 a PIN. Unlike FindByPin this lookup ignores case for PINs, so "PIN1" with payer 7
    // stops at the first entry.
    const Case cases[] = {
        {"12345678a", 0, true, "12345678A", 0, 0}, // tax id, either case
        {"222222222", 0, true, "222222222", 1, 1},
        {"PIN1", 7, true, "12345678A", 0, 3}, // PIN either case, first entry
        {"pin1", 8, false, "", -9, -9},       // other payer
        {"UP1", 7, true, "222222222", 1, 2},  // UPIN, payer ignored
        {"nothing", 7, false, "", -9, -9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string taxId;
        // No successful case here yields -9, so finding it afterwards proves that a failed lookup
        // leaves its outputs alone.
        int32_t taxType = -9, idType = -9;
        EXPECT_EQ(list.LookupProviderId(c.id, c.payer, taxId, taxType, idType), c.found);
        EXPECT_EQ(taxId, c.taxId);
        EXPECT_EQ(taxType, c.taxType);
        EXPECT_EQ(idType, c.idType);
    }
}

TEST_F(TaxIdListTest, PayerListFromInsuranceOptions) {
    PutOptions("[insurances]\n1,CARR_MEDICARE,NM,CARR_MEDICARE,NM,DOC,TRUE,C,MEDICARE NM\n"
               "[insurance files]\n" +
               FileLine() + "\n");
    CPinInfo::CPayerInfoList payers;
    EXPECT_TRUE(payers.LoadFromInsuranceOptions()) << Boxes().size();
    ASSERT_EQ(payers.entries.size(), 1u);
    EXPECT_EQ(payers.entries[0].payerName, "MEDICARE NM");
    EXPECT_EQ(payers.entries[0].payerKey, 1);

    CPinInfo::CPayerInfoList empty;
    CPinInfo pin("P", 1, CPinInfo::kPin);
    // Without a matching payer the caller's fallback text is returned. A UPIN belongs to no payer
    // and gives "Not Applicable" even when payers are loaded.
    EXPECT_EQ(PayerNameText(pin, empty, "Unknown"), "Unknown");
    EXPECT_EQ(PayerNameText(pin, payers, "Unknown"), "MEDICARE NM");
    EXPECT_EQ(PayerNameText(CPinInfo("U", -1, CPinInfo::kUpin), payers, "Unknown"),
              "Not Applicable");

    // Without the options file the load reports failure, shows a box and leaves the list empty.
    std::filesystem::remove(Path("insUb92.opt"));
    EXPECT_FALSE(empty.LoadFromInsuranceOptions());
    EXPECT_TRUE(empty.entries.empty());
    EXPECT_EQ(Boxes().back(), "Cannot process before insurance options file is fixed!");
}

} // namespace
} // namespace corvix
