// Telling whether a registry file holds the game's key, as Wine would read the file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "store/prefix_scan.h"
#include "support/test_support.h"

namespace {

using tl::test::TempDir;

// --- The game's key in a registry file ------------------------------------------------------

const std::string Header_Text =
    "WINE REGISTRY Version 2\n;; All keys relative to REGISTRY\\\\Machine\n\n#arch=win64\n\n"
    "[Software\\\\Classes\\\\.txt] 1797118788\n#time=1dc1234abcd0000\n@=\"txtfile\"\n\n";

// One registry text, and whether the game's key must be found in it. name becomes the test's
// suffix.
struct Key_Case {
    const char* name;
    std::string text;  // what follows the header
    // The answer Holds_Game_Key must give for every chunk size tried.
    bool game;
};

// The true cases reach the key through the Wow6432Node path or the 64-bit path, in any letter
// case, after blanks, with CRLF or no final newline, with the name escaped or with repeated
// separators. The false cases are near misses: a longer sibling, the parent alone, another vendor,
// another parent key, an unclosed bracket, a leading separator, the text inside a value or comment
// or after other text, an escaped bracket, a non-ASCII letter and single backslashes.
std::vector<Key_Case> Key_Cases() {
    return {
        {"Wow6432NodeSubkey",
         "[Software\\\\Wow6432Node\\\\Brightmoor Entertainment Company\\\\Tolvane\\\\v1.0] 1\n",
         true},
        {"SixtyFourBitView", "[Software\\\\Brightmoor Entertainment Company\\\\Tolvane] 1\n", true},
        {"OtherCase", "[SOFTWARE\\\\wow6432node\\\\brightmoor ENTERTAINMENT company\\\\TOLVANE]\n",
         true},
        {"LeadingBlanksAndCrlf",
         "  \t[Software\\\\Brightmoor Entertainment Company\\\\Tolvane]\r\n", true},
        {"LastLineWithoutNewline", "[Software\\\\Brightmoor Entertainment Company\\\\Tolvane]",
         true},
        {"HexEscape", "[Software\\\\Brightmoor Entertainment Company\\\\\\x54olvane]\n", true},
        {"FourDigitHexEscape", "[Software\\\\Brightmoor Entertainment Company\\\\\\x0054olvane]\n",
         true},
        {"OctalEscape", "[Software\\\\Brightmoor Entertainment Company\\\\\\124olvane]\n", true},
        {"NeedlessEscape", "[Software\\\\Brightmoor Entertainment Company\\\\\\Tolvane]\n", true},
        {"EscapedSeparator", "[Software\\x5c\\\\Brightmoor Entertainment Company\\\\Tolvane]\n",
         true},
        {"RunOfSeparators", "[Software\\\\\\\\Brightmoor Entertainment Company\\\\Tolvane\\\\]\n",
         true},
        {"AmongOtherKeys",
         "[Software\\\\Brightmoor Entertainment] 1\n\"x\"=\"y\"\n\n"
         "[Software\\\\Wow6432Node\\\\Brightmoor Entertainment Company\\\\Tolvane\\\\Users] 1\n",
         true},
        {"SiblingWithLongerName", "[Software\\\\Brightmoor Entertainment Company\\\\Tolvane2]\n",
         false},
        {"ParentOnly", "[Software\\\\Wow6432Node\\\\Brightmoor Entertainment Company]\n", false},
        {"OtherVendor", "[Software\\\\Other Company\\\\Tolvane]\n", false},
        {"UnderAnotherKey",
         "[Software\\\\Classes\\\\Brightmoor Entertainment Company\\\\Tolvane]\n", false},
        {"NoClosingBracket", "[Software\\\\Brightmoor Entertainment Company\\\\Tolvane\n", false},
        {"StartsWithSeparator", "[\\\\Software\\\\Brightmoor Entertainment Company\\\\Tolvane]\n",
         false},
        {"InAValue", "\"Path\"=\"[Software\\\\Brightmoor Entertainment Company\\\\Tolvane]\"\n",
         false},
        {"AfterOtherTextOnTheLine",
         "@= [Software\\\\Brightmoor Entertainment Company\\\\Tolvane]\n", false},
        {"InAComment", ";[Software\\\\Brightmoor Entertainment Company\\\\Tolvane]\n", false},
        {"EscapedBracketIsPartOfTheName",
         "[Software\\\\Brightmoor Entertainment Company\\\\Tolvane\\]]\n", false},
        {"NonAsciiLetter", "[Software\\\\Brightmoor Entertainment Company\\\\Tolv\\xe1ne]\n",
         false},
        {"SingleBackslashes", "[Software\\Brightmoor Entertainment Company\\Tolvane]\n", false},
    };
}

class Game_Key : public ::testing::TestWithParam<Key_Case> {};

// Every case is read in chunks of several sizes, so that a key line cut at any byte, even in
// the middle of an escape, is still told correctly.
TEST_P(Game_Key, IsToldAsWineWouldReadIt) {
    // Each case's text follows Header_Text, so the header's own bracket line is always seen first
    // and must not count as the game's key.
    const Key_Case& c = GetParam();
    TempDir temp;
    std::string file = temp.file("system.reg");
    tl::test::Write_File(file, Header_Text + c.text);
    // Sizes 1, 2 and 3 split every escape and every line end across reads, and 7 cuts at odd
    // offsets. The last size is larger than any case's file, so the whole file arrives in one
    // read.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{7},
                              std::size_t{64}, std::size_t{256 * 1024}})
        EXPECT_EQ(tl::Holds_Game_Key(file, chunk), c.game) << "chunks of " << chunk;
}

// The name lambda turns each case's name into the test suffix, so the names must stay unique and
// be valid test-name characters.
INSTANTIATE_TEST_SUITE_P(Lines, Game_Key, ::testing::ValuesIn(Key_Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Each of these paths gives false instead of an error. A single argument is enough here because
// Holds_Game_Key supplies its own chunk size.
TEST(Game_Key_File, MissingOrUnreadableFileHoldsNothing) {
    TempDir temp;
    EXPECT_FALSE(tl::Holds_Game_Key(temp.file("missing.reg")));
    // The temp directory itself is a path that exists but is not a regular file.
    EXPECT_FALSE(tl::Holds_Game_Key(temp.path()));
    // A FIFO in the file's place would block a plain read for ever.
    ASSERT_EQ(::mkfifo(temp.file("fifo.reg").c_str(), 0600), 0);
    // The test only finishes if Holds_Game_Key refuses the FIFO without reading from it.
    EXPECT_FALSE(tl::Holds_Game_Key(temp.file("fifo.reg")));
}

}  // namespace
