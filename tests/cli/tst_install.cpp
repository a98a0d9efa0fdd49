// What `cmake --install` puts in place, and that the desktop entry and the metainfo pass the
// checks that menus and software centres apply.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/test_support.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;

const fs::path Source_Dir = fs::path(TLCONFIG_FIXTURES).parent_path().parent_path();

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

TEST(Install, DesktopEntryAndMetainfoPassTheirValidators) {
    TempDir dir;
    const std::string log = dir.file("log");
    EXPECT_EQ(Shell("desktop-file-validate " + Quoted(Source_Dir / "data/tlconfig.desktop"), log),
              0)
        << Read_File(log);
    EXPECT_EQ(Read_File(log), "");
    EXPECT_EQ(Shell("appstreamcli validate --no-net " +
                        Quoted(Source_Dir / "data/io.github.tlconfig.TLConfig.metainfo.xml"),
                    log),
              0)
        << Read_File(log);
}

TEST(Install, PutsEveryFileInItsStandardPlace) {
    TempDir dir;
    const fs::path build = Build_Dir();
    ASSERT_FALSE(build.empty());
    const std::string log = dir.file("log");
    ASSERT_EQ(
        Shell("cmake --install " + Quoted(build) + " --prefix " + Quoted(dir.file("usr")), log), 0)
        << Read_File(log);
    for (const char* file : {"bin/tlconfig", "share/applications/tlconfig.desktop",
                             "share/metainfo/io.github.tlconfig.TLConfig.metainfo.xml",
                             "share/icons/hicolor/scalable/apps/tlconfig.svg"})
        EXPECT_TRUE(fs::is_regular_file(dir.file("usr/") + file)) << file;
    const fs::perms perms = fs::status(dir.file("usr/bin/tlconfig")).permissions();
    EXPECT_NE(perms & fs::perms::owner_exec, fs::perms::none);
    // The installed program runs.
    EXPECT_EQ(Shell(Quoted(dir.file("usr/bin/tlconfig")) + " --version", log), 0) << Read_File(log);
}

}  // namespace
}  // namespace tl::test
