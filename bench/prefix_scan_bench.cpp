// How long finding the game's prefix takes for a player with many Wine prefixes: 200 Proton
// prefixes, each with a 3 MB system.reg as Wine writes it, one of them holding the game's keys
// at the very end, so that the scan has to read every file to the last line.

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "store/prefix_scan.h"

namespace {

namespace fs = std::filesystem;

constexpr int Prefix_Names = 200;

const char Game_Block[] =
    "\n[Software\\\\Wow6432Node\\\\Brightmoor Entertainment Company\\\\Tolvane\\\\v1.0] "
    "1797118788\n"
    "#time=1dc1234abcd0000\n\"Install Path\"=\"C:\\\\Games\\\\Tolvane\\\\\"\n";

// A home folder with a Steam library of fake prefixes; HOME points at it while the program
// runs, and it is removed at the end.
class Fake_Home {
  public:
    Fake_Home() {
        std::string pattern = (fs::temp_directory_path() / "tlconfig-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        root_ = pattern;
        ::setenv("HOME", root_.c_str(), 1);
        ::unsetenv("XDG_DATA_HOME");

        const std::string fresh = std::string(TLCONFIG_FIXTURES) + "/win64-fresh-system.reg";
        const std::string compatdata = root_ + "/.local/share/Steam/steamapps/compatdata";
        for (int i = 0; i < Prefix_Names; ++i) {
            // The game's prefix comes last in the order the scan meets them.
            std::string dir = compatdata + "/" + std::to_string(1000000 + i) + "/pfx";
            fs::create_directories(dir + "/drive_c");
            fs::copy_file(fresh, dir + "/system.reg");
            bytes_ += fs::file_size(dir + "/system.reg");
            if (i == Prefix_Names - 1) {
                std::ofstream(dir + "/system.reg", std::ios::app) << Game_Block;
                gamePrefix_ = dir;
                bytes_ += sizeof Game_Block - 1;
            }
        }
        freshFile_ = compatdata + "/1000000/pfx/system.reg";
    }
    ~Fake_Home() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }

    const std::string& gamePrefix() const { return gamePrefix_; }
    const std::string& freshFile() const { return freshFile_; }
    std::uintmax_t bytes() const { return bytes_; }

  private:
    std::string root_, gamePrefix_, freshFile_;
    std::uintmax_t bytes_ = 0;
};

Fake_Home& Home() {
    static Fake_Home home;
    return home;
}

void BM_Find_Game_Prefixes(benchmark::State& state) {
    Fake_Home& home = Home();
    for (auto _ : state) {
        std::vector<tl::Found_Prefix> found = tl::Find_Game_Prefixes();
        if (found.size() != 1 || found[0].dir != home.gamePrefix()) {
            state.SkipWithError("the scan did not find exactly the game's prefix");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * home.bytes()));
    state.counters["prefixes"] = Prefix_Names;
}
BENCHMARK(BM_Find_Game_Prefixes)
    ->MeasureProcessCPUTime()
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// One file without the game's key, read to its end, by chunk size.
void BM_Holds_Game_Key(benchmark::State& state) {
    Fake_Home& home = Home();
    const std::size_t chunk = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        if (tl::Holds_Game_Key(home.freshFile(), chunk)) {
            state.SkipWithError("a fresh prefix holds the game's key");
            break;
        }
    }
    state.SetBytesProcessed(
        static_cast<int64_t>(state.iterations() * fs::file_size(home.freshFile())));
}
BENCHMARK(BM_Holds_Game_Key)
    ->Arg(4096)
    ->Arg(64 * 1024)
    ->Arg(256 * 1024)
    ->Arg(1024 * 1024)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
