// Start-up of the main window next to a bare QWidget, measured in the same run on the same
// platform (offscreen unless QT_QPA_PLATFORM says otherwise): what the window itself adds.
//  - In_Process: the window built, loaded from the game's registry file, shown and painted,
//    in an application that is already running.
//  - Whole_Process: a fresh process of this program that starts Qt, shows the window and quits,
//    as a user's start-up does.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWidget>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "store/catalogue.h"
#include "store/registry.h"
#include "ui/frm_main.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string Self;
std::string Registry_File;

// A copy of the game's registry file that the windows read, as a real prefix holds it.
std::string Make_Registry_File() {
    std::string pattern = (fs::temp_directory_path() / "tlconfig-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    const std::string file = pattern + "/system.reg";
    fs::copy_file(std::string(TLCONFIG_FIXTURES) + "/win64-tolvane-default-system.reg", file);
    return file;
}

void Show_Bare() {
    QWidget window;
    window.resize(390, 330);
    window.show();
    window.repaint();  // paint now, not whenever the platform asks
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.isVisible());
}

// As the program starts: the store on the chosen file, the window, its start-up load, shown.
void Show_Main(const std::string& file) {
    tl::Registry registry(file);
    tl::Mdl_TL store(registry);
    tl::Frm_Main window(store);
    window.Form_Load();
    window.show();
    window.repaint();  // paint now, not whenever the platform asks
    QCoreApplication::processEvents();
    benchmark::DoNotOptimize(window.isVisible());
}

void BM_In_Process_Bare_Widget(benchmark::State& state) {
    for (auto _ : state) Show_Bare();
}

void BM_In_Process_Main_Window(benchmark::State& state) {
    for (auto _ : state) Show_Main(Registry_File);
}

void Run_Child(benchmark::State& state, const char* which) {
    std::vector<char*> argv{Self.data(), const_cast<char*>(which), Registry_File.data(), nullptr};
    for (auto _ : state) {
        pid_t pid;
        if (posix_spawn(&pid, Self.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
            std::abort();
        int status = 0;
        waitpid(pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            state.SkipWithError("the child process failed");
            break;
        }
    }
}

void BM_Whole_Process_Bare_Widget(benchmark::State& state) {
    Run_Child(state, "--child-bare");
}

void BM_Whole_Process_Main_Window(benchmark::State& state) {
    Run_Child(state, "--child-main");
}

BENCHMARK(BM_In_Process_Bare_Widget)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_In_Process_Main_Window)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Whole_Process_Bare_Widget)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Whole_Process_Main_Window)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc == 3 &&
        (std::string(argv[1]) == "--child-bare" || std::string(argv[1]) == "--child-main")) {
        QApplication app(argc, argv);
        if (std::string(argv[1]) == "--child-bare")
            Show_Bare();
        else
            Show_Main(argv[2]);
        return 0;
    }
    Self = fs::canonical("/proc/self/exe").string();
    Registry_File = Make_Registry_File();
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    fs::remove_all(fs::path(Registry_File).parent_path());
    return 0;
}
