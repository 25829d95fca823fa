// Run as root, build and update refuse a target in a folder that another user can change, unless it
// is no link and belongs to that user: the decision by its facts, and the program on real folders
// when the tests run as root.

#include "CliFixture.h"
#include "RootTarget.h"
#include "builder/UpdateFixture.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using clifixture::Contains;
using clifixture::RunCommand;
using clifixture::TRun;
using testsupport::ReadFile;
using testsupport::TTempFolder;

namespace {

// These numeric ids go straight to chown, which needs no account behind them. Because a machine
// may still have a name for the uid, the check on FolderWriters accepts both the bare "uid 54321"
// and a text that begins with "user ".
constexpr uid_t ServiceUser = 54321;
constexpr uid_t OtherUser = 54322;
constexpr gid_t ServiceGroup = 54321;

// One record of 256 addresses, announced as one by the count in the first line. The same text
// serves as the input file of build and as the file a registry publishes for update.
const std::string RootTargetInput = "2|apnic|20141215|1|19850701|20141215|+1000\n"
                                    "apnic|AU|ipv4|1.0.0.0|256|20110811|assigned|a2\n";

} // namespace

// The verdict depends on who besides root can write to the folder first, and on the entry only
// when somebody can. Hence a link is accepted in root's folder yet refused in the service user's.
// No file is touched here, so this test runs under any user.
TEST(RootTarget, TheDecisionByTheFolderAndTheTarget) {
    // Folder facts are owner, group and mode. Here 0755 with owner 0 leaves root as the only
    // writer, so any entry in the folder is accepted.
    const TFolderFacts rootOnly{0, 0, 0755};
    const TFolderFacts service{ServiceUser, ServiceGroup, 0755};
    // Mode 0555 lacks the owner's write bit, so the service user does not count as a writer and
    // even a link is accepted.
    const TFolderFacts serviceReadOnly{ServiceUser, ServiceGroup, 0555};
    const TFolderFacts groupWritable{0, ServiceGroup, 0775};
    // Group write counts only for a group other than root's: 0775 with gid 0 is accepted, while
    // the same mode with ServiceGroup is judged as shared.
    const TFolderFacts rootGroupWritable{0, 0, 0775};
    const TFolderFacts shared{0, 0, 0777};
    // The sticky bit lets only a file's owner, the folder's owner or root rename or remove it.
    // That is why root's file passes here but gives SharedFolder under plain 0777.
    const TFolderFacts sticky{0, 0, 01777};
    // A sticky folder still obeys its own owner, who may replace anything in it. Only that owner's
    // files pass, so a file of OtherUser gives OtherOwner.
    const TFolderFacts serviceSticky{ServiceUser, ServiceGroup, 01777};
    // Entry facts are whether it exists, whether it is a link, and its owner. The owner 0 of an
    // absent entry is only a filler.
    const TEntryFacts absent{false, false, 0};
    const TEntryFacts link{true, true, ServiceUser};
    const TEntryFacts rootFile{true, false, 0};
    const TEntryFacts serviceFile{true, false, ServiceUser};
    const TEntryFacts otherFile{true, false, OtherUser};
    const struct {
        const char* Name;
        TFolderFacts Folder;
        TEntryFacts Entry;
        TRootVerdict Verdict;
    } cases[] = {
        {"root's folder, anything", rootOnly, link, TRootVerdict::Safe},
        {"root's folder, new file", rootOnly, absent, TRootVerdict::Safe},
        {"a folder its owner may not write", serviceReadOnly, link, TRootVerdict::Safe},
        {"group root may write", rootGroupWritable, absent, TRootVerdict::Safe},
        {"service folder, link", service, link, TRootVerdict::Link},
        {"service folder, new file", service, absent, TRootVerdict::Absent},
        {"service folder, root's file", service, rootFile, TRootVerdict::OtherOwner},
        {"service folder, another's file", service, otherFile, TRootVerdict::OtherOwner},
        {"service folder, its own file", service, serviceFile, TRootVerdict::Safe},
        {"group folder, link", groupWritable, link, TRootVerdict::Link},
        {"group folder, a member's file", groupWritable, serviceFile, TRootVerdict::SharedFolder},
        {"folder for all, root's file", shared, rootFile, TRootVerdict::SharedFolder},
        {"sticky, root's file", sticky, rootFile, TRootVerdict::Safe},
        {"sticky, a user's file", sticky, serviceFile, TRootVerdict::Safe},
        {"sticky, link", sticky, link, TRootVerdict::Link},
        {"sticky, new file", sticky, absent, TRootVerdict::Absent},
        {"sticky of a user, that user's file", serviceSticky, serviceFile, TRootVerdict::Safe},
        {"sticky of a user, another's file", serviceSticky, otherFile, TRootVerdict::OtherOwner},
    };
    for (const auto& test : cases)
        EXPECT_EQ(JudgeRootTarget(test.Folder, test.Entry), test.Verdict) << test.Name;
    EXPECT_EQ(FolderWriters(shared), "every user");
    EXPECT_TRUE(FolderWriters(service) == "uid 54321" || FolderWriters(service).starts_with("user ")) << FolderWriters(service);
    EXPECT_TRUE(Contains(FolderWriters(service), "uid 54321")) << FolderWriters(service);
    EXPECT_TRUE(Contains(FolderWriters(groupWritable), "gid 54321")) << FolderWriters(groupWritable);
    EXPECT_FALSE(Contains(FolderWriters(groupWritable), "uid")) << FolderWriters(groupWritable); // root owns it
    // another user than root is never judged: the kernel guards its files
    EXPECT_FALSE(CheckRootTarget("/nonexistent/x", 1000).Guarded);
}

// Real folders and links; needs root to give a folder to another user.
class RootTargetAsRoot : public ::testing::Test {
protected:
    // A skip in SetUp also keeps the test body from running, so no test of this fixture reaches
    // its chown calls without root. The ASSERT lines stop a test in the same way when its folders
    // could not be prepared.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "not run as root: the refusal is tried by its facts only";
        // Sets the mode outright, so that root alone can write to Top whatever mode it was created
        // with. Service is then the only folder here whose writers matter.
        ASSERT_EQ(::chmod(Top.Path().c_str(), 0755), 0);
        std::filesystem::create_directory(Service);
        ASSERT_EQ(::chown(Service.c_str(), ServiceUser, ServiceGroup), 0);
        ASSERT_EQ(::chmod(Service.c_str(), 0755), 0);
        Victim = Top.Write("victim", "root's own secret\n");
        // With mode 0600 a change of mode would show as well as a change of content; the link test
        // checks both afterwards.
        ASSERT_EQ(::chmod(Victim.c_str(), 0600), 0);
        Input = Top.Write("input", RootTargetInput);
    }

    // Top must stay declared before Service and Database, because members are initialized in order
    // and both paths are made from it.
    TTempFolder Top;
    const std::string Service = Top.Path("service");
    const std::string Database = Service + "/country.ip4";
    std::string Victim, Input;
};

TEST_F(RootTargetAsRoot, BuildRefusesALinkTheServiceUserPlanted) {
    std::filesystem::create_symlink(Victim, Database);
    const TRun run = RunCommand({"build", "-o", Database, Input});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
    EXPECT_TRUE(run.Err.starts_with("ornavo-cli: " + Database + ": not written as root: its folder is writable by "))
        << run.Err;
    EXPECT_TRUE(run.Err.ends_with(", and it is a symbolic link; run ornavo-cli as that user\n")) << run.Err;
    // The whole refusal is a single line, so it contains exactly one newline.
    EXPECT_EQ(std::count(run.Err.begin(), run.Err.end(), '\n'), 1);
    EXPECT_EQ(ReadFile(Victim), "root's own secret\n");
    // A write through the link could also hand the file to the service user or widen its mode, so
    // owner and permissions are compared besides the content.
    struct stat status {};
    ASSERT_EQ(::stat(Victim.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, 0u);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(RootTargetAsRoot, BuildRefusesARootFileAndANewFileThere) {
    const TRun fresh = RunCommand({"build", "-o", Database, Input});
    EXPECT_EQ(fresh.Status, 2);
    EXPECT_TRUE(fresh.Err.ends_with(", and it does not exist yet; run ornavo-cli as that user\n")) << fresh.Err;
    EXPECT_FALSE(std::filesystem::exists(Database));
    TTempFolder scratch;
    // The copy is made by root and therefore belongs to root, which is the OtherOwner case on a
    // real file.
    std::filesystem::copy_file(scratch.Write("db", "old"), Database);
    const TRun rootOwned = RunCommand({"build", "-o", Database, Input});
    EXPECT_EQ(rootOwned.Status, 2);
    EXPECT_TRUE(rootOwned.Err.ends_with(", and it belongs to root; run ornavo-cli as that user\n")) << rootOwned.Err;
    EXPECT_EQ(ReadFile(Database), "old");
}

// The service user's own file is written, and stays that user's.
TEST_F(RootTargetAsRoot, TheServiceUsersOwnFileIsWrittenAndKeepsItsOwner) {
    TTempFolder scratch;
    std::filesystem::copy_file(scratch.Write("db", "old"), Database);
    ASSERT_EQ(::chown(Database.c_str(), ServiceUser, ServiceGroup), 0);
    const TRun run = RunCommand({"build", "-o", Database, Input});
    EXPECT_EQ(run.Status, 0) << run.Err;
    struct stat status {};
    // lstat looks at the entry itself, so the regular-file check would fail if a link had taken
    // the file's place.
    ASSERT_EQ(::lstat(Database.c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_uid, ServiceUser);
    EXPECT_EQ(ReadFile(Database).substr(0, 4), "IPBB");
}

// The link from a root folder into the service folder (the installed layout) is followed; a link
// the service user puts in place of the real file is not.
TEST_F(RootTargetAsRoot, UpdateThroughTheInstalledLinkAndNotThroughAPlantedOne) {
    // Two runs share one installed link. The first ends at the service user's own file and is
    // accepted; the second ends at a link in the service folder and is refused. What is judged is
    // the place the installed link leads to, not the folder that holds it.
    updatefixture::TRegistryServer registries;
    const std::string source = registries.Publish("delegated-apnic-extended-latest", RootTargetInput);
    const std::string installed = Top.Path("country.ip4"); // root's folder, as /usr/lib/ornavo
    std::filesystem::create_symlink(Database, installed);
    TTempFolder scratch;
    std::filesystem::copy_file(scratch.Write("db", "old"), Database);
    ASSERT_EQ(::chown(Database.c_str(), ServiceUser, ServiceGroup), 0);
    const TRun run = RunCommand({"update", "-o", installed, "--source", source, "--allow-shrink"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(std::filesystem::is_symlink(installed));
    // The state is kept beside the real database in the service folder, and nothing is added next
    // to the link.
    EXPECT_TRUE(std::filesystem::exists(Database + ".update-state"));
    EXPECT_FALSE(std::filesystem::exists(installed + ".update-state"));
    struct stat status {};
    ASSERT_EQ(::lstat(Database.c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, ServiceUser);

    // The chain is now installed, then Database, then Victim. The message has to name Database,
    // the link that lies in the folder the service user can write to.
    std::filesystem::remove(Database);
    std::filesystem::create_symlink(Victim, Database);
    // The source has not changed since the first run, so --force keeps the update from ending
    // early as having nothing to do.
    const TRun planted = RunCommand({"update", "-o", installed, "--source", source, "--force"});
    EXPECT_EQ(planted.Status, 2);
    EXPECT_TRUE(planted.Err.starts_with("ornavo-cli: " + Database + ": not written as root: ")) << planted.Err;
    EXPECT_TRUE(planted.Err.ends_with(", and it is a symbolic link; run ornavo-cli as that user\n")) << planted.Err;
    EXPECT_EQ(ReadFile(Victim), "root's own secret\n");
}
