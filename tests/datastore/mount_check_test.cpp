/*
 * Checks how FindLocalOnlyLocks picks, out of a list of mountinfo lines, the mount that holds a
 * folder, and how it reports an option that keeps record locks on this machine. One fixed table
 * serves all the parameterized cases, each pairing a folder with the expected file system, mount
 * point and option, or with nothing. Because the table is passed in as text, the network shares it
 * lists need not be mounted. The order of its lines matters, as a later mount covers an earlier
 * one at the same place.
 */
#include "case_name.h"
#include "mount_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace telvara {
namespace {

// Lines of /proc/self/mountinfo as Linux writes them.
const std::vector<std::string> kTable{
    "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw,errors=remount-ro",
    "23 22 0:21 / /tmp rw,nosuid,nodev shared:2 - tmpfs tmpfs rw,size=8G",
    "30 22 0:40 / /srv/nfs3 rw,relatime shared:10 - nfs server:/export rw,vers=3,rsize=1048576,wsize=1048576,"
    "namlen=255,hard,proto=tcp,timeo=600,retrans=2,sec=sys,mountaddr=10.0.0.2,mountvers=3,mountport=20048,"
    "mountproto=udp,local_lock=none,addr=10.0.0.2",
    "31 22 0:41 / /srv/nfs3-nolock rw,relatime shared:11 - nfs server:/export rw,vers=3,rsize=1048576,"
    "hard,nolock,proto=tcp,timeo=600,retrans=2,sec=sys,local_lock=all,addr=10.0.0.2",
    "32 22 0:42 / /srv/nfs4 rw,relatime shared:12 - nfs4 server:/export rw,vers=4.2,rsize=1048576,hard,"
    "proto=tcp,timeo=600,retrans=2,sec=sys,clientaddr=10.0.0.1,local_lock=none,addr=10.0.0.2",
    "33 22 0:43 / /srv/nfs4-posix rw,relatime shared:13 - nfs4 server:/export rw,vers=4.1,hard,proto=tcp,"
    "local_lock=posix,addr=10.0.0.2",
    "34 22 0:44 / /srv/nfs4-all rw,relatime shared:14 - nfs4 server:/export rw,vers=4.2,hard,proto=tcp,"
    "local_lock=all,addr=10.0.0.2",
    "35 22 0:45 / /srv/nfs4-flock rw,relatime shared:15 - nfs4 server:/export rw,vers=4.2,hard,proto=tcp,"
    "local_lock=flock,addr=10.0.0.2",
    "36 22 0:46 / /srv/smb rw,relatime shared:16 - cifs //server/office rw,vers=3.1.1,cache=strict,"
    "username=ann,uid=1000,noforceuid,gid=1000,noforcegid,addr=10.0.0.2,file_mode=0755,dir_mode=0755,soft,"
    "nounix,serverino,mapposix,rsize=4194304,wsize=4194304,bsize=1048576,echo_interval=60,actimeo=1",
    "37 22 0:47 / /srv/smb-nobrl rw,relatime shared:17 - cifs //server/office rw,vers=3.1.1,cache=strict,"
    "username=ann,uid=1000,nobrl,soft,nounix,serverino,mapposix,actimeo=1",
    "38 22 0:48 / /srv/smb3-nobrl rw,relatime - smb3 //server/office rw,vers=3.0,nobrl,soft",
    // A blank in the mount point, as \040.
    "39 22 0:49 / /mnt/office\\040share rw,relatime - nfs server:/export rw,vers=3,hard,nolock,local_lock=all",
    // The NFS share without nolock, bound into a local folder: the bind carries the
    // share's options.
    "40 22 0:40 /office /home/ann/office rw,relatime shared:10 - nfs server:/export rw,vers=3,hard,"
    "local_lock=none,addr=10.0.0.2",
    "41 22 0:41 /office /home/bob/office rw,relatime shared:11 - nfs server:/export rw,vers=3,hard,nolock,"
    "local_lock=all,addr=10.0.0.2",
    // A local file system mounted over the share at the same place: the later one counts.
    "42 22 0:50 / /srv/covered rw - nfs server:/export rw,vers=3,nolock,local_lock=all",
    "43 42 8:2 / /srv/covered rw - ext4 /dev/sda2 rw",
    // A line cut short, which must be passed over.
    "44 22 0:51 / /srv/cut rw",
};

// One folder to look up in kTable and the answer wanted for it.
struct MountCase {
    // Becomes part of the gtest name, so it has to be unique and free of blanks and punctuation.
    const char* name;
    const char* folder;
    // Empty when the mount that holds the folder has no option keeping record locks local. For
    // /srv/nfs4-flock that is so even though local_lock is set, since its value flock does not
    // concern record locks; posix and all do.
    std::optional<LocalOnlyLocks> expected;
};

// Builds the expected answer. The mount point is given in its decoded form: the table has
// /mnt/office\040share, the answer a real blank. The option is the whole word from the mount
// options, so local_lock=posix includes its value, while nolock stands alone.
std::optional<LocalOnlyLocks> Local(const char* fileSystem, const char* mountPoint, const char* option)
{
    return LocalOnlyLocks{fileSystem, mountPoint, option};
}

class MountTable : public ::testing::TestWithParam<MountCase> {};

TEST_P(MountTable, FindsTheFoldersMountAndWhatKeepsItsLocksHere)
{
    const MountCase& c = GetParam();
    const std::optional<LocalOnlyLocks> found = FindLocalOnlyLocks(kTable, c.folder);
    // Has to be an ASSERT: it ends the test when only one side holds a value, so the block below
    // never dereferences an empty expected.
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (found) {
        EXPECT_EQ(found->fileSystem, c.expected->fileSystem);
        EXPECT_EQ(found->mountPoint, c.expected->mountPoint);
        EXPECT_EQ(found->option, c.expected->option);
    }
}

// The deepest mount point above the folder decides, compared by whole path components.
// /srv/nfs3-nolock/office lies under both / and /srv/nfs3-nolock, and the second wins.
// /srv/nfs3-nolockx/office shares those characters but not the component, so it falls back to the
// ext4 root and yields nothing. For /srv/covered two lines name the same place, and the later ext4
// line hides the nolock of the earlier one. Where a line has both nolock and local_lock=all,
// nolock is the option expected.
INSTANTIATE_TEST_SUITE_P(
    Mounts, MountTable,
    ::testing::Values(
        MountCase{"Ext4Root", "/home/ann/telvara", std::nullopt},
        MountCase{"Tmpfs", "/tmp/telvara", std::nullopt},
        MountCase{"Nfs3WithTheLockManager", "/srv/nfs3/office", std::nullopt},
        MountCase{"Nfs3Nolock", "/srv/nfs3-nolock/office", Local("nfs", "/srv/nfs3-nolock", "nolock")},
        MountCase{"Nfs3NolockAtTheMountPointItself", "/srv/nfs3-nolock", Local("nfs", "/srv/nfs3-nolock", "nolock")},
        MountCase{"ANameThatOnlyBeginsLikeAMountPoint", "/srv/nfs3-nolockx/office", std::nullopt},
        MountCase{"Nfs4", "/srv/nfs4/office", std::nullopt},
        MountCase{"Nfs4LocalLockPosix", "/srv/nfs4-posix/office", Local("nfs4", "/srv/nfs4-posix", "local_lock=posix")},
        MountCase{"Nfs4LocalLockAll", "/srv/nfs4-all", Local("nfs4", "/srv/nfs4-all", "local_lock=all")},
        MountCase{"Nfs4LocalLockFlockKeepsRecordLocksOnTheServer", "/srv/nfs4-flock/office", std::nullopt},
        MountCase{"Cifs", "/srv/smb/office", std::nullopt},
        MountCase{"CifsNobrl", "/srv/smb-nobrl/office", Local("cifs", "/srv/smb-nobrl", "nobrl")},
        MountCase{"Smb3Nobrl", "/srv/smb3-nobrl/office", Local("smb3", "/srv/smb3-nobrl", "nobrl")},
        MountCase{"EscapedBlankInTheMountPoint", "/mnt/office share/telvara",
                  Local("nfs", "/mnt/office share", "nolock")},
        MountCase{"UnderABindMountOfAShare", "/home/ann/office/telvara", std::nullopt},
        MountCase{"UnderABindMountOfANolockShare", "/home/bob/office/telvara",
                  Local("nfs", "/home/bob/office", "nolock")},
        MountCase{"BesideTheBindMountsOnTheRoot", "/home/bob/telvara", std::nullopt},
        MountCase{"ALocalFileSystemMountedOverTheShare", "/srv/covered/telvara", std::nullopt},
        MountCase{"ALineCutShortIsPassedOver", "/srv/cut/telvara", std::nullopt}),
    test::CaseName());

TEST(MountTableEdges, TheRootMountHoldsEveryFolderAndAnEmptyTableFindsNothing)
{
    std::vector<std::string> table{"22 1 8:1 / / rw - ext4 /dev/sda1 rw"};
    // Here the folder is the mount point itself, and / already ends in the slash that other mount
    // points need added before a prefix comparison. The root is ext4, so no option is reported.
    EXPECT_FALSE(FindLocalOnlyLocks(table, "/").has_value());
    // With no line to match there is no mount at all, and the result is the same empty optional
    // rather than an error.
    EXPECT_FALSE(FindLocalOnlyLocks({}, "/work").has_value());
}

}  // namespace
}  // namespace telvara
