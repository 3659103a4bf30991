// SPDX-License-Identifier: MIT
// The path model: the drive table from its two sources, native and full names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "host/linux/base/path_model.h"
#include "support/fake_rexx.h"
#include "support/scratch.h"

namespace {

// Checks how drive letters are laid over Linux directories and how names are turned into native or
// full form. The drive table comes either from the VORMELAK_DRIVES setting or, where a test gives
// that setting a null value, from mount text that FakeMounts hands out. FakeMounts reads the
// shared mountText, so a test has to fill it before it asks for the table. The name tests build
// their own setting around a temporary directory and also depend on the working folder.
std::string mountText;
bool FakeMounts(std::string& text) {
    text = mountText;
    return true;
}

using namespace linux_host;
using scratch::Cwd;
using scratch::TempDir;

struct DrivesSetting : scratch::Env {
    explicit DrivesSetting(const char* value) : scratch::Env("VORMELAK_DRIVES", value) {}
};

TEST(DriveTable, FromTheSettingIgnoringMalformedEntries) {
    // One malformed entry does not end the parse: G, after three bad ones, still counts. A
    // lower-case letter maps its drive, the slash after /srv/data goes, and /a/./b/.. is reduced
    // to /a.
    DrivesSetting s("C=/;D=/srv/data/;x;E=relative;F=;a=/media/usb;G=/a/./b/..");
    const DriveTable t = CurrentDriveTable();
    EXPECT_EQ(t['C' - 'A'].directory, "/");
    EXPECT_EQ(t['D' - 'A'].directory, "/srv/data");
    EXPECT_FALSE(t['E' - 'A'].mapped);
    EXPECT_FALSE(t['F' - 'A'].mapped);
    EXPECT_EQ(t['A' - 'A'].directory, "/media/usb");
    EXPECT_EQ(t['G' - 'A'].directory, "/a");
}

TEST(DriveTable, FromTheMountTable) {
    TempDir d;
    const std::string spaced = d.path + "/with space", data = d.path + "/data", net = d.path + "/net";
    for (const std::string& p : {spaced, data, net}) ASSERT_EQ(mkdir(p.c_str(), 0755), 0);
    const std::string file = d.path + "/hosts";
    std::ofstream(file).flush();
    // Letters go out from C in the order of the lines, and a skipped line uses none up: proc,
    // tmpfs, the mount on a plain file and the garbage line leave D, E and F for the three
    // directories. The \040 is the mount table's octal escape for a space.
    mountText =
        "/dev/sda1 / ext4 rw 0 0\n"
        "proc /proc proc rw 0 0\n"
        "tmpfs /tmp tmpfs rw 0 0\n"
        "/dev/sdb1 " +
        d.path +
        "/with\\040space ext4 rw 0 0\n"
        "/dev/sda1 " +
        file +
        " ext4 rw 0 0\n"
        "server:/export " +
        net +
        " nfs4 rw 0 0\n"
        "/dev/sdc1 " +
        data +
        " xfs rw 0 0\n"
        "garbage\n";
    DrivesSetting s(nullptr);
    fake::HostSwap swap;
    linux_host::MountTableSource = FakeMounts;
    const DriveTable t = CurrentDriveTable();
    EXPECT_FALSE(t[0].mapped);
    EXPECT_FALSE(t[1].mapped);
    EXPECT_EQ(t['C' - 'A'].directory, "/");
    EXPECT_EQ(t['C' - 'A'].fsType, "ext4");
    EXPECT_EQ(t['D' - 'A'].directory, spaced);
    EXPECT_EQ(t['E' - 'A'].directory, net);
    EXPECT_EQ(t['E' - 'A'].fsType, "nfs4");
    EXPECT_EQ(t['E' - 'A'].source, "server:/export");
    EXPECT_EQ(t['F' - 'A'].directory, data);
    EXPECT_FALSE(t['G' - 'A'].mapped);
    // Both C (/) and F contain this path, and the deeper directory wins.
    EXPECT_EQ(DriveOf(t, data + "/x/y"), 'F');
    // The match is on whole path components: "datax" merely begins like "data", so it falls back
    // to C.
    EXPECT_EQ(DriveOf(t, data + "x"), 'C');
    EXPECT_EQ(DriveOf(t, "/etc"), 'C');
}

TEST(Names, NativeAndDriveForm) {
    TempDir d;
    ASSERT_EQ(mkdir((d.path + "/sub").c_str(), 0755), 0);
    const std::string setting = "C=/;D=" + d.path;
    DrivesSetting s(setting.c_str());
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    struct Case {
        const char* name;
        APIRET rc;
        std::string native;
    };
    const Case cases[] = {
        {"C:\\a\\b.txt", NO_ERROR, "/a/b.txt"},
        {"c:/a/b", NO_ERROR, "/a/b"},
        {"a\\b", NO_ERROR, std::string(here) + "/a/b"},  // drive form on C:, which holds the working folder
        {"/x/y", NO_ERROR, "/x/y"},
        {"D:\\sub\\f", NO_ERROR, d.path + "/sub/f"},
        {"D:\\..\\..\\f", NO_ERROR, d.path + "/f"},
        {"D:\\", NO_ERROR, d.path},
        {"D:f", NO_ERROR, d.path + "/f"},  // cwd is not on D: here, so its root
        {"Q:\\x", ERROR_PATH_NOT_FOUND, ""},
        {"", ERROR_PATH_NOT_FOUND, ""},
    };
    for (const Case& c : cases) {
        std::string native;
        EXPECT_EQ(NativePath(c.name, native), c.rc) << c.name;
        // The text is compared only on success, so the test fixes nothing about its content after
        // an error.
        if (c.rc == NO_ERROR) {
            EXPECT_EQ(native, c.native) << c.name;
        }
    }
    // From here the working folder lies on D, so "D:f" resolves against \sub and no longer against
    // the drive's root.
    Cwd in(d.path + "/sub");
    std::string native, full;
    EXPECT_EQ(NativePath("D:f", native), NO_ERROR);
    EXPECT_EQ(native, d.path + "/sub/f");
    EXPECT_EQ(FullName("D:f", full), NO_ERROR);
    EXPECT_EQ(full, "D:\\sub\\f");
    // From \sub the first ".." reaches the root and the second stays there, which leaves \x\y.
    EXPECT_EQ(FullName("D:..\\..\\x\\.\\y", full), NO_ERROR);
    EXPECT_EQ(full, "D:\\x\\y");
    EXPECT_EQ(FullName("f\\g", full), NO_ERROR);
    EXPECT_EQ(full, "D:\\sub\\f\\g");  // written with '\' alone: drive form on D:, which holds it
    // A name that begins with '/' stays in native form even though C is mapped to /; only its dots
    // and doubled slashes are cleaned up.
    EXPECT_EQ(FullName("/a/./b/../c//d/", full), NO_ERROR);
    EXPECT_EQ(full, "/a/c/d");
    EXPECT_EQ(FullName("C:\\a\\..\\..\\b", full), NO_ERROR);
    EXPECT_EQ(full, "C:\\b");
    EXPECT_EQ(FullName("Q:x", full), ERROR_PATH_NOT_FOUND);
}

}  // namespace
