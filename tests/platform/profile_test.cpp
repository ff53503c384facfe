/*
 * Checks reading and writing of INI files byte by byte, and where win.ini is looked for. Most
 * tests make a TempDir, put exact bytes into a file, call one of the profile functions and compare
 * the value read back or the whole file. Several write tests also list the folder, since a write
 * must leave no extra file behind. The last test changes the environment and the win.ini path,
 * which the whole process shares, and has to put both back.
 */
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/profile.hpp"
#include "tests/support/files.hpp"

namespace {

// A folder of its own for each test, deleted with all its contents when the object goes out of
// scope.
class TempDir {
public:
    TempDir() {
        // A local array, because mkdtemp writes the chosen name into it.
        char name[] = "/tmp/tolvi-profile-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    // The mode is set back first: without write and search permission on the folder, its owner
    // could not delete what is inside.
    ~TempDir() {
        ::chmod(path_.c_str(), 0755);
        std::system(("rm -rf '" + path_ + "'").c_str());
    }
    const std::string& path() const { return path_; }
    // Only builds the path; nothing is created.
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    // Names come in whatever order readdir gives, so callers expecting more than one sort them.
    // Hidden files are listed too, so a left-over temporary file with a leading dot would be
    // noticed.
    std::vector<std::string> Entries() const {
        std::vector<std::string> names;
        if (DIR* d = ::opendir(path_.c_str())) {
            while (const dirent* e = ::readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.push_back(e->d_name);
            ::closedir(d);
        }
        return names;
    }

private:
    std::string path_;
};

using testsupport::GetFile;
using testsupport::PutFile;

std::string ReadString(const char* section, const char* key, const std::string& file, const char* def = "DEF",
                       size_t size = 256) {
    // The x filling makes a terminator that is written too late show up as extra letters in the
    // result.
    std::vector<char> buffer(size + 1, 'x');
    const size_t n = plat::GetPrivateProfileString(section, key, def, buffer.data(), size, file);
    // The count leaves out the terminator: "hello" in a buffer of 6 gives 5.
    EXPECT_EQ(n, std::string(buffer.data()).size()) << "returned count is the copied length";
    return buffer.data();
}

struct IntCase {
    const char* content;
    const char* section;
    const char* key;
    int expected;
};

// The default passed is 99, and no case stores 99 as its value. A result of 99 therefore means the
// key was not found or was empty, while 0 means a value was there without a number.
TEST(ProfileRead, IntegersFollowTheLeadingNumberRules) {
    // Numbers beyond the int range stop at its ends. The lowest one is written as -2147483647 - 1
    // because 2147483648 does not fit an int literal.
    const IntCase cases[] = {
        {"[tolvi]\nSNOWNUM=7\n", "tolvi", "SNOWNUM", 7},
        {"[tolvi]\nSNOWNUM=7\n", "TOLVI", "snownum", 7},             // names without case
        {"[Tolvi]\r\nsnowNum=8\r\n", "tolvi", "SNOWNUM", 8},         // CRLF
        {"[tolvi]\nSNOWNUM=  -12abc\n", "tolvi", "SNOWNUM", -12},    // leading signed number
        {"[tolvi]\nSNOWNUM=+4\n", "tolvi", "SNOWNUM", 4},
        {"[tolvi]\nSNOWNUM=abc\n", "tolvi", "SNOWNUM", 0},           // no number
        {"[tolvi]\nSNOWNUM=-\n", "tolvi", "SNOWNUM", 0},
        {"[tolvi]\nSNOWNUM=\n", "tolvi", "SNOWNUM", 99},             // empty value: the default
        {"[tolvi]\nOTHER=1\n", "tolvi", "SNOWNUM", 99},              // missing key
        {"[snow]\nSNOWNUM=1\n", "tolvi", "SNOWNUM", 99},             // key of another section
        {"SNOWNUM=1\n[tolvi]\n", "tolvi", "SNOWNUM", 99},            // key before any section
        {"[tolvi]\n;SNOWNUM=3\n", "tolvi", "SNOWNUM", 99},           // comment
        {"  [ tolvi ]  \n\t SNOWNUM \t=\t 6 \t\n", "tolvi", "SNOWNUM", 6},  // blanks trimmed
        {"[tolvi]\nSNOWNUM=1\nSNOWNUM=2\n", "tolvi", "SNOWNUM", 1},  // first wins
        {"[tolvi]\nA=1\n[x]\n[tolvi]\nSNOWNUM=5\n", "tolvi", "SNOWNUM", 5},  // repeated section
        {"[tolvi]\nSNOWNUM=99999999999\n", "tolvi", "SNOWNUM", 2147483647},
        {"[tolvi]\nSNOWNUM=-99999999999\n", "tolvi", "SNOWNUM", -2147483647 - 1},
        {"[tolvi]\nSNOWNUM=2147483647\n", "tolvi", "SNOWNUM", 2147483647},
        {"[tolvi]\nSNOWNUM=3", "tolvi", "SNOWNUM", 3},               // no final line break
        {"[tolvi\nSNOWNUM=3\n", "tolvi", "SNOWNUM", 3},              // unclosed bracket
        {"[tolvi]\nSNOWNUM 3\n", "tolvi", "SNOWNUM", 99},            // no '=': not a key
        // A byte-order mark before the first section does not hide it.
    {"\xEF\xBB\xBF[tolvi]\r\nSNOWNUM=7\r\n", "tolvi", "SNOWNUM", 7},
};
    TempDir dir;
    const std::string file = dir.File("t.ini");
    for (const IntCase& c : cases) {
        // The same file is used for each case, so a reader that kept old contents would fail here.
        PutFile(file, c.content);
        EXPECT_EQ(plat::GetPrivateProfileInt(c.section, c.key, 99, file), c.expected) << c.content;
    }
}

TEST(ProfileRead, StringsAreCutToTheBufferAndTerminated) {
    TempDir dir;
    const std::string file = dir.File("t.ini");
    // Blanks around the key and at both ends of the value are dropped; the one inside "hello
    // world" stays.
    PutFile(file, "[a]\r\nk =  hello world  \r\nempty=\r\n");
    EXPECT_EQ(ReadString("a", "k", file), "hello world");
    // The size includes the terminator, so 6 leaves room for five characters, and 1 below leaves
    // room for none.
    EXPECT_EQ(ReadString("A", "K", file, "DEF", 6), "hello");
    EXPECT_EQ(ReadString("a", "k", file, "DEF", 1), "");
    EXPECT_EQ(ReadString("a", "empty", file), "");  // present but empty: not the default
    EXPECT_EQ(ReadString("a", "none", file), "DEF");
    // The default is copied as it is; percent signs are not taken as a format.
    EXPECT_EQ(ReadString("a", "none", file, "50%%"), "50%%");
    // A default is cut like a value: size 5 keeps four characters.
    EXPECT_EQ(ReadString("a", "none", file, "longdefault", 5), "long");
    // A null default counts as an empty one.
    EXPECT_EQ(ReadString("a", "none", file, nullptr), "");
    EXPECT_EQ(ReadString("a", "none", dir.File("missing.ini")), "DEF");

    char untouched = 'x';
    // With size 0 there is no room even for the terminator, so nothing may be written.
    EXPECT_EQ(plat::GetPrivateProfileString("a", "k", "DEF", &untouched, 0, file), 0u);
    EXPECT_EQ(untouched, 'x');
}

TEST(ProfileRead, NonRegularFilesReadAsEmpty) {
    TempDir dir;
    EXPECT_EQ(plat::GetPrivateProfileInt("a", "k", 42, dir.path()), 42);  // a folder
    // This device never reports an end, so a reader that went on to end of file would not return.
    EXPECT_EQ(plat::GetPrivateProfileInt("a", "k", 42, "/dev/zero"), 42);
    EXPECT_EQ(plat::GetPrivateProfileInt("a", "k", 42, "/nonexistent/dir/t.ini"), 42);
}

// One write and the whole file before and after it. A null before means that no file exists.
struct WriteCase {
    const char* before;
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

TEST(ProfileWrite, SetsOneKeyAndKeepsEveryOtherByte) {
    // An update keeps the line up to its '=' and replaces the rest: "marine = 0 ; old" becomes
    // "marine =1", and the trailing remark goes with the old value. A last line without a line
    // break stays so when its value is changed, but gets one when a line is added after it.
    const WriteCase cases[] = {
        // A new file uses CRLF.
        {nullptr, "tolvi", "MARINE", "1", "[tolvi]\r\nMARINE=1\r\n"},
        {"", "tolvi", "MARINE", "1", "[tolvi]\r\nMARINE=1\r\n"},
        // In-place update keeps the key's spelling, comments and unknown keys.
        {"; mine\n[Tolvi]\nfoo=bar\nmarine = 0 ; old\nX=1\n", "tolvi", "MARINE", "1",
         "; mine\n[Tolvi]\nfoo=bar\nmarine =1\nX=1\n"},
        {"[tolvi]\r\nMARINE=0\r\nX=1\r\n", "TOLVI", "marine", "1", "[tolvi]\r\nMARINE=1\r\nX=1\r\n"},
        // A new key goes after the section's last line, before blank lines.
        {"[tolvi]\nA=1\n\n[Snow]\nB=2\n", "tolvi", "C", "3", "[tolvi]\nA=1\nC=3\n\n[Snow]\nB=2\n"},
        {"[tolvi]\r\nA=1\r\n\r\n[Snow]\r\nB=2\r\n", "snow", "C", "3",
         "[tolvi]\r\nA=1\r\n\r\n[Snow]\r\nB=2\r\nC=3\r\n"},
        {"[tolvi]\n[Snow]\n", "tolvi", "A", "1", "[tolvi]\nA=1\n[Snow]\n"},
        // A new section goes at the end, in the file's line style.
        {"[tolvi]\nA=1\n", "Snow", "B", "2", "[tolvi]\nA=1\n[Snow]\nB=2\n"},
        {"[tolvi]\nA=1", "Snow", "B", "2", "[tolvi]\nA=1\n[Snow]\nB=2\n"},
        {"[tolvi]\nA=1", "tolvi", "B", "2", "[tolvi]\nA=1\nB=2\n"},
        {"[tolvi]\nA=1", "tolvi", "A", "2", "[tolvi]\nA=2"},
        // A key in a repeated section is updated where it stands.
        {"[s]\nA=1\n[t]\n[s]\nB=2\n", "s", "B", "3", "[s]\nA=1\n[t]\n[s]\nB=3\n"},
        // Values may be empty, and a null value removes the key, a null key the section.
        {"[s]\nA=1\n", "s", "A", "", "[s]\nA=\n"},
        {"[s]\nA=1\nB=2\n", "s", "A", nullptr, "[s]\nB=2\n"},
        {"[s]\nA=1\n[t]\nB=2\n", "s", nullptr, nullptr, "[t]\nB=2\n"},
        {"[s]\nA=1\n", "s", "Z", nullptr, "[s]\nA=1\n"},
        // A byte-order mark stays, and its first section is the one written.
        {"\xEF\xBB\xBF[s]\r\nA=1\r\n", "s", "A", "2", "\xEF\xBB\xBF[s]\r\nA=2\r\n"},
        {"\xEF\xBB\xBF[s]\r\nA=1\r\n", "S", "B", "3", "\xEF\xBB\xBF[s]\r\nA=1\r\nB=3\r\n"},
    };
    TempDir dir;
    const std::string file = dir.File("t.ini");
    for (const WriteCase& c : cases) {
        ::unlink(file.c_str());
        // The file was unlinked just before, so a null case really starts without one.
        if (c.before != nullptr) PutFile(file, c.before);
        // Removing a key that is not there also succeeds and changes nothing.
        EXPECT_TRUE(plat::WritePrivateProfileString(c.section, c.key, c.value, file))
            << (c.before ? c.before : "(no file)");
        EXPECT_EQ(GetFile(file), c.after) << (c.before ? c.before : "(no file)");
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.ini"}) << "no temporary file is left behind";
}

// A batch gives exactly the file that the same keys written one by one give.
TEST(ProfileWrite, ABatchIsTheSameAsItsKeysOneByOne) {
    // The order matters: MARINE is set to 1 and later, under other spellings, to 0, so the later
    // entry has to win within the batch too. The rest covers a new key, a section that may be
    // missing, and an empty value.
    const std::vector<plat::ProfileValue> entries = {
        {"tolvi", "MARINE", "1"}, {"tolvi", "NEW", "x"},   {"Snow", "B", "2"},
        {"TOLVI", "marine", "0"}, {"fresh", "K", "v"},      {"s", "A", ""},
    };
    // The starting files include a section that appears twice, a last line without a break, and
    // text with no section at all.
    const char* starts[] = {nullptr, "", "; mine\n[Tolvi]\nmarine = 7 ; old\n\n[s]\nA=1\n[s]\nA=2\n",
                            "[tolvi]\r\nX=1\r\n\r\n[Snow]\r\nB=9", "junk without sections"};
    TempDir dir;
    const std::string one = dir.File("one.ini"), batch = dir.File("batch.ini");
    for (const char* start : starts) {
        SCOPED_TRACE(start ? start : "(no file)");
        ::unlink(one.c_str());
        ::unlink(batch.c_str());
        if (start) {
            PutFile(one, start);
            PutFile(batch, start);
        }
        for (const plat::ProfileValue& e : entries)
            ASSERT_TRUE(plat::WritePrivateProfileString(e.section.c_str(), e.key.c_str(), e.value.c_str(), one));
        ASSERT_TRUE(plat::WritePrivateProfileStrings(entries, batch));
        // The two results are compared with each other, so this test relies on the one above for
        // what the bytes should be.
        EXPECT_EQ(GetFile(batch), GetFile(one));
    }
    std::vector<std::string> entriesLeft = dir.Entries();
    // The folder gives no fixed order, so the names are sorted before the comparison.
    std::sort(entriesLeft.begin(), entriesLeft.end());
    EXPECT_EQ(entriesLeft, (std::vector<std::string>{"batch.ini", "one.ini"}));
}

// The file's own permission decides, for root too: a file nobody may write
// is not replaced; a writable one keeps its mode and owner.
TEST(ProfileWrite, AReadOnlyFileIsRefusedAndAReplacedOneKeepsModeAndOwner) {
    TempDir dir;
    const std::string file = dir.File("t.ini");
    PutFile(file, "[s]\nA=1\n");
    // None of these modes has a write bit for anybody. Both the single and the batch call must
    // refuse, and contents and mode must stay.
    for (mode_t mode : {0444, 0400, 0555}) {
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        EXPECT_FALSE(plat::WritePrivateProfileString("s", "A", "2", file)) << std::oct << mode;
        EXPECT_FALSE(plat::WritePrivateProfileStrings({{"s", "A", "2"}}, file)) << std::oct << mode;
        EXPECT_EQ(GetFile(file), "[s]\nA=1\n");
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
    // Writable by its owner, and an unusual mode: group has nothing while others may read. A new
    // file created with default permissions would hardly have it by chance.
    ASSERT_EQ(::chmod(file.c_str(), 0604), 0);
    const bool root = ::geteuid() == 0;
    // Giving a file away needs root, so the owner is checked only there. Other users still check
    // contents and mode.
    if (root) {
        ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    // The batch call is used here; the next test checks the mode after a single write.
    ASSERT_TRUE(plat::WritePrivateProfileStrings({{"s", "A", "3"}}, file));
    EXPECT_EQ(GetFile(file), "[s]\nA=3\n");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    if (root) {
        EXPECT_EQ(st.st_uid, 65534u);
        EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{"t.ini"});
}

TEST(ProfileWrite, KeepsTheFileModeAndWritesThroughALink) {
    TempDir dir;
    const std::string file = dir.File("t.ini");
    PutFile(file, "[s]\nA=1\n");
    ::chmod(file.c_str(), 0640);
    ASSERT_TRUE(plat::WritePrivateProfileString("s", "A", "2", file));
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    const std::string link = dir.File("link.ini");
    ASSERT_EQ(::symlink(file.c_str(), link.c_str()), 0);
    ASSERT_TRUE(plat::WritePrivateProfileString("s", "A", "3", link));
    struct stat lst {};
    // lstat looks at the link itself. If the write had put a regular file in its place, the link
    // would be gone and the target would still hold A=2.
    ASSERT_EQ(::lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(GetFile(file), "[s]\nA=3\n");
}

// The text is carried as plain bytes, with no escapes: a 0x5C inside a character is not a
// backslash to be interpreted, nor may it end a value.
TEST(ProfileWrite, RoundTripsCp932Bytes) {
    TempDir dir;
    const std::string file = dir.File("t.ini");
    // "デスクトップ" and "表示" in CP932: the second bytes include '\' (0x5C) and '[' range bytes.
    const std::string japanese = "\x83\x66\x83\x58\x83\x4E\x83\x67\x83\x62\x83\x76\x95\x5C\x8E\xA6";
    // The same bytes stand in a comment and in an old value, so the write below must also carry
    // over lines it does not change.
    PutFile(file, "; " + japanese + "\r\n[s]\r\nold=" + japanese + "\r\n");
    ASSERT_TRUE(plat::WritePrivateProfileString("s", "Wallpaper", japanese.c_str(), file));
    EXPECT_EQ(ReadString("s", "Wallpaper", file), japanese);
    EXPECT_EQ(ReadString("s", "old", file), japanese);
    EXPECT_EQ(GetFile(file), "; " + japanese + "\r\n[s]\r\nold=" + japanese + "\r\nWallpaper=" + japanese + "\r\n");
}

TEST(ProfileWrite, LongValuesAndLongLinesWork) {
    TempDir dir;
    const std::string file = dir.File("t.ini");
    const std::string big(300000, 'v');
    // A line of 1 MiB without '=' comes before the key, so a reader with a fixed line buffer would
    // miss the key or split the line.
    PutFile(file, "[s]\n" + std::string(1 << 20, 'j') + "\nK=" + big + "\n");
    // Size 2048 gives 2047 characters and the terminator.
    EXPECT_EQ(ReadString("s", "K", file, "", 2048), big.substr(0, 2047));
    const std::string bigger(500000, 'w');
    ASSERT_TRUE(plat::WritePrivateProfileString("s", "K", bigger.c_str(), file));
    // One more than the length, for the terminator; with less the value would come back cut.
    EXPECT_EQ(ReadString("s", "K", file, "", bigger.size() + 1), bigger);
}

TEST(ProfileWrite, FailsWithoutTouchingAnythingWhenTheFileCannotBeWritten) {
    TempDir dir;
    // A folder that does not exist.
    EXPECT_FALSE(plat::WritePrivateProfileString("s", "A", "1", dir.File("no/such/t.ini")));
    // A "folder" that is a file.
    PutFile(dir.File("plain"), "x");
    // The path goes through a regular file, so the system cannot open anything below it.
    EXPECT_FALSE(plat::WritePrivateProfileString("s", "A", "1", dir.File("plain/t.ini")));
    EXPECT_EQ(GetFile(dir.File("plain")), "x");
    // The name of a folder, and a file system that refuses new files.
    EXPECT_FALSE(plat::WritePrivateProfileString("s", "A", "1", dir.path()));
    // Not even root can create files in /proc, so this case holds for every user.
    EXPECT_FALSE(plat::WritePrivateProfileString("s", "A", "1", "/proc/self/tolvi.ini"));
    // A null section names nothing to write to. The listing at the end shows that no t.ini was
    // made.
    EXPECT_FALSE(plat::WritePrivateProfileString(nullptr, "A", "1", dir.File("t.ini")));

    // A file too large to be rewritten safely stays as it is.
    const std::string huge = dir.File("huge.ini");
    PutFile(huge, "[s]\nA=1\n");
    // Grows the file to 17 MiB by its length alone; the added part reads as zeros and need not be
    // written out.
    ASSERT_EQ(::truncate(huge.c_str(), 17 << 20), 0);
    EXPECT_FALSE(plat::WritePrivateProfileString("s", "A", "2", huge));
    // Only the first 8 bytes are compared, which is the whole text put there before the file was
    // grown.
    EXPECT_EQ(GetFile(huge).substr(0, 8), "[s]\nA=1\n");

    // A read-only folder (only meaningful when permissions apply to us).
    if (::geteuid() != 0) {
        const std::string ro = dir.File("ro");
        ASSERT_EQ(::mkdir(ro.c_str(), 0755), 0);
        PutFile(ro + "/t.ini", "[s]\nA=1\n");
        // The file itself is writable here; it is the folder that takes no new entries. Its mode
        // is set back afterwards so that TempDir can delete it.
        ASSERT_EQ(::chmod(ro.c_str(), 0555), 0);
        EXPECT_FALSE(plat::WritePrivateProfileString("s", "A", "2", ro + "/t.ini"));
        EXPECT_EQ(GetFile(ro + "/t.ini"), "[s]\nA=1\n");
        ::chmod(ro.c_str(), 0755);
    }
    std::vector<std::string> entries = dir.Entries();
    std::sort(entries.begin(), entries.end());
    std::vector<std::string> expected{"huge.ini", "plain"};
    // The extra folder exists only when the block above ran. Anything else in the listing would be
    // left over from a refused write.
    if (::geteuid() != 0) expected.push_back("ro");
    EXPECT_EQ(entries, expected);
}

TEST(ProfileFuzz, BinaryGarbageNeverBreaksReadsOrWrites) {
    TempDir dir;
    const std::string file = dir.File("t.ini");
    // A fixed seed gives the same 200 files in every run, so the round number in a failure message
    // is enough to find the input again.
    std::mt19937 random(1234);
    // Made of characters with a meaning in the format, and of letters that can form section a and
    // key k in either case. The "0-9" is three plain characters, not a range.
    const char alphabet[] = "[]=;\r\n\t aAkK0-9\x83\x5C";
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 599, so an empty file can occur.
        std::string bytes(random() % 600, '\0');
        for (char& b : bytes) {
            const unsigned r = random();
            // About a third of the bytes are arbitrary, the rest come from the alphabet. The - 1
            // leaves out the terminator of the literal. The choice uses r % 3 and the byte the
            // bits from 8 up, so one random number serves both.
            b = r % 3 == 0 ? static_cast<char>(r >> 8) : alphabet[(r >> 8) % (sizeof alphabet - 1)];
        }
        PutFile(file, bytes);
        char out[64];
        // The results of these two reads are not checked, as the garbage may hold any value; they
        // only have to return.
        plat::GetPrivateProfileString("a", "k", "d", out, sizeof out, file);
        plat::GetPrivateProfileInt("A", "K", 0, file);
        ASSERT_TRUE(plat::WritePrivateProfileString("a", "k", "17", file)) << round;
        // Whatever stood in the file, the key now reads back.
        const int value = plat::GetPrivateProfileInt("a", "k", -1, file);
        EXPECT_EQ(value, 17) << "round " << round;
    }
}

TEST(ProfileWinIni, PathComesFromTheSetterOrTheConfigFolder) {
    // Copied into strings, because a pointer from getenv may no longer be valid after setenv or
    // unsetenv. The pointers serve later only to tell whether the variable was set.
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    const std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    const std::string savedHome = oldHome ? oldHome : "";

    // An empty path means none is set, so the environment decides: XDG_CONFIG_HOME first, then
    // .config under HOME.
    plat::SetWinIniPath("");
    ::setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(plat::WinIniPath(), "/cfg/tolvi/win.ini");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", "/home/snow", 1);
    EXPECT_EQ(plat::WinIniPath(), "/home/snow/.config/tolvi/win.ini");

    TempDir dir;
    const std::string winIni = dir.File("win.ini");
    PutFile(winIni, "[Desktop]\r\nWallpaper=C:\\snow.bmp\r\nTileWallpaper=1\r\n");
    plat::SetWinIniPath(winIni);
    EXPECT_EQ(plat::WinIniPath(), winIni);
    char out[260];
    // The count is the length of C:\snow.bmp, 11 characters; the backslash is doubled only in the
    // source.
    EXPECT_EQ(plat::GetProfileString("desktop", "wallpaper", "(none)", out, sizeof out), 11u);
    EXPECT_STREQ(out, "C:\\snow.bmp");
    EXPECT_EQ(plat::GetProfileInt("Desktop", "TileWallpaper", 0), 1);
    // The key is not in the file, so the default 7 comes back.
    EXPECT_EQ(plat::GetProfileInt("Desktop", "WallpaperStyle", 7), 7);
    // The path is cleared so that later tests do not look for a file in the folder about to be
    // deleted.
    plat::SetWinIniPath("");

    // XDG_CONFIG_HOME was unset above, so it needs setting only if it existed before; HOME was
    // overwritten and has to be set or removed.
    if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1); else ::unsetenv("HOME");
}

}  // namespace
