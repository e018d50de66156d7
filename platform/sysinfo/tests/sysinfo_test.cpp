/*
 * Tests the system text against fixed input, and the rest against the machine the tests run on.
 * Since real values differ between machines, those checks use ranges and relations, not exact
 * numbers.
 */
#include "platform/sysinfo/sysinfo.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace platform::sysinfo {
namespace {

TEST(SysInfoTest, OperatingSystemTextFromOsReleaseAndKernel) {
    struct Case {
        const char* osRelease;
        const char* expected;
    };
    const Case cases[] = {
        {"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n",
         "Debian GNU/Linux 12 (bookworm) Linux 6.1.0-18-amd64"},
        // Single quotes, surrounding blanks, a key that only begins alike.
        {"PRETTY_NAMEX=no\n  PRETTY_NAME='Alpine Linux v3.19'  \n",
         "Alpine Linux v3.19 Linux 6.1.0-18-amd64"},
        // Without PRETTY_NAME the plain name serves.
        {"NAME=Fedora\n", "Fedora Linux 6.1.0-18-amd64"},
        // No os-release: the kernel alone.
        {"", "Linux 6.1.0-18-amd64"},
        // An unbalanced quote stays as written.
        {"PRETTY_NAME=\"Odd\n", "\"Odd Linux 6.1.0-18-amd64"},
    };
    // The kernel name and release are fixed, so only the os-release text varies and the result
    // does not depend on the host.
    for (const Case& c : cases)
        EXPECT_EQ(OperatingSystemText(c.osRelease, "Linux", "6.1.0-18-amd64"), c.expected)
            << c.osRelease;
    EXPECT_EQ(OperatingSystemText("", "", ""), "");
}

TEST(SysInfoTest, CollectReadsThisMachine) {
    CSysInfo info;
    EXPECT_GT(info.created, 0);
    // Checked before Collect, as the constructor sets nothing but the time.
    EXPECT_TRUE(info.operatingSystem.empty());
    info.Collect();
    EXPECT_NE(info.operatingSystem.find("Linux"), std::string::npos) << info.operatingSystem;
    EXPECT_FALSE(info.userName.empty());
    EXPECT_GT(info.totalPhysical, 0u);
    EXPECT_LE(info.availablePhysical, info.totalPhysical);
    EXPECT_GE(info.memoryLoad, 0);
    EXPECT_LE(info.memoryLoad, 100);
    EXPECT_GT(info.processors, 0);
    EXPECT_GT(info.majorVersion, 0);
    EXPECT_GT(info.totalVirtual, 0u);
    // An ASSERT, because front() and back() on an empty string are undefined and the test must
    // stop here.
    ASSERT_FALSE(info.programDirectory.empty());
    EXPECT_EQ(info.programDirectory.front(), '/');
    EXPECT_EQ(info.programDirectory.back(), '/');
    // Only root has a certain answer; for other users it depends on their groups.
    if (geteuid() == 0) {
        EXPECT_EQ(info.administrator, 1);
    }
    EXPECT_EQ(info.ntFlag, 1);
    for (int part : info.browserVersion)
        EXPECT_EQ(part, 0);
    for (int part : info.dataAccessVersion)
        EXPECT_EQ(part, 0);
}

TEST(SysInfoTest, FreeDiskBytes) {
    EXPECT_GT(FreeDiskBytes("/"), 0);
    // The missing directory makes statvfs fail, which must give -1 and not 0, the value of a full
    // disk.
    EXPECT_EQ(FreeDiskBytes("/nonexistent-directory/x"), -1);
}

} // namespace
} // namespace platform::sysinfo
