// Backups as scripts make them, each command its own run, on copies of a real Wine registry
// file: the file as it was before the first change stays, a state the newest copy keeps is
// not copied again, and the time zone changes neither order nor rotation.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <map>
#include <string>
#include <vector>

#include "store/backups.h"
#include "store/catalogue.h"
#include "support/test_support.h"

namespace tl::test {
namespace {

const std::string Keys = std::string(Game_Key) + "\\Users\\Default User\\Keys";

class Backups_Cli : public ::testing::Test, protected Program_Home {
  protected:
    Result Tl(std::vector<std::string> args, const std::string& zone = "UTC") const {
        args.insert(args.begin(), {"--registry", file});
        std::map<std::string, std::string> env = Env();
        env["TZ"] = zone;
        return Run_Program(TLCONFIG_BIN, args, env);
    }

    std::vector<std::string> Listed() const {
        Scoped_Env data("XDG_DATA_HOME", dir.file("data"));
        return List_Backups(file);
    }
};

TEST_F(Backups_Cli, TwentySetsKeepTheFileAsItWasAndTheNewestTen) {
    const std::string original = Read_File(file);
    const char* zones[] = {"UTC", "Pacific/Kiritimati", "Etc/GMT+12", "America/New_York"};
    std::string before;
    for (int n = 0; n < 20; ++n) {
        before = Read_File(file);
        const Result result = Tl({"set", Keys, "Attack", "v" + std::to_string(n)}, zones[n % 4]);
        ASSERT_EQ(result.exit, 0) << result.err;
        // The newest backup is the file as this call found it, whatever the time zone.
        ASSERT_EQ(Read_File(Listed().back()), before) << zones[n % 4];
    }
    const std::vector<std::string> backups = Listed();
    ASSERT_EQ(backups.size(), Backups_Kept + 1);
    EXPECT_EQ(Read_File(backups.front()), original);
    EXPECT_TRUE(Is_First_Backup(backups.front()));

    // Setting what is already there writes nothing, so it keeps nothing either.
    ASSERT_EQ(Tl({"set", Keys, "Attack", "v19"}).exit, 0);
    EXPECT_EQ(Listed(), backups);

    const Result text = Tl({"backups"}, "Asia/Kolkata");
    ASSERT_EQ(text.exit, 0) << text.err;
    const std::vector<std::string> lines = Lines(text.out);
    ASSERT_EQ(lines.size(), backups.size());
    for (std::size_t k = 0; k < lines.size(); ++k) EXPECT_EQ(lines[k], backups[k]);
    EXPECT_NE(text.err.find("first copy, the file as it was before TLConfig first changed it: " +
                            backups[0] + "\n"),
              std::string::npos)
        << text.err;

    const Result json = Tl({"--json", "backups"});
    ASSERT_EQ(json.exit, 0) << json.err;
    const QJsonObject document =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).object();
    EXPECT_EQ(document["first"].toString().toStdString(), backups[0]);
    EXPECT_EQ(document["backups"].toArray().size(), static_cast<qsizetype>(backups.size()));
}

TEST_F(Backups_Cli, AFileBackAsTheNewestCopyKeepsItIsNotCopiedAgain) {
    const std::string original = Read_File(file);
    ASSERT_EQ(Tl({"set", Keys, "Attack", "a"}).exit, 0);
    ASSERT_EQ(Listed().size(), 1u);
    // Another program put the file back as it was; the next change finds it as the newest copy.
    Write_File(file, original);
    ASSERT_EQ(Tl({"set", Keys, "Attack", "b"}).exit, 0);
    ASSERT_EQ(Listed().size(), 1u);
    // A state only an older copy keeps is kept again, as the newest.
    ASSERT_EQ(Tl({"set", Keys, "Attack", "c"}).exit, 0);
    const std::vector<std::string> backups = Listed();
    ASSERT_EQ(backups.size(), 2u);
    EXPECT_NE(Read_File(backups[1]), original);
}

}  // namespace
}  // namespace tl::test
