// A file is read lazily: loading only finds its key lines, and a key's block is parsed when it
// is first read or changed. These are the cases where that could go wrong, each on a real file
// in a temporary folder: what the store reads, and what it writes, must be what reading the
// whole file at once would give.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "store/hive.h"
#include "store/registry.h"
#include "support/test_support.h"

namespace tl {
namespace {

using test::Read_File;
using test::TempDir;
using test::Write_File;

const std::string Header =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win32\n";

// A block as Wine writes it, stamped with a fixed time in 2020.
std::string Block(const std::string& key, const std::string& values) {
    return "\n[" + key + "] 1600000000\n#time=1d689c921a68000\n" + values;
}
// The same block as this program writes it now: its times are those of the change.
std::string Now_Block(const std::string& key, const std::string& values) {
    return "\n[" + key + "] NOW\n#time=NOW\n" + values;
}

// A whole number, or 0 when the text is not one.
unsigned long long Number(const std::string& text, int base) {
    char* end = nullptr;
    const unsigned long long n = std::strtoull(text.c_str(), &end, base);
    return !text.empty() && *end == '\0' ? n : 0;
}

// Times written during the test (after 2023) read as NOW, so that expected texts can name them.
std::string Masked(const std::string& text) {
    std::string out;
    for (const std::string& line : test::Lines(text)) {
        const std::size_t close = line.rfind("] ");
        if (line.starts_with("[") && close != std::string::npos &&
            Number(line.substr(close + 2), 10) >= 1700000000ULL)
            out += line.substr(0, close + 2) + "NOW\n";
        else if (line.starts_with("#time=") && Number(line.substr(6), 16) >= 0x1da1747c66d0000ULL)
            out += "#time=NOW\n";
        else
            out += line + "\n";
    }
    return out;
}

struct Read_Check {
    std::string key, name, text;  // "-" reads as missing
};

struct Lazy_Case {
    const char* what;
    std::string file;
    // What happens to the file: through `reg`, or behind its back.
    std::function<void(Registry& reg, const std::string& path)> act;
    std::vector<Read_Check> reads;
    std::string after;  // the file afterwards, times masked
};

const std::string Siblings = Header + Block("A\\\\B", "\"v\"=\"1\"\n") +
                             Block("A\\\\C", "\"v\"=\"2\"\n") + Block("A\\\\D", "\"v\"=\"3\"\n");
const std::string Split_Key = Header + Block("A", "\"v\"=\"1\"\n") + Block("A", "\"w\"=\"2\"\n") +
                              Block("A\\\\B", "\"x\"=\"3\"\n");
const std::string Unsorted = Header + Block("B", "\"v\"=\"1\"\n") + Block("A", "\"v\"=\"2\"\n") +
                             Block("B\\\\C", "\"v\"=\"3\"\n") + Block("a", "\"w\"=\"4\"\n");

TEST(Lazy_Hive, ReadsAndWritesAsAWholeReadingWould) {
    const Lazy_Case cases[] = {
        {"a key touched after a sibling was rewritten",
         Siblings,
         [](Registry& reg, const std::string&) {
             Scope scope(reg);
             reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A\\B", "v", "10");
             reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A\\C", "w", "20");
             reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A\\B", "u", "30");
             EXPECT_TRUE(scope.Commit());
         },
         {{"A\\B", "v", "10"},
          {"A\\B", "u", "30"},
          {"A\\C", "v", "2"},
          {"A\\C", "w", "20"},
          {"A\\D", "v", "3"}},
         Header + Now_Block("A\\\\B", "\"u\"=\"30\"\n\"v\"=\"10\"\n") +
             Now_Block("A\\\\C", "\"v\"=\"2\"\n\"w\"=\"20\"\n") + Block("A\\\\D", "\"v\"=\"3\"\n")},
        {"a key split over two blocks, one touched",
         Split_Key,
         [](Registry& reg, const std::string&) {
             reg.WriteStringValue(HKEY_LOCAL_MACHINE, "a", "W", "20");
         },
         {{"A", "v", "1"}, {"A", "w", "20"}, {"A\\B", "x", "3"}},
         Header + Block("A", "\"v\"=\"1\"\n") + Now_Block("A", "\"w\"=\"20\"\n") +
             Block("A\\\\B", "\"x\"=\"3\"\n")},
        {"a file out of Wine's order, a key in two blocks apart",
         Unsorted,
         [](Registry& reg, const std::string&) { reg.CreateKeyPath(HKEY_LOCAL_MACHINE, "A\\New"); },
         {{"B", "v", "1"}, {"A", "v", "2"}, {"A", "w", "4"}, {"B\\C", "v", "3"}},
         // The new block goes last, as in a file out of order; the key it went under is
         // stamped in its first block.
         Header + Block("B", "\"v\"=\"1\"\n") + Now_Block("A", "\"v\"=\"2\"\n") +
             Block("B\\\\C", "\"v\"=\"3\"\n") + Block("a", "\"w\"=\"4\"\n") +
             Now_Block("A\\\\New", "")},
        {"a value read from a block never parsed, then one beside it changed",
         Siblings,
         [](Registry& reg, const std::string&) {
             EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A\\D", "v", "-"), "3");
             reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A\\C", "v", "22");
         },
         {{"A\\B", "v", "1"}, {"A\\C", "v", "22"}, {"A\\D", "v", "3"}},
         Header + Block("A\\\\B", "\"v\"=\"1\"\n") + Now_Block("A\\\\C", "\"v\"=\"22\"\n") +
             Block("A\\\\D", "\"v\"=\"3\"\n")},
        {"a commit that re-reads a file changed since it was read",
         Siblings,
         [](Registry& reg, const std::string& path) {
             EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A\\C", "v", "-"), "2");
             Scope scope(reg);
             reg.WriteStringValue(HKEY_LOCAL_MACHINE, "A\\D", "v", "30");
             // Another writer changes the file meanwhile, blocks before and after this one.
             Registry other(path);
             other.WriteStringValue(HKEY_LOCAL_MACHINE, "A\\B", "v", "10");
             other.CreateKeyPath(HKEY_LOCAL_MACHINE, "A\\E");
             EXPECT_TRUE(other.Last_Status());
             EXPECT_TRUE(scope.Commit());
         },
         {{"A\\B", "v", "10"}, {"A\\C", "v", "2"}, {"A\\D", "v", "30"}, {"A\\E", "v", "-"}},
         Header + Now_Block("A\\\\B", "\"v\"=\"10\"\n") + Block("A\\\\C", "\"v\"=\"2\"\n") +
             Now_Block("A\\\\D", "\"v\"=\"30\"\n") + Now_Block("A\\\\E", "")},
        {"a key deleted, then one after it read and one made in its place",
         Siblings,
         [](Registry& reg, const std::string&) {
             Scope scope(reg);
             reg.DeleteKeyPath(HKEY_LOCAL_MACHINE, "A\\C");
             EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A\\D", "v", "-"), "3");
             EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, "A\\C", "v", "-"), "-");
             reg.WriteStringValue(HKEY_LOCAL_MACHINE, "a\\c", "n", "new");
             EXPECT_TRUE(scope.Commit());
         },
         {{"A\\B", "v", "1"}, {"A\\C", "v", "-"}, {"A\\C", "n", "new"}, {"A\\D", "v", "3"}},
         Header + Block("A\\\\B", "\"v\"=\"1\"\n") + Now_Block("A\\\\c", "\"n\"=\"new\"\n") +
             Block("A\\\\D", "\"v\"=\"3\"\n")},
    };
    for (const Lazy_Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const std::string path = dir.file("system.reg");
        Write_File(path, c.file);
        Registry reg(path);
        c.act(reg, path);
        ASSERT_TRUE(reg.Last_Status()) << reg.Last_Status().message;
        Registry fresh(path);
        for (const Read_Check& r : c.reads) {
            EXPECT_EQ(reg.ReadStringValue(HKEY_LOCAL_MACHINE, r.key, r.name, "-"), r.text)
                << "in memory: " << r.key << " " << r.name;
            EXPECT_EQ(fresh.ReadStringValue(HKEY_LOCAL_MACHINE, r.key, r.name, "-"), r.text)
                << "from the file: " << r.key << " " << r.name;
        }
        EXPECT_EQ(Masked(Read_File(path)), Masked(c.after));
    }
}

// The same file in Wine's order and out of it (one block moved to the end, which Wine's loader
// does not mind): every key, subkey list and value reads the same, so the search by halving
// finds what reading every key line finds.
TEST(Lazy_Hive, AFileOutOfOrderReadsAsTheSameFileInOrder) {
    const std::string sorted = Read_File(test::Fixture("win64-tolvane-default-system.reg"));
    const std::size_t first = sorted.find("\n[");
    const std::size_t second = sorted.find("\n[", first + 1);
    const std::string moved =
        sorted.substr(0, first) + sorted.substr(second) + sorted.substr(first, second - first);
    Status s1, s2;
    const auto lazy = Hive::Parse(sorted, s1);
    const auto eager = Hive::Parse(moved, s2);
    ASSERT_TRUE(lazy && eager);
    EXPECT_TRUE(lazy->In_Wine_Order());
    EXPECT_FALSE(eager->In_Wine_Order());
    std::size_t keys = 0;
    std::function<void(Key_Path&)> walk = [&](Key_Path& path) {
        const auto names = lazy->Subkeys(path);
        ASSERT_EQ(names, eager->Subkeys(path)) << keys;
        const auto values = lazy->Value_Names(path);
        ASSERT_EQ(values, eager->Value_Names(path)) << keys;
        for (const auto& name : values)
            ASSERT_EQ(lazy->Value(path, name), eager->Value(path, name));
        ++keys;
        for (const auto& name : names) {
            path.push_back(name);
            walk(path);
            path.pop_back();
        }
    };
    Key_Path root;
    walk(root);
    EXPECT_GT(keys, 15000u);
    EXPECT_EQ(lazy->Serialize(), sorted);
    EXPECT_EQ(eager->Serialize(), moved);
}

// Wine's own files, and one with Windows line endings, are found to be in order, so that
// loading them reads no key line through.
TEST(Lazy_Hive, WinesOwnFilesAreInWinesOrder) {
    for (const char* name :
         {"win32-fresh-system.reg", "win64-fresh-system.reg", "win64-tolvane-default-system.reg"}) {
        SCOPED_TRACE(name);
        std::string text = Read_File(test::Fixture(name));
        Status status;
        EXPECT_TRUE(Hive::Parse(text, status)->In_Wine_Order());
        std::string crlf;
        for (char ch : text) {
            if (ch == '\n') crlf += '\r';
            crlf += ch;
        }
        EXPECT_TRUE(Hive::Parse(crlf, status)->In_Wine_Order());
    }
}

}  // namespace
}  // namespace tl
