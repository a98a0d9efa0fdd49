// The store's costs on real Wine files: loading, an activation from start to durable commit, a
// player creation, and as a floor, reading the file and writing it anew to disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "store/catalogue.h"

namespace {

namespace fs = std::filesystem;

// Reads the file whole in binary mode; Source and the floor benchmark both need every byte exactly
// as it is on disk.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Spit(const std::string& path, const std::string& bytes) {
    // Truncates and rewrites, so each Fresh_Copy starts from the source bytes even when an earlier
    // run left the file changed.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

const std::string& Work_Dir() {
    // Made once, on first use. The atexit handler registered here removes the folder, with every
    // copy written into it, when the program ends.
    static const std::string dir = [] {
        std::string pattern = (fs::temp_directory_path() / "tlconfig-bench-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        std::atexit([] { fs::remove_all(Work_Dir()); });
        return pattern;
    }();
    return dir;
}

// The largest fixture, and a 20 MB file made of it: its keys copied under six more roots,
// kept in Wine's order.
std::string Source(int which) {
    // Argument 0 returns the fixture as it is. Otherwise the header before the first "\n[" is
    // kept, then six renamed copies of every key block, then the original blocks: about seven
    // times the fixture, so 3 MB gives about 21 MB.
    const std::string original =
        Slurp(std::string(TLCONFIG_FIXTURES) + "/win64-tolvane-default-system.reg");
    if (which == 0) return original;
    const std::size_t body = original.find("\n[");
    std::string out = original.substr(0, body);
    const std::string blocks = original.substr(body);
    for (int copy = 0; copy < 6; ++copy) {
        std::string renamed;
        renamed.reserve(blocks.size() + 200000);
        std::size_t pos = 0;
        for (;;) {
            const std::size_t at = blocks.find("\n[", pos);
            if (at == std::string::npos) break;
            // Copies up to and including the "\n[" found (at + 2 - pos bytes), so "Copy0\\\\"
            // lands right after the bracket. "[Software\\X]" becomes "[Copy0\\Software\\X]", the
            // same keys and values under a new top key.
            renamed.append(blocks, pos, at + 2 - pos);
            renamed += "Copy" + std::to_string(copy) + "\\\\";
            pos = at + 2;
        }
        renamed.append(blocks, pos);
        out += renamed;
    }
    return out + blocks;
}

std::string Fresh_Copy(int which, const std::string& name) {
    // Built once per argument and kept, so the 20 MB text is made only once. Each caller writes
    // its own file, e.g. "load1.reg", so no benchmark sees another's changes.
    static std::string sources[2];
    if (sources[which].empty()) sources[which] = Source(which);
    const std::string path = Work_Dir() + "/" + name + std::to_string(which) + ".reg";
    Spit(path, sources[which]);
    return path;
}

void Report_Memory(benchmark::State& state, std::size_t fileSize) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // ru_maxrss is in kilobytes on Linux, hence the division by 1024. It is the peak of the whole
    // process so far, so a benchmark run after a larger one reports at least that peak.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["file_MB"] = static_cast<double>(fileSize) / (1024.0 * 1024.0);
}

void BM_Floor_ReadWriteFlush(benchmark::State& state) {
    const std::string path = Fresh_Copy(static_cast<int>(state.range(0)), "floor");
    const std::string out = path + ".out";
    std::size_t size = 0;
    for (auto _ : state) {
        // The floor: read the whole file, write it to another file and fsync it, the least that a
        // durable commit of the same bytes must do.
        const std::string bytes = Slurp(path);
        const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            std::abort();
        ::fsync(fd);
        ::close(fd);
        size = bytes.size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    Report_Memory(state, size);
}

void BM_Load(benchmark::State& state) {
    const std::string path = Fresh_Copy(static_cast<int>(state.range(0)), "load");
    const auto size = fs::file_size(path);
    for (auto _ : state) {
        // Each iteration builds a Registry on the file, so the time is that of reading and parsing
        // it; DoNotOptimize keeps the load from being dropped.
        tl::Registry reg(path);
        benchmark::DoNotOptimize(reg.Read_Status());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    Report_Memory(state, size);
}

void BM_Activate_Player(benchmark::State& state) {
    const std::string path = Fresh_Copy(static_cast<int>(state.range(0)), "activate");
    tl::Registry reg(path);
    tl::Mdl_TL store(reg);
    // Alice is created before timing starts, so the loop measures activations only.
    if (!store.Create_Player("Alice", "Nobody", "Nobody", "Nobody")) std::abort();
    // Starts false, so the first iteration activates Alice, the second Default User, and so on.
    bool alice = false;
    for (auto _ : state) {
        // Alternate so that every activation really changes the game's controls.
        alice = !alice;
        if (!store.Activate_Player(alice ? "Alice" : "Default User")) std::abort();
    }
    Report_Memory(state, fs::file_size(path));
}

void BM_Create_Player(benchmark::State& state) {
    const std::string path = Fresh_Copy(static_cast<int>(state.range(0)), "create");
    tl::Registry reg(path);
    tl::Mdl_TL store(reg);
    if (!store.Create_Player("Alice", "Nobody", "Nobody", "Nobody")) std::abort();
    int n = 0;
    for (auto _ : state) {
        // n runs 1, 2, 3 and so on: odd turns copy Bob from Alice, even ones from Default User, so
        // each creation replaces Bob with settings different from the last.
        const std::string from = (++n % 2) ? "Alice" : "Default User";
        if (!store.Create_Player("Bob", from, from, from)) std::abort();
    }
    Report_Memory(state, fs::file_size(path));
}

// Argument 0: the largest fixture (about 3 MB); 1: the 20 MB file made from it.
BENCHMARK(BM_Floor_ReadWriteFlush)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Activate_Player)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Create_Player)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
