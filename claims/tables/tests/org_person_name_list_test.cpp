// The person and organisation name lists: their bytes against bytes written
// by hand, and loading and saving in the program directory.
#include "claims/tables/org_person_name_list.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/fs/fs.h"
#include "platform/serialization/archive.h"
#include "testsupport/claims/shell_fixture.h"

namespace corvix {
namespace {

std::string Bytes(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes)
        s.push_back(static_cast<char>(b));
    return s;
}

std::string Names(const COrgPersonNameList& list) {
    std::string s;
    for (const auto& [name, type] : list.Names())
        s += name + "|" + std::to_string(type) + ";";
    return s;
}

const std::string kLoadHead = "An error occurred while trying to load the list of names!\n\n";
const std::string kSaveHead = "An error occurred while trying to save the list of names!\n\n";

class NameListTest : public testsupport::claims::ShellFixture {};

TEST_F(NameListTest, BytesAreTheArchiveLayout) {
    COrgPersonNameList empty;
    empty.defaultType = 1;
    EXPECT_EQ(empty.SaveBytes(), Bytes({0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));

    // A 300-character name takes the 0xFF marker and a two-byte length;
    // names go out in byte order.
    COrgPersonNameList list;
    std::string longName(300, 'N');
    list.SetAt(longName, 1);
    list.SetAt("ACME CLINIC", 1);
    list.SetAt("\xC9MILE", 0);
    list.SetAt("DOE JOHN", 0);
    EXPECT_EQ(list.SaveBytes(),
              Bytes({0, 0, 0, 0, 4, 0}) + Bytes({11}) + "ACME CLINIC" + Bytes({1, 0, 0, 0}) +
                  Bytes({8}) + "DOE JOHN" + Bytes({0, 0, 0, 0}) + Bytes({0xFF, 0x2C, 0x01}) +
                  longName + Bytes({1, 0, 0, 0}) + Bytes({5}) + "\xC9MILE" + Bytes({0, 0, 0, 0}));

    // Written by hand: a name twice keeps the type read last; a count in its
    // long form; a string in its 32-bit form.
    COrgPersonNameList read;
    read.LoadBytes(Bytes({1, 0, 0, 0, 0xFF, 0xFF, 3, 0, 0, 0}) + Bytes({3}) + "BOB" +
                   Bytes({0, 0, 0, 0}) + Bytes({0xFF, 0xFF, 0xFF, 2, 0, 0, 0}) + "AL" +
                   Bytes({1, 0, 0, 0}) + Bytes({3}) + "BOB" + Bytes({1, 0, 0, 0}));
    EXPECT_EQ(read.defaultType, 1);
    EXPECT_EQ(Names(read), "AL|1;BOB|1;");
    EXPECT_EQ(read.TypeOf("BOB"), 1);
    EXPECT_EQ(read.TypeOf("bob"), 1); // not in the list (exact names): the default
    read.defaultType = 0;
    EXPECT_EQ(read.TypeOf("bob"), 0);
}

TEST_F(NameListTest, DamagedBytesAreRefused) {
    const std::string good = Bytes({0, 0, 0, 0, 2, 0}) + Bytes({1}) + "A" + Bytes({0, 0, 0, 0}) +
                             Bytes({1}) + "B" + Bytes({1, 0, 0, 0});
    const std::string cases[] = {
        good.substr(0, 3),                                       // no whole default type
        good.substr(0, good.size() - 1),                         // the last type cut short
        Bytes({0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), // a count beyond the bytes
        Bytes({0, 0, 0, 0, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), // a long string
    };
    for (const std::string& bytes : cases) {
        COrgPersonNameList list;
        EXPECT_THROW(list.LoadBytes(bytes), platform::serialization::ArchiveError);
    }
    // What was read before the failure stays.
    COrgPersonNameList partial;
    EXPECT_THROW(partial.LoadBytes(good.substr(0, good.size() - 1)),
                 platform::serialization::ArchiveError);
    EXPECT_EQ(Names(partial), "A|0;");
}

TEST_F(NameListTest, LoadAndSaveInTheProgramDirectory) {
    EXPECT_EQ(COrgPersonNameList::RoleFileName(4), "ubotbnam.lst");
    EXPECT_EQ(COrgPersonNameList::RoleTitle(0), "Responsible Party Names");
    EXPECT_EQ(COrgPersonNameList::RoleTitle(3), "");

    // Missing: empty, default person, true, silent; saving creates the file.
    COrgPersonNameList missing;
    EXPECT_EQ(missing.role, COrgPersonNameList::kNoRole);
    EXPECT_TRUE(missing.Load(COrgPersonNameList::kInsured));
    EXPECT_EQ(missing.role, 1);
    EXPECT_EQ(missing.defaultType, 0);
    EXPECT_EQ(missing.GetCount(), 0u);
    EXPECT_TRUE(prompter_.Texts().empty());
    missing.SetAt("DOE JOHN", 0);
    EXPECT_TRUE(missing.Save());
    EXPECT_EQ(Read("ubinsnam.lst"),
              Bytes({0, 0, 0, 0, 1, 0, 8}) + "DOE JOHN" + Bytes({0, 0, 0, 0}));

    // Found ignoring case.
    Put("UBATTNAM.LST", Bytes({1, 0, 0, 0, 1, 0, 2}) + "XY" + Bytes({1, 0, 0, 0}));
    COrgPersonNameList found;
    EXPECT_TRUE(found.Load(COrgPersonNameList::kAttendingPhysician));
    EXPECT_EQ(Names(found), "XY|1;");

    // Damaged: the load message with the reason, false.
    Put("ubrspnam.lst", Bytes({0, 0, 0, 0, 5, 0}));
    COrgPersonNameList damaged;
    EXPECT_FALSE(damaged.Load(COrgPersonNameList::kResponsibleParty));
    ASSERT_EQ(prompter_.Texts().size(), 1u);
    EXPECT_EQ(prompter_.Texts()[0].rfind(kLoadHead, 0), 0u);
    EXPECT_GT(prompter_.Texts()[0].size(), kLoadHead.size());
}

TEST_F(NameListTest, FailedSaveKeepsThePreviousFile) {
    COrgPersonNameList list;
    ASSERT_TRUE(list.Load(COrgPersonNameList::kOtherPhysician));
    list.SetAt("FIRST", 1);
    ASSERT_TRUE(list.Save());
    const std::string before = Read("ubotbnam.lst");
    list.SetAt("SECOND", 0);
    for (auto failing : {platform::fs::Op::Write, platform::fs::Op::Rename}) {
        platform::fs::SetFaultHook([failing](platform::fs::Op op, const std::string&) {
            return op == failing ? ENOSPC : 0;
        });
        EXPECT_FALSE(list.Save());
        platform::fs::SetFaultHook(nullptr);
        EXPECT_EQ(Read("ubotbnam.lst"), before);
    }
    ASSERT_EQ(prompter_.Texts().size(), 2u);
    EXPECT_EQ(prompter_.Texts()[0].rfind(kSaveHead, 0), 0u);

    // A list never loaded has no file to save to.
    COrgPersonNameList unloaded;
    EXPECT_FALSE(unloaded.Save());
    EXPECT_EQ(prompter_.Texts().back().rfind(kSaveHead, 0), 0u);
}

} // namespace
} // namespace corvix
