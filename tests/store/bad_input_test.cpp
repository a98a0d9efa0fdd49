// Bad input of every kind: odd files, files the program may not touch, a full disk, awkward
// names and texts. Each gets a clear message or the usual behaviour, never a crash, and a write
// that fails leaves the file as it was.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "store/catalogue.h"
#include "store/registry.h"
#include "support/test_support.h"

namespace tl {
namespace {

namespace fs = std::filesystem;
using test::Read_File;
using test::TempDir;
using test::Write_File;

// Smallest header the reader accepts; the doubled backslash in the literal is the file's own
// escaped backslash, and cases append a blank line and key blocks.
const std::string Header =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n";
const std::string Game_Fixture = "win64-tolvane-default-system.reg";
const char* const Install_Key = "Software\\Brightmoor Entertainment Company\\Tolvane\\v1.0";
// The value the fixture stores at Install_Key; reading it back shows the rest of the file
// survived.
const char* const Install_Path = "C:\\Games\\Tolvane\\";
// Where the table's write goes: a new key at the top, so it adds one block and touches nothing.
const char* const Probe_Key = "TLConfig Bad Input";

// Turns each \n into \r\n, so "a\nb" becomes "a\r\nb"; \r bytes already there are kept.
std::string Crlf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Whether `after` is `before` with one piece of text added at one place, holding `part`.
bool Only_Added(const std::string& before, const std::string& after, const std::string& part) {
    // Rejects at once when after is not longer, when before already holds part (finding it would
    // prove nothing), or when after lacks it.
    if (after.size() <= before.size() || before.find(part) != std::string::npos ||
        after.find(part) == std::string::npos)
        return false;
    // head counts the common prefix; after is longer, so after[head] stays in range.
    std::size_t head = 0;
    while (head < before.size() && before[head] == after[head]) ++head;
    std::size_t tail = 0;
    // tail counts the common suffix within what head left of before, so the two never overlap: for
    // "ab" and "aXb", head 1 and tail 1 give 2, the size of before.
    while (tail < before.size() - head &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail])
        ++tail;
    // True only when prefix and suffix cover all of before, so after is before with one run of
    // bytes inserted at head.
    return head + tail == before.size();
}

struct File_Case {
    const char* what;
    std::function<std::string(const TempDir&)> make;  // writes the file, returns its path
    // A value the file holds, and the text it reads as.
    std::string key;
    std::string name;
    std::string expected;
    // Empty when the file reads and takes writes; else a part of the message that refuses it.
    const char* refusal = "";
};

// Every table file is system.reg, the name the refusal checks look for in messages.
std::string Write_Case_File(const TempDir& d, const std::string& bytes) {
    Write_File(d.file("system.reg"), bytes);
    return d.file("system.reg");
}

// Each case reads one value, checks whether reading reported a problem, then tries one write; a
// refused file must stay byte for byte, an accepted one must gain only the probe block and still
// read its value after a reload.
TEST(Bad_Input, EveryKindOfFileReadsAsWineWouldAndAFailedWriteChangesNothing) {
    const std::string tenThousand(10000, 'n');
    const File_Case cases[] = {
        {"an empty file", [](const TempDir& d) { return Write_Case_File(d, ""); }, "A", "b",
         "<default>"},
        {"only the header, without its newline",
         [](const TempDir& d) { return Write_Case_File(d, "WINE REGISTRY Version 2"); }, "A", "b",
         "<default>"},
        {"a file cut in the middle of its last line",
         [](const TempDir& d) {
             // The last line stops without its closing quote or newline; the complete line before
             // it still reads.
             return Write_Case_File(d, Header + "\n[A] 1\n\"b\"=\"whole\"\n\"c\"=\"cut he");
         },
         "A", "b", "whole"},
        {"a wrong first line",
         [](const TempDir& d) {
             // A first line with version 1 is refused, and the message quotes the line expected.
             return Write_Case_File(d, "WINE REGISTRY Version 1\n\n[A] 1\n\"b\"=\"c\"\n");
         },
         "A", "b", "<default>", "WINE REGISTRY Version 2"},
        {"a byte order mark before the first line",
         [](const TempDir& d) {
             // A UTF-8 byte order mark makes the first line differ as well, so it is refused the
             // same way.
             return Write_Case_File(d, "\xEF\xBB\xBF" + Header + "\n[A] 1\n\"b\"=\"c\"\n");
         },
         "A", "b", "<default>", "WINE REGISTRY Version 2"},
        {"Windows line endings",
         [](const TempDir& d) {
             // The game fixture with every line ending turned to CRLF still yields the same
             // Install Path.
             return Write_Case_File(d, Crlf(Read_File(test::Fixture(Game_Fixture))));
         },
         Install_Key, "Install Path", Install_Path},
        {"lines Wine does not know",
         [](const TempDir& d) {
             // Stray text, a line with no name, options, comments, indented garbage and malformed
             // hex and dword values are skipped, while "b" still reads.
             return Write_Case_File(d, Header +
                                           "\nstray text\n=no name\n\n[A] 1\n#time=1\n"
                                           "#unknown option\n; a comment\n\tgarbage here\n"
                                           "\"b\"=\"c\"\n\"bad\"=hex: 01\n\"x\"=dword:zz\n");
         },
         "A", "b", "c"},
        {"a name of 10,000 characters",
         [tenThousand](const TempDir& d) {
             // Key and value name both have 10,000 characters; the "\\\\" in the literal is one
             // separator in the file, matching the case's key "A\\" + tenThousand.
             return Write_Case_File(
                 d, Header + "\n[A\\\\" + tenThousand + "] 1\n\"" + tenThousand + "\"=\"long\"\n");
         },
         "A\\" + tenThousand, tenThousand, "long"},
        {"every escape",
         [](const TempDir& d) {
             // Read from the expected text: \101 is octal A, \0015 takes three octal digits then a
             // plain 5, \x takes up to four hex digits so \x00e9 and \xe9a give U+00E9 and U+0E9A,
             // an unknown escape gives its letter, and \xd83d\xde00 pair into U+1F600.
             return Write_Case_File(
                 d, Header +
                        "\n[A] 1\n\"b\"=\"\\a\\b\\e\\f\\n\\r\\t\\v|\\101\\0015|\\x00e9a\\xe9a\\xe9 "
                        "\\x\\q\\\\\\\"\\[\\]|\\xd83d\\xde00\"\n");
         },
         "A", "b",
         "\a\b\x1b\f\n\r\t\v|A\x01"
         "5|\xC3\xA9"
         "a\xE0\xBA\x9A\xC3\xA9 xq\\\"[]|\xF0\x9F\x98\x80"},
        {"bytes that are not UTF-8",
         [](const TempDir& d) {
             // Bytes that are not UTF-8 are dropped on reading, so [A\xFF] is found as A and the
             // value keeps only "café!".
             return Write_Case_File(d, Header + "\n[A\xFF] 1\n\"b\"=\"caf\xC3\xA9\xFF\xFE!\"\n");
         },
         "A", "b", "caf\xC3\xA9!"},
        {"a NUL byte inside a line",
         [](const TempDir& d) {
             // The 11-byte string holds an embedded NUL; that line does not disturb the value "b"
             // before it.
             return Write_Case_File(
                 d, Header + "\n[A] 1\n\"b\"=\"c\"\n" + std::string("\"n\"=\"x\0y\"\n", 11));
         },
         "A", "b", "c"},
        {"a folder where the file should be",
         [](const TempDir& d) {
             // A folder at the file's path reads as no values, and both the read and the write
             // report it as a folder.
             fs::create_directory(d.file("system.reg"));
             return d.file("system.reg");
         },
         "A", "b", "<default>", "folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string file = c.make(dir);
        // A folder has no bytes to compare, so before is empty and the byte check below is
        // skipped.
        const bool isFile = fs::is_regular_file(file);
        const std::string before = isFile ? Read_File(file) : "";
        Registry reg(file);
        EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, c.key, c.name, "<default>"), c.expected);
        // A refusal is already reported at read time, in Read_Status, not only on the write.
        EXPECT_EQ(reg.Read_Status().ok, *c.refusal == '\0') << reg.Read_Status().message;

        reg.WriteStringValue(HKEY_LOCAL_MACHINE, Probe_Key, "Probe", "written");
        const Status status = reg.Last_Status();
        if (*c.refusal) {
            EXPECT_FALSE(status);
            EXPECT_NE(status.message.find(c.refusal), std::string::npos) << status.message;
            // The message must name the file by its full path.
            EXPECT_NE(status.message.find(file), std::string::npos) << status.message;
            if (isFile) {
                EXPECT_TRUE(Read_File(file) == before) << "a refused file was changed";
            }
            continue;
        }
        ASSERT_TRUE(status) << status.message;
        const std::string after = Read_File(file);
        // Any change beyond the one new block, such as line endings rewritten elsewhere, makes
        // Only_Added fail.
        EXPECT_TRUE(Only_Added(before, after, "[TLConfig Bad Input]"))
            << "the write changed more than its own key:\n"
            << after.substr(0, 2000);
        // A new Registry reads from disk, so this checks what was stored rather than the first
        // object's memory.
        Registry again(file);
        EXPECT_EQ(again.ReadStringValue(HKEY_LOCAL_MACHINE, Probe_Key, "Probe", ""), "written");
        EXPECT_EQ(again.ReadStringValue(HKEY_LOCAL_MACHINE, c.key, c.name, "<default>"),
                  c.expected);
    }
}

// The new value goes into the block whose last line was cut, and that line must get its own
// newline so the value does not run into it.
TEST(Bad_Input, AValueAddedToABlockCutShortReadsBack) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    const std::string cut = Header + "\n[A] 1\n\"b\"=\"whole\"\n\"c\"=\"cut he";
    Write_File(file, cut);
    Registry reg(file);
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A", "z", "added");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    Registry again(file);
    EXPECT_EQ(again.ReadStringValue(HKEY_LOCAL_MACHINE, "A", "z", ""), "added");
    EXPECT_EQ(again.ReadStringValue(HKEY_LOCAL_MACHINE, "A", "b", ""), "whole");
    EXPECT_NE(Read_File(file).find("\n\"c\"=\"cut he\n"), std::string::npos)
        << "the cut line is kept as it was, on a line of its own";
}

TEST(Bad_Input, AHundredMegabyteFileReadsAndTakesAWrite) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    {
        // The game's file, then many more keys, as a big prefix with many programs would have.
        std::string text = Read_File(test::Fixture(Game_Fixture));
        // 101 MiB up front, so the text does not reallocate as it grows past 100 MiB (104,857,600
        // bytes).
        text.reserve(101u << 20);
        // Each filler block is under 200 bytes, so far more than the 12,346 blocks needed for
        // "Filler\\Key 12345" are written.
        for (int k = 0; text.size() < (100u << 20); ++k)
            text += "\n[Filler\\\\Key " + std::to_string(k) +
                    "] 1700000000\n#time=1da1747c66d0000\n\"Path\"=\"C:\\\\Program "
                    "Files\\\\Filler\\\\" +
                    std::to_string(k) + "\"\n\"Size\"=dword:0000002a\n\"Data\"=hex:" +
                    "00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f\n";
        Write_File(file, text);
    }
    const auto size = fs::file_size(file);
    Registry reg(file);
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, Install_Key, "Install Path", ""),
              Install_Path);
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "Filler\\Key 12345", "Path", ""),
              "C:\\Program Files\\Filler\\12345");
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, Install_Key, "Install Path", "D:\\Tolvane\\");
    ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
    // Only one value changes, by a few bytes; staying within 64 bytes of the old size shows the
    // rest was written back at its old length.
    EXPECT_NEAR(static_cast<double>(fs::file_size(file)), static_cast<double>(size), 64.0);
    Registry again(file);
    EXPECT_EQ(again.ReadStringValue(HKEY_LOCAL_MACHINE, Install_Key, "Install Path", ""),
              "D:\\Tolvane\\");
}

struct Name_Case {
    const char* what;
    std::string name;
    const char* refusal;  // a part of the message, or empty when the name is taken
};

// Quotes, brackets, a semicolon, non-ASCII text and a line break are taken; a backslash, the key
// separator in paths like Users\Ann\Keys, an empty name and over-long names are refused with a
// reason.
TEST(Bad_Input, PlayerNamesAreTakenAsTheyAreOrRefusedWithAReason) {
    TempDir dir;
    const std::string file = test::Copy_Fixture(Game_Fixture, dir.file("system.reg"));
    const Name_Case cases[] = {
        {"quotes", "The \"Best\" 'One'", ""},
        {"brackets and a semicolon", "[Clan] ;x", ""},
        {"non-ASCII", "J\xC3\xB6rg \xF0\x9F\x98\x80", ""},
        {"a line break", "two\nlines", ""},
        {"a backslash", "back\\slash", "backslash"},
        {"nothing", "", "name"},
        {"255 characters", std::string(255, 'p'), "at most"},
        {"10,000 characters", std::string(10000, 'p'), "at most"},
    };
    // Each case opens a fresh Registry and store on the same file, so players accepted earlier are
    // already in it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Registry reg(file);
        Mdl_TL store(reg);
        store.Fill_Catalogue();
        const std::string before = Read_File(file);
        const Status status =
            store.Create_Player(c.name, Default_Player, Default_Player, Default_Player);
        if (*c.refusal) {
            EXPECT_FALSE(status);
            EXPECT_NE(status.message.find(c.refusal), std::string::npos) << status.message;
            EXPECT_TRUE(Read_File(file) == before);
            continue;
        }
        ASSERT_TRUE(status) << status.message;
        // Reloading shows the new player was stored, is listed and can be made active.
        Registry again(file);
        Mdl_TL check(again);
        check.Fill_Catalogue();
        EXPECT_NE(std::find(check.Player_List.begin(), check.Player_List.end(), c.name),
                  check.Player_List.end());
        EXPECT_TRUE(check.Activate_Player(c.name)) << "the new player cannot be activated";
    }
}

// All texts go into one Registry as values named after their cases, then a second Registry reads
// them back; read-backs differ only where a NUL ends a string or a byte not UTF-8 comes back as
// U+FFFD (EF BF BD).
TEST(Bad_Input, TextsComeBackAsWritten) {
    TempDir dir;
    const std::string file = test::Copy_Fixture(Game_Fixture, dir.file("system.reg"));
    struct Text_Case {
        const char* what;
        std::string text;
        std::string readBack;
    } cases[] = {
        {"quotes", "say \"hi\" 'there'", "say \"hi\" 'there'"},
        {"backslashes", "C:\\a\\\\b\\", "C:\\a\\\\b\\"},
        {"line breaks", "one\ntwo\r\nthree\r", "one\ntwo\r\nthree\r"},
        {"escape-like text", "\\x41\\n\\0\\\"", "\\x41\\n\\0\\\""},
        {"a non-ASCII letter before a hex digit",
         "\xC3\xA9"
         "a \xC3\xA9"
         "1",
         "\xC3\xA9"
         "a \xC3\xA9"
         "1"},
        // A string ends at its first NUL for every reader, the game's included.
        {"a NUL", std::string("before\0after", 12), "before"},
        {"bytes that are not UTF-8",
         "a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"100,000 characters", std::string(100000, 't'), std::string(100000, 't')},
    };
    Registry reg(file);
    for (const auto& c : cases) {
        // The é before "a" or "1" must not merge into an escape on the way out: read back, \xe9a
        // would be U+0E9A, as in the every-escape case.
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, Install_Key, c.what, c.text);
        ASSERT_TRUE(reg.Last_Status()) << c.what << ": " << reg.Last_Status().message;
    }
    Registry again(file);
    for (const auto& c : cases)
        EXPECT_TRUE(again.ReadStringValue(HKEY_LOCAL_MACHINE, Install_Key, c.what, "") ==
                    c.readBack)
            << c.what;
    // The fixture's own value survives all these writes.
    EXPECT_EQ(again.ReadStringValue(HKEY_LOCAL_MACHINE, Install_Key, "Install Path", ""),
              Install_Path);
}

TEST(Bad_Input, ANulInANameIsKeptAndIsNoPathSeparator) {
    TempDir dir;
    const std::string file = dir.file("system.reg");
    // "A\\B" is two keys, A and B, while "A\0B" and "End\0" are single keys with a NUL inside; "v"
    // and "v\0" are different names.
    const std::string nulKey("A\0B", 3), endKey("End\0", 4), endName("v\0", 2);
    {
        Registry reg(file);
        // The three writes are committed together by the scope.
        Scope scope(reg);
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A\\B", "v", "path");
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, nulKey, endName, "nul");
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, endKey, "v", "end");
        ASSERT_TRUE(scope.Commit());
    }
    Registry reg(file);
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A\\B", "v", "-"), "path");
    // "v\0" is not "v": same key, other name, so nothing is found.
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A\\B", endName, "-"), "-");
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, nulKey, endName, "-"), "nul");
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, nulKey, "v", "-"), "-");
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, "A"), std::vector<std::string>{"B"});
    // A NUL is no separator, so the key A\0B has no subkey B.
    EXPECT_EQ(reg.ListSubkeys(HKEY_LOCAL_MACHINE, nulKey), std::vector<std::string>{});
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, endKey, "v", "-"), "end");
    // "End\0" is stored with its NUL, so no key "End" exists.
    EXPECT_FALSE(reg.Key_Exists("End"));
}

// --- Files the program may not touch, and a full disk -------------------------------------

struct Run_Result {
    // Stays -1 when the pipe cannot be made or the child does not exit normally.
    int exitCode = -1;
    std::string err;
};

// Runs the program, as the unprivileged user "nobody" when the tests run as root, so that
// permissions really apply.
Run_Result Run_Tlconfig(const std::vector<std::string>& args, bool unprivileged) {
    // Stderr is collected through a pipe; O_CLOEXEC keeps both original ends out of the executed
    // program, which keeps only its stderr copy made by dup2.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], STDERR_FILENO);
        const int devnull = ::open("/dev/null", O_WRONLY);
        ::dup2(devnull, STDOUT_FILENO);
        // Only root drops privileges, in this order: supplementary groups, then group, then user,
        // since a process no longer root cannot change its groups; exit 126 reports a failed step.
        if (unprivileged && ::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(126);
        // TLCONFIG_BIN is the program's path from the build; HOME is then pointed at a missing
        // folder before execv, and 127 reports a failed exec.
        std::vector<char*> argv{const_cast<char*>(TLCONFIG_BIN)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::setenv("HOME", "/nonexistent", 1);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    // The parent's write end was closed just above; otherwise read would never see end of file, as
    // the pipe would still have a writer.
    Run_Result result;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // -1 also when a signal ended the child.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// Each case takes permissions away from a copy of the game file, runs the program, and expects
// exit code 1, "Permission denied" and the folder in the message, and the file unchanged.
TEST(Bad_Input, AFileTheUserMayNotReadOrWriteSaysWhy) {
    if (!fs::exists(TLCONFIG_BIN)) GTEST_SKIP() << "tlconfig is not built";
    TempDir dir;
    // Others may pass through the test's folder, but not write in it.
    fs::permissions(dir.path(),
                    fs::perms::owner_all | fs::perms::others_exec | fs::perms::group_exec);
    // Group and others may pass through the folder but neither list nor write in it, so the
    // unprivileged run cannot make a file beside the registry file.
    struct Case {
        const char* what;
        fs::perms mode;
        std::vector<std::string> command;
    } cases[] = {
        {"no read permission", fs::perms::none, {"get", Install_Key, "Install Path"}},
        {"no read permission, writing", fs::perms::none, {"set", Install_Key, "Install Path", "x"}},
        {"read only, in a folder the user cannot write",
         fs::perms::owner_read | fs::perms::others_read,
         {"set", Install_Key, "Install Path", "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string file = test::Copy_Fixture(Game_Fixture, dir.file("system.reg"));
        const std::string before = Read_File(file);
        fs::permissions(file, c.mode);
        std::vector<std::string> args{"--registry", file};
        args.insert(args.end(), c.command.begin(), c.command.end());
        const Run_Result run = Run_Tlconfig(args, true);
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("Permission denied"), std::string::npos) << run.err;
        // The file's path lies under dir.path(), so a message naming the file passes too.
        EXPECT_NE(run.err.find(dir.path()), std::string::npos) << run.err;
        // Owner access back, so the file can be read for the comparison and removed.
        fs::permissions(file, fs::perms::owner_all);
        EXPECT_TRUE(Read_File(file) == before);
        fs::remove(file);
    }
}

// An immutable file cannot be replaced even by root; the write must fail with "Operation not
// permitted" and the path, keep the bytes, and leave nothing beside the file.
TEST(Bad_Input, AFileThatCannotBeReplacedSaysWhyAndStays) {
    TempDir dir;
    const std::string file = test::Copy_Fixture(Game_Fixture, dir.file("system.reg"));
    const std::string before = Read_File(file);
    // An immutable file cannot be replaced even by root.
    const int fd = ::open(file.c_str(), O_RDONLY);
    int flags = 0;
    // The comma operator adds the flag to the flags just read, then sets them; made is false if
    // the open, the read or the set fails.
    const bool made = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                      (flags |= FS_IMMUTABLE_FL, ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
    if (!made) {
        if (fd >= 0) ::close(fd);
        GTEST_SKIP() << "cannot make a file immutable here (needs root on ext4 or alike)";
    }
    Registry reg(file);
    reg.WriteStringValue(HKEY_LOCAL_MACHINE, Install_Key, "Install Path", "x");
    const Status status = reg.Last_Status();
    // The flag comes off right after the write, before any check, so the folder and file can be
    // removed later.
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_FALSE(status);
    EXPECT_NE(status.message.find("Operation not permitted"), std::string::npos) << status.message;
    EXPECT_NE(status.message.find(file), std::string::npos) << status.message;
    EXPECT_TRUE(Read_File(file) == before);
    // Exactly one entry: whatever the write created beside the file is gone again.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
}

// A 4 MiB tmpfs holds the game file but not a second copy, so the commit must fail with "No space
// left on device" and the path, and keep both the file and the store's view.
TEST(Bad_Input, AFullDiskSaysWhyAndKeepsTheFile) {
    TempDir dir;
    const std::string disk = dir.file("disk");
    fs::create_directory(disk);
    // Room for the file, not for a second copy of it.
    if (::mount("tlconfig-test", disk.c_str(), "tmpfs", 0, "size=4m") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here (needs root): " << std::strerror(errno);
    // Declared after dir, so it is destroyed first and detaches the mount before the TempDir
    // removes the folder, also when an ASSERT returns early.
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{disk};
    const std::string file = test::Copy_Fixture(Game_Fixture, disk + "/system.reg");
    const std::string before = Read_File(file);
    Registry reg(file);
    {
        Scope scope(reg);
        reg.WriteStringValue(HKEY_LOCAL_MACHINE, Install_Key, "Install Path", "x");
        const Status status = scope.Commit();
        EXPECT_FALSE(status);
        EXPECT_NE(status.message.find("No space left on device"), std::string::npos)
            << status.message;
        EXPECT_NE(status.message.find(file), std::string::npos) << status.message;
    }
    EXPECT_TRUE(Read_File(file) == before);
    EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1)
        << "a temporary file was left behind";
    // After the failed commit the store reads the value on disk, not the one it tried to write.
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, Install_Key, "Install Path", ""),
              Install_Path)
        << "the failed write is still seen";
}

// get on a file in missing folders fails, names the file and creates nothing; set creates the
// folders and the file; a plain file in the path makes set fail and is left as it was.
TEST(Bad_Input, ARegistryFileInAFolderThatDoesNotExist) {
    if (!fs::exists(TLCONFIG_BIN)) GTEST_SKIP() << "tlconfig is not built";
    TempDir dir;
    const std::string file = dir.file("no/such/folder/system.reg");
    Run_Result get = Run_Tlconfig({"--registry", file, "get", "A", "b"}, false);
    // Nothing is there to read, and the message says which file is missing.
    EXPECT_EQ(get.exitCode, 1) << get.err;
    EXPECT_NE(get.err.find(file + ": there is no such file"), std::string::npos) << get.err;
    EXPECT_FALSE(fs::exists(dir.file("no"))) << "reading created something";
    Run_Result set = Run_Tlconfig({"--registry", file, "set", "A", "b", "c"}, false);
    EXPECT_EQ(set.exitCode, 0) << set.err;
    Registry reg(file);
    EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A", "b", ""), "c");

    // A folder that cannot be made: a plain file is in the way.
    Write_File(dir.file("plain"), "x");
    const std::string blocked = dir.file("plain/folder/system.reg");
    set = Run_Tlconfig({"--registry", blocked, "set", "A", "b", "c"}, false);
    EXPECT_EQ(set.exitCode, 1);
    // The message names the plain file that blocks the path.
    EXPECT_NE(set.err.find(dir.file("plain")), std::string::npos) << set.err;
    EXPECT_EQ(Read_File(dir.file("plain")), "x");
}

}  // namespace
}  // namespace tl
