// What `build -o` does with what its path names: a regular file is replaced, keeping its mode; a
// symbolic link leads to the file that is replaced; anything else is refused and left alone.

#include "builder/BuilderFixture.h"
#include "CliFixture.h"

#include "Commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/types.h>

using namespace builder_fixture;
namespace fs = std::filesystem;

namespace {

const std::string Input = "arin|US|ipv4|3.0.0.0|256|19880223|assigned\n";

// No --tag is given, so the file gets the default tag IPBB, which IsDatabase looks for.
clifixture::TRun BuildInto(const std::string& output, const std::string& input) {
    return clifixture::RunCommand({"build", "--method", "0", "-o", output, input});
}

// A missing file, or one shorter than four bytes, leaves zeros in tag and so compares unequal. The
// string needs the explicit length because tag has no terminator. The body is not looked at.
bool IsDatabase(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    char tag[4] = {};
    file.read(tag, 4);
    return std::string(tag, 4) == "IPBB";
}

} // namespace

TEST(BuildTarget, AnythingButARegularFileIsRefusedAndLeftAlone) {
    TTempFolder folder;
    const std::string input = folder.Write("in", Input);
    const std::string fifo = folder.Path("fifo");
    // Opening a FIFO for writing normally waits for a reader, and none comes here, so a build that
    // opened its target before looking at its type would hang.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string directory = folder.Path("dir");
    fs::create_directory(directory);
    const std::pair<std::string, std::string> cases[] = {
        {"/dev/null", "Cannot replace file \"/dev/null\". Not a regular file"},
        {fifo, "Cannot replace file \"" + fifo + "\". Not a regular file"},
        {directory, "Cannot replace file \"" + directory + "\". Is a directory"},
    };
    for (const auto& [target, message] : cases) {
        const clifixture::TRun run = BuildInto(target, input);
        EXPECT_EQ(run.Status, 2) << target;
        // The whole of stderr is compared: a refused target ends with status 2 like wrong usage,
        // but no usage text may follow.
        EXPECT_EQ(run.Err, "ornavo-cli: " + message + "\n");
    }
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_directory(directory));
    EXPECT_TRUE(fs::is_empty(directory));
    // The three names are in, fifo and dir.
    EXPECT_EQ(folder.Names().size(), 3u) << "a temporary file was left";
}

TEST(BuildTarget, ASymbolicLinkLeadsToTheFileThatIsReplaced) {
    TTempFolder folder;
    const std::string input = folder.Write("in", Input);
    fs::create_directory(folder.Path("data"));
    const std::string real = folder.Write("data/real.ip4", "old");
    // A relative link, a link to a link, and a link to a file that is not there yet.
    fs::create_symlink("data/real.ip4", folder.Path("link.ip4"));
    fs::create_symlink("link.ip4", folder.Path("chain.ip4"));
    // A relative link is resolved from the folder that holds it, so new.ip4 has to appear in data
    // and not in the working directory.
    fs::create_symlink("data/new.ip4", folder.Path("dangling.ip4"));
    for (const std::string link : {"link.ip4", "chain.ip4", "dangling.ip4"}) {
        const clifixture::TRun run = BuildInto(folder.Path(link), input);
        EXPECT_EQ(run.Status, 0) << link << ": " << run.Err;
        // is_symlink does not follow the link, so this fails if the result was put in place of the
        // link itself.
        EXPECT_TRUE(fs::is_symlink(folder.Path(link))) << link;
    }
    EXPECT_TRUE(IsDatabase(real));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(folder.Path("data/new.ip4"))));
    EXPECT_TRUE(IsDatabase(folder.Path("data/new.ip4")));
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder.Path("data")))
        ++files;
    // The two are real.ip4 and new.ip4. The count is taken in data because that is where the
    // replaced files really are.
    EXPECT_EQ(files, 2u) << "a temporary file was left";
}

TEST(BuildTarget, TheReplacedFileKeepsItsModeAndANewFileGetsTheUsualOne) {
    TTempFolder folder;
    const std::string input = folder.Write("in", Input);
    const std::string target = folder.Write("kept.ip4", "old");
    // Under the common umask 022 a new file would get 0644, so a mode of 0640 that was not carried
    // over shows up.
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(BuildInto(target, input).Status, 0);
    struct stat status {};
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    // 07777 cuts the file type out of st_mode and keeps the permission, set-ID and sticky bits.
    EXPECT_EQ(status.st_mode & 07777, 0640u);
    EXPECT_EQ(status.st_uid, ::getuid());

    // The umask belongs to the whole process, so it is put back right after the build, before an
    // ASSERT can leave the test. With 022 the usual 0666 becomes 0644.
    const mode_t mask = ::umask(022);
    const std::string fresh = folder.Path("fresh.ip4");
    const clifixture::TRun run = BuildInto(fresh, input);
    ::umask(mask);
    ASSERT_EQ(run.Status, 0);
    ASSERT_EQ(::stat(fresh.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0644u);
}

TEST(BuildTarget, ANameAtTheLengthLimitIsWritten) {
    TTempFolder folder;
    const std::string input = folder.Write("in", Input);
    // The limit depends on the file system, so the folder itself is asked. pathconf gives -1 for
    // an error or for no limit, and the ASSERT stops that before the cast to size_t would turn it
    // into a huge length.
    const long limit = ::pathconf(folder.Path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 8);
    // The name uses up the whole limit, so a temporary file beside it cannot be named by adding to
    // it.
    const std::string target = folder.Path(std::string(static_cast<size_t>(limit), 'n'));
    const clifixture::TRun run = BuildInto(target, input);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(IsDatabase(target));
    EXPECT_EQ(folder.Names().size(), 2u);
}
