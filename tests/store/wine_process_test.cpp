// A wineserver found by its process rather than its lock: a Wine started with another TMPDIR,
// or in a sandbox with a /tmp of its own, keeps its lock where TLConfig does not look, but it
// works in its server folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "store/catalogue.h"
#include "store/registry.h"
#include "store/saving.h"
#include "store/wine_server.h"
#include "support/stand_in_wineserver.h"
#include "support/test_support.h"

namespace tl::test {
namespace {

namespace fs = std::filesystem;
using Found = Wineserver_Check::Found;

const char* const Key = "Software\\Brightmoor Entertainment Company\\Tolvane\\v1.0";

// A prefix in a temporary folder; this process's TMPDIR points at a folder that does not exist,
// and the prefix names a Debian server folder under it, so that no lock is found anywhere.
class Wine_Process_Test : public ::testing::Test {
  protected:
    Wine_Process_Test() : tmpdir_("TMPDIR", temp_.file("nowhere")) {
        fs::create_directories(prefix);
        Write_File(prefix + "/wineserver", "wine-Zz99Yy");
        ::chmod((prefix + "/wineserver").c_str(), 0400);
    }

    // Where a Wine started with TMPDIR=<temp>/elsewhere keeps its server.
    std::string Elsewhere() const { return Server_Folder_Below(temp_.file("elsewhere"), prefix); }

    TempDir temp_;
    Scoped_Env tmpdir_;
    const std::string prefix = temp_.file("pfx");
};

TEST_F(Wine_Process_Test, ServerIsFoundWhereverItWorks) {
    struct Case {
        const char* what;
        std::function<std::string()> folder;
        std::function<void(const std::string& folder)> after;  // once the server works there
        bool found;
    };
    const Case cases[] = {
        {"a server folder under another TMPDIR", [this] { return Elsewhere(); }, {}, true},
        {"a sandbox's own /run/user",
         [this] { return Server_Folder_Below(temp_.file("sandbox/run/user/1000/wine"), prefix); },
         {},
         true},
        {"a server folder anyone may write to (Wine would refuse it, but it runs)",
         [this] { return Elsewhere(); },
         [](const std::string& folder) { ::chmod(folder.c_str(), 0777); }, true},
        {"a server folder removed under the running server", [this] { return Elsewhere(); },
         [](const std::string& folder) { fs::remove(folder); }, true},
        {"the prefix itself, where a server loads and saves", [this] { return prefix; }, {}, true},
        {"the server folder of another prefix",
         [this] {
             fs::create_directories(temp_.file("other"));
             return Server_Folder_Below(temp_.file("elsewhere"), temp_.file("other"));
         },
         {},
         false},
        {"a folder that only starts with the right name",
         [this] { return Elsewhere() + "0"; },
         {},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = c.folder();
        Stand_In_Wineserver server(folder);
        ASSERT_TRUE(server.started());
        if (c.after) c.after(folder);

        const Wineserver_Check check = Check_Wineserver(prefix);
        EXPECT_EQ(check.found, c.found ? Found::Running : Found::None);
        if (c.found) {
            EXPECT_EQ(check.pid, server.pid());
        }
        EXPECT_EQ(Running_Wineserver(prefix).has_value(), c.found);

        auto guard = Make_Wine_Guard(prefix);
        const Status status = guard->Begin();
        EXPECT_EQ(status.ok, !c.found) << status.message;
        if (status) guard->End();
        server.Stop();
        EXPECT_FALSE(Check_Wineserver(prefix));
        fs::remove_all(temp_.file("elsewhere"));
    }
}

// The refusal says what runs and what to quit, and is told apart from other failures, so that
// a caller can offer to wait.
TEST_F(Wine_Process_Test, RefusalSaysWhatToQuitAndCanBeWaitedFor) {
    Stand_In_Wineserver server(Elsewhere());
    ASSERT_TRUE(server.started());
    const Status status = Make_Wine_Guard(prefix)->Begin();
    ASSERT_FALSE(status);
    EXPECT_EQ(status.cause, Status::Cause::Wine_Running);
    EXPECT_EQ(status.message,
              "Tolvane or another Windows program is running in the Wine install " + prefix +
                  " (wineserver pid " + std::to_string(server.pid()) +
                  "), and Wine would write its own copy of the settings over this change when it "
                  "quits, so nothing was written. Quit the game and every other Windows program "
                  "of that install, then try again.");
}

// A server that has ended but is still in the process table (its parent has not collected it)
// serves nothing: Wine wrote its files before it ended.
TEST_F(Wine_Process_Test, EndedServerIsNotRunning) {
    Stand_In_Wineserver server(Elsewhere());
    ASSERT_TRUE(server.started());
    ASSERT_TRUE(Check_Wineserver(prefix));
    server.End_Uncollected();
    ASSERT_TRUE(fs::exists("/proc/" + std::to_string(server.pid())));
    EXPECT_FALSE(Check_Wineserver(prefix));
    EXPECT_TRUE(Make_Wine_Guard(prefix)->Begin());
}

// A prefix that is gone, or a TMPDIR that leads nowhere: nothing runs, and nothing breaks.
TEST_F(Wine_Process_Test, NothingToFindIsAClearNo) {
    for (const std::string& where : {prefix, temp_.file("missing"), std::string()}) {
        SCOPED_TRACE(where);
        EXPECT_FALSE(Check_Wineserver(where));
        auto guard = Make_Wine_Guard(where);
        EXPECT_TRUE(guard->Begin());
        guard->End();
    }
}

// Another user's server whose working folder this user cannot read: it may serve the prefix
// only when that user owns it, since Wine runs a prefix only for its owner.
TEST_F(Wine_Process_Test, UnreadableServerOfTheOwnerMayServeThePrefix) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root, to run processes as two users";
    // The scanning user must be able to reach the prefix.
    ::chmod(temp_.path().c_str(), 0755);
    constexpr int Nobody = 65534;
    // What a user who cannot read the server's folder learns, from a process of that user.
    auto seen_as_nobody = [&] {
        int answer[2];
        if (::pipe(answer) != 0) return Wineserver_Check{};
        const pid_t child = ::fork();
        if (child == 0) {
            ::close(answer[0]);
            Wineserver_Check check;
            if (::setuid(Nobody) == 0) check = Check_Wineserver(prefix);
            const bool written = ::write(answer[1], &check.found, sizeof check.found) ==
                                 static_cast<ssize_t>(sizeof check.found);
            ::_exit(written ? 0 : 1);
        }
        ::close(answer[1]);
        Wineserver_Check check;
        if (::read(answer[0], &check.found, sizeof check.found) !=
            static_cast<ssize_t>(sizeof check.found))
            check.found = Found::None;
        ::close(answer[0]);
        ::waitpid(child, nullptr, 0);
        return check;
    };
    {
        Stand_In_Wineserver server(temp_.file("root-tmp/wine-Aa11Bb/server-1-2"));
        ASSERT_TRUE(server.started());
        // The prefix is root's, as is the server: it may be the prefix's.
        EXPECT_EQ(seen_as_nobody().found, Found::Maybe);
        // Root itself reads the folder, and knows it serves another prefix.
        EXPECT_FALSE(Check_Wineserver(prefix));
    }
    {
        Stand_In_Wineserver server(Elsewhere(), 1234);
        ASSERT_TRUE(server.started());
        // Another user's server never serves root's prefix.
        EXPECT_EQ(seen_as_nobody().found, Found::None);
        EXPECT_EQ(Check_Wineserver(prefix).found, Found::Running);
    }
    const Wineserver_Check maybe{Found::Maybe, 77, 1000};
    EXPECT_EQ(Wineserver_Message(prefix, maybe),
              "A Wine server of another user (uid 1000, pid 77) is running, and TLConfig cannot "
              "tell whether it serves the Wine install " +
                  prefix +
                  ", and Wine would write its own copy of the settings over this change when it "
                  "quits, so nothing was written. Try again once that user's Windows programs "
                  "have quit.");
}

// A write through the store while the server runs: refused as one that can be waited for, the
// file untouched; once the server has gone, the same write lands.
TEST_F(Wine_Process_Test, StoreRefusesUntilTheServerEnds) {
    const std::string file =
        Copy_Fixture("win64-tolvane-default-system.reg", prefix + "/system.reg");
    const std::string before = Read_File(file);
    Registry registry(file);
    registry.Set_Commit_Guard(Make_Wine_Guard(prefix));
    Stand_In_Wineserver server(Elsewhere());
    ASSERT_TRUE(server.started());

    registry.WriteStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "D:\\Tolvane\\");
    EXPECT_FALSE(registry.Last_Status());
    EXPECT_EQ(registry.Last_Status().cause, Status::Cause::Wine_Running);
    EXPECT_EQ(Read_File(file), before);

    // Waiting: a limit that runs out says so; without one it lasts until the server ends.
    EXPECT_FALSE(Wait_For_No_Wineserver(prefix, std::chrono::milliseconds(300)));
    std::thread ender([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        server.Stop();
    });
    EXPECT_TRUE(Wait_For_No_Wineserver(prefix, std::nullopt));
    ender.join();

    registry.WriteStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "D:\\Tolvane\\");
    EXPECT_TRUE(registry.Last_Status()) << registry.Last_Status().message;
    EXPECT_EQ(registry.ReadStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", ""),
              "D:\\Tolvane\\");
}

// The store's one save call hands a refusal because Wine runs to the window's question: once
// Wine has quit the action runs again from the start, on the file Wine left; given up, the
// failure says so and nothing was written.
TEST_F(Wine_Process_Test, SaveActionWaitsWhenAskedTo) {
    const std::string file =
        Copy_Fixture("win64-tolvane-default-system.reg", prefix + "/system.reg");
    const std::string before = Read_File(file);
    Registry registry(file);
    registry.Set_Commit_Guard(Make_Wine_Guard(prefix));
    Mdl_TL store(registry);
    int runs = 0;
    const auto action = [&] {
        ++runs;
        registry.WriteStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "D:\\Waited\\");
        return Status::Success();
    };
    struct Case {
        const char* what;
        bool asked;  // whether the window's question is set
        bool waits;  // its answer
        bool saved;
        Status::Cause cause;
        int runs;
    };
    const Case cases[] = {
        {"no question set (the command line)", false, false, false, Status::Cause::Wine_Running, 1},
        {"the player gives up", true, false, false, Status::Cause::Cancelled, 1},
        {"Wine quits while the player waits", true, true, true, Status::Cause::Other, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Write_File(file, before);
        Stand_In_Wineserver server(Elsewhere());
        ASSERT_TRUE(server.started());
        int asked = 0;
        Save_Questions questions;
        if (c.asked)
            questions.waitForWine = [&](const Status& refusal) {
                ++asked;
                EXPECT_EQ(refusal.cause, Status::Cause::Wine_Running);
                if (c.waits) server.Stop();
                return c.waits;
            };
        const Save_Questions previous = Set_Save_Questions(questions);
        runs = 0;
        const Status status = Save_Action(store, {}, action);
        Set_Save_Questions(previous);

        EXPECT_EQ(status.ok, c.saved) << status.message;
        if (!c.saved) {
            EXPECT_EQ(status.cause, c.cause);
            EXPECT_NE(status.message.find("running in the Wine install"), std::string::npos);
            EXPECT_EQ(Read_File(file), before);
        }
        EXPECT_EQ(asked, c.asked ? 1 : 0);
        EXPECT_EQ(runs, c.runs);
        EXPECT_EQ(Registry(file).ReadStringValue(HKEY_LOCAL_MACHINE, Key, "Install Path", "") ==
                      "D:\\Waited\\",
                  c.saved);
    }
}

}  // namespace
}  // namespace tl::test
