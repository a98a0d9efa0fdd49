// What `cmake --install` puts in place, that the desktop entry and the metainfo pass the checks
// that menus and software centres apply, and that the shell completions offer what the program
// itself lists.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

const fs::path Source_Dir = fs::path(TLCONFIG_FIXTURES).parent_path().parent_path();
const std::vector<int> Icon_Sizes = {16, 22, 24, 32, 48, 64, 128, 256};

// The build folder that made the program: the nearest folder above it with a CMakeCache.txt.
fs::path Build_Dir() {
    for (fs::path dir = fs::path(TLCONFIG_BIN).parent_path();
         !dir.empty() && dir != dir.root_path(); dir = dir.parent_path())
        if (fs::exists(dir / "CMakeCache.txt")) return dir;
    return {};
}

std::string Quoted(const fs::path& path) {
    return "'" + path.string() + "'";
}

// Runs a shell command; returns its exit status and leaves its output in `log`.
int Shell(const std::string& command, const std::string& log) {
    const int status = std::system((command + " >" + log + " 2>&1").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool Have(const std::string& program) {
    return Run_Program("/bin/sh", {"-c", "command -v " + program}, {{"PATH", "/usr/bin:/bin"}})
               .exit == 0;
}

// Installs the build as a package build does: prefix /usr, staged below `destDir`.
void Install_Into(const std::string& destDir) {
    const fs::path build = Build_Dir();
    ASSERT_FALSE(build.empty());
    const std::string log = destDir + ".log";
    ASSERT_EQ(
        Shell("DESTDIR=" + Quoted(destDir) + " cmake --install " + Quoted(build) + " --prefix /usr",
              log),
        0)
        << Read_File(log);
}

// Width and height from a PNG's header chunk.
std::pair<int, int> Png_Size(const std::string& path) {
    const std::string bytes = Read_File(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0) return {0, 0};
    auto at = [&](std::size_t i) {
        return (static_cast<unsigned char>(bytes[i]) << 24) |
               (static_cast<unsigned char>(bytes[i + 1]) << 16) |
               (static_cast<unsigned char>(bytes[i + 2]) << 8) |
               static_cast<unsigned char>(bytes[i + 3]);
    };
    return {static_cast<int>(at(16)), static_cast<int>(at(20))};
}

// The commands that `tlconfig --help` lists: the first word of each line indented by two spaces
// under "Commands:".
std::vector<std::string> Help_Commands() {
    const Result help = Run_Program(TLCONFIG_BIN, {"--help"}, {{"LANG", "C.UTF-8"}});
    std::vector<std::string> commands;
    bool inCommands = false;
    for (const std::string& line : Lines(help.out)) {
        if (line == "Commands:") {
            inCommands = true;
        } else if (inCommands && line.empty()) {
            break;
        } else if (inCommands && line.size() > 2 && line.compare(0, 2, "  ") == 0 &&
                   line[2] != ' ') {
            commands.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return commands;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return lines;
}

TEST(Install, DesktopEntryAndMetainfoPassTheirValidators) {
    TempDir dir;
    const std::string log = dir.file("log");
    EXPECT_EQ(Shell("desktop-file-validate " + Quoted(Source_Dir / "data/tlconfig.desktop"), log),
              0)
        << Read_File(log);
    EXPECT_EQ(Read_File(log), "");
    EXPECT_EQ(Shell("appstreamcli validate --pedantic --no-net " +
                        Quoted(Source_Dir / "data/io.github.tlconfig.TLConfig.metainfo.xml"),
                    log),
              0)
        << Read_File(log);
}

TEST(Install, PutsEveryFileInItsStandardPlace) {
    TempDir dir;
    const std::string root = dir.file("root");
    Install_Into(root);
    std::vector<std::string> expected = {
        "usr/bin/tlconfig",
        "usr/share/applications/tlconfig.desktop",
        "usr/share/metainfo/io.github.tlconfig.TLConfig.metainfo.xml",
        "usr/share/icons/hicolor/scalable/apps/tlconfig.svg",
        "usr/share/bash-completion/completions/tlconfig",
        "usr/share/zsh/vendor-completions/_tlconfig",
        "usr/share/fish/vendor_completions.d/tlconfig.fish",
    };
    for (int size : Icon_Sizes) {
        const std::string icon = "usr/share/icons/hicolor/" + std::to_string(size) + "x" +
                                 std::to_string(size) + "/apps/tlconfig.png";
        expected.push_back(icon);
        // Icon themes trust the folder's size.
        EXPECT_EQ(Png_Size(root + "/" + icon), std::make_pair(size, size)) << icon;
    }
    for (const std::string& file : expected)
        EXPECT_TRUE(fs::is_regular_file(root + "/" + file)) << file;

    // Everything lands below the prefix.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root))
        EXPECT_EQ(fs::relative(entry.path(), root).string().rfind("usr", 0), 0u) << entry.path();

    const fs::perms perms = fs::status(root + "/usr/bin/tlconfig").permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    // The installed program runs.
    const Result version = Run_Program(root + "/usr/bin/tlconfig", {"--version"}, {});
    EXPECT_EQ(version.exit, 0) << version.err;
}

TEST(Install, ManualPageFromTheProgramsHelp) {
    if (!TLCONFIG_MAN_PAGE)
        GTEST_SKIP() << "help2man was not found when the build was configured, so the build "
                        "makes no manual page (install help2man and configure again)";
    TempDir dir;
    const std::string root = dir.file("root");
    Install_Into(root);
    const std::string page = Read_File(root + "/usr/share/man/man1/tlconfig.1");
    const Result version = Run_Program(TLCONFIG_BIN, {"--version"}, {});
    // "tlconfig 1.1" in the footer of the title line.
    EXPECT_NE(page.find(".TH TLCONFIG \"1\""), std::string::npos) << page.substr(0, 400);
    EXPECT_NE(page.find("\"" + Lines(version.out).at(0) + "\""), std::string::npos);
    // The sections of our own, beside those made from --help.
    for (const char* section :
         {".SH OPTIONS", ".SH \"EXIT STATUS\"", ".SH ENVIRONMENT", ".SH FILES", ".SH EXAMPLES"})
        EXPECT_NE(page.find(section), std::string::npos) << section;
    for (std::string command : Help_Commands()) {
        // roff writes a hyphen as "\-".
        for (std::size_t at = 0; (at = command.find('-', at)) != std::string::npos; at += 2)
            command.replace(at, 1, "\\-");
        EXPECT_NE(page.find(command), std::string::npos) << command;
    }
}

// A new version number goes into the metainfo's releases and the Debian changelog too.
TEST(Install, MetainfoAndDebianChangelogNameTheProgramsVersion) {
    const Result version = Run_Program(TLCONFIG_BIN, {"--version"}, {});
    ASSERT_EQ(version.out.rfind("tlconfig ", 0), 0u) << version.out;
    const std::string number = Lines(version.out).at(0).substr(9);
    const std::string metainfo =
        Read_File((Source_Dir / "data/io.github.tlconfig.TLConfig.metainfo.xml").string());
    EXPECT_EQ(metainfo.find("<release "), metainfo.find("<release version=\"" + number + "\""))
        << "the newest release in the metainfo is not " << number;
    const std::string changelog = Read_File((Source_Dir / "debian/changelog").string());
    EXPECT_EQ(changelog.rfind("tlconfig (" + number + ")", 0), 0u)
        << "the newest entry of debian/changelog is not " << number;
}

// The shells' completions, run on a registry file that holds a player whose name has a space.
class Completion : public ::testing::Test, protected Program_Home {
  protected:
    void SetUp() override {
        const std::string bin = TLCONFIG_BIN;
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"create", "Alice Smith", "Default User", "Default User", "Default User"},
                 {"create", "Bob", "Default User", "Default User", "Default User"}}) {
            std::vector<std::string> full = {"--registry", file};
            full.insert(full.end(), args.begin(), args.end());
            const Result made = Run_Program(bin, full, Env());
            ASSERT_EQ(made.exit, 0) << made.err;
        }
        Write_File(dir.file("export.reg"), "");
    }

    // What bash's completion offers for the word at the end of `words` (the words as typed,
    // split where bash splits them).
    std::vector<std::string> Bash(std::vector<std::string> words) const {
        std::vector<std::string> args = {
            "-c",
            "source \"$1\"; shift; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); _tlconfig; "
            "printf '%s\\n' \"${COMPREPLY[@]}\"",
            "bash", (Source_Dir / "data/completions/tlconfig.bash").string(), TLCONFIG_BIN};
        args.insert(args.end(), words.begin(), words.end());
        const Result result = Run_Program("/bin/bash", args, Env());
        EXPECT_EQ(result.err, "");
        std::vector<std::string> offered = Lines(result.out);
        std::erase(offered, "");
        return Sorted(offered);
    }

    // What fish's completion offers at the end of `line`, which follows the program's path.
    std::vector<std::string> Fish(const std::string& line) const {
        const Result result =
            Run_Program("/usr/bin/fish",
                        {"--no-config", "-c", "source $argv[1]; complete -C$argv[2]",
                         (Source_Dir / "data/completions/tlconfig.fish").string(),
                         std::string(TLCONFIG_BIN) + " " + line},
                        Env());
        EXPECT_EQ(result.err, "");
        std::vector<std::string> offered;
        for (const std::string& candidate : Lines(result.out))
            offered.push_back(candidate.substr(0, candidate.find('\t')));
        return Sorted(offered);
    }

    std::vector<std::string> Backups() const {
        return Sorted(Lines(Run_Program(TLCONFIG_BIN, {"--registry", file, "backups"}, Env()).out));
    }
};

TEST_F(Completion, BashOffersCommandsPlayersBackupsFilesAndFlags) {
    ASSERT_FALSE(Backups().empty()) << "creating the players kept no backup";
    const std::vector<std::string> players = {"Alice Smith", "Bob", "Default User"};
    struct Case {
        std::vector<std::string> words;
        std::vector<std::string> offered;
    };
    const Case cases[] = {
        {{"--re"}, {"--registry"}},
        {{"--registry", file, "activate", ""}, players},
        {{"--registry", file, "create", "New", "A"}, {"Alice Smith"}},
        {{"--registry", file, "delete", "Alice\\ S"}, {"Alice Smith"}},
        {{"--registry", file, "delete", "'Alice S"}, {"Alice Smith"}},
        // bash makes "=" a word of its own.
        {{"--registry", "=", file, "activate", "B"}, {"Bob"}},
        {{"--prefix", prefix, "activate", ""}, players},
        {{"--registry", file, "export-player", "Bob", dir.file("exp")}, {dir.file("export.reg")}},
        {{"--registry", file, "export-player", "Bob", "out.reg", ""},
         {"--regedit4", "--wow6432node"}},
        {{"--registry", file, "import-player", "in.reg", "--"}, {"--force"}},
        {{"--registry", file, "restore", ""}, Backups()},
        // After "--", the program to start and its arguments.
        {{"--registry", file, "activate", "Bob", "--", "wine", dir.file("exp")},
         {dir.file("export.reg")}},
        {{"use", dir.file("ho")}, {dir.file("home")}},
        {{"use", "au"}, {"auto"}},
        {{"--registry", file, "get", ""}, {}},
        {{"--registry", file, "players", ""}, {}},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const std::string& word : c.words) line += " [" + word + "]";
        EXPECT_EQ(Bash(c.words), c.offered) << line;
    }
}

// A command that --help lists and a shell does not offer is one added to the program but not
// to the lists at the top of data/completions/*.
TEST_F(Completion, EveryShellKnowsEveryCommand) {
    const std::vector<std::string> commands = Sorted(Help_Commands());
    ASSERT_GE(commands.size(), 10u);
    EXPECT_EQ(Bash({""}), commands) << "data/completions/tlconfig.bash";
    const std::string zsh = Read_File((Source_Dir / "data/completions/_tlconfig").string());
    for (const std::string& command : commands) {
        const bool listed = zsh.find("    '" + command + ":") != std::string::npos ||
                            zsh.find("    '" + command + " ") != std::string::npos;
        EXPECT_TRUE(listed) << command << " is missing from data/completions/_tlconfig";
    }
    if (Have("fish")) {
        EXPECT_EQ(Fish(""), commands) << "data/completions/tlconfig.fish";
    }
}

TEST_F(Completion, FishOffersPlayersBackupsAndFlags) {
    if (!Have("fish")) GTEST_SKIP() << "fish is not installed";
    const std::vector<std::string> players = {"Alice Smith", "Bob", "Default User"};
    EXPECT_EQ(Fish("--registry " + file + " activate "), players);
    EXPECT_EQ(Fish("--registry=" + file + " delete Al"), std::vector<std::string>{"Alice Smith"});
    EXPECT_EQ(Fish("--prefix " + prefix + " create New Alice Bo"), std::vector<std::string>{"Bob"});
    EXPECT_EQ(Fish("--registry " + file + " restore "), Backups());
    EXPECT_EQ(Fish("--registry " + file + " export-player Bob out.reg "),
              (std::vector<std::string>{"--regedit4", "--wow6432node"}));
}

}  // namespace
}  // namespace tl::test
