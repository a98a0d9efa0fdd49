// A writer for the crash and concurrency drills: a real process committing to a registry file
// through the store, so that the drills can kill it or run two at once.
//
//   commit_loop crash FILE           commits forever; before each commit writes "begin N" and
//                                    after it "done N" on standard output (unbuffered)
//   commit_loop write FILE NAME N    N commits, one value NAME_k = "k" each
//   commit_loop clean FILE           deletes what the drills wrote
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "store/registry.h"

namespace {

constexpr const char* Drill_Key = "Software\\TLConfig Drill";
constexpr const char* Twin_Key = "Software\\TLConfig Drill\\Twin";
constexpr const char* Writers_Key = "Software\\TLConfig Drill\\Writers";

void Say(const std::string& line) {
    const std::string out = line + "\n";
    if (::write(STDOUT_FILENO, out.data(), out.size()) < 0) std::_Exit(4);
}

int Fail(const std::string& what, const tl::Status& status) {
    std::fprintf(stderr, "commit_loop: %s: %s\n", what.c_str(), status.message.c_str());
    return 3;
}

int Crash_Loop(const std::string& file) {
    tl::Registry registry(file);
    if (tl::Status s = registry.Read_Status(); !s) return Fail("cannot read", s);
    long n = std::atol(
        registry.ReadStringValue(tl::HKEY_LOCAL_MACHINE, Drill_Key, "Counter", "0").c_str());
    for (;;) {
        ++n;
        const std::string text = std::to_string(n);
        Say("begin " + text);
        tl::Scope scope(registry);
        // Two blocks and a size that changes with every commit: a torn write would show.
        registry.WriteStringValue(tl::HKEY_LOCAL_MACHINE, Drill_Key, "Counter", text);
        registry.WriteStringValue(tl::HKEY_LOCAL_MACHINE, Drill_Key, "Pad",
                                  std::string(static_cast<std::size_t>(n * 37 % 4096), 'p'));
        registry.WriteStringValue(tl::HKEY_LOCAL_MACHINE, Twin_Key, "Counter", text);
        if (tl::Status s = scope.Commit(); !s) return Fail("commit " + text, s);
        Say("done " + text);
    }
}

int Write_Values(const std::string& file, const std::string& name, long count) {
    tl::Registry registry(file);
    for (long k = 0; k < count; ++k) {
        const std::string text = std::to_string(k);
        tl::Scope scope(registry);
        registry.WriteStringValue(tl::HKEY_LOCAL_MACHINE, Writers_Key, name + "_" + text, text);
        if (tl::Status s = scope.Commit(); !s) return Fail("commit " + name + "_" + text, s);
    }
    return 0;
}

int Clean(const std::string& file) {
    tl::Registry registry(file);
    tl::Scope scope(registry);
    registry.DeleteKeyPath(tl::HKEY_LOCAL_MACHINE, Drill_Key);
    if (tl::Status s = scope.Commit(); !s) return Fail("clean", s);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "crash" && argc == 3) return Crash_Loop(argv[2]);
    if (mode == "write" && argc == 5) return Write_Values(argv[2], argv[3], std::atol(argv[4]));
    if (mode == "clean" && argc == 3) return Clean(argv[2]);
    std::fprintf(stderr, "usage: commit_loop crash FILE | write FILE NAME COUNT | clean FILE\n");
    return 2;
}
