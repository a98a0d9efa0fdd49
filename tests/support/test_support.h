#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "store/registry.h"

namespace tl::test {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

// The game's keys as Wine 8.0 wrote them in a 64-bit prefix, and nothing else: Wine's header,
// the #arch line and the game's blocks, cut byte for byte from Whole_Prefix_Fixture by
// fixtures/cut-small.sh. The forms read and write only the game's keys, and reading 3 MB for
// every test row was most of what the form tests did.
inline constexpr const char* Game_Keys_Fixture = "win64-tolvane-small-system.reg";
// The whole 64-bit prefix's file (about 3 MB) with the game's keys: for the store's round trips,
// large files, the drills, and tests about the rest of what the file holds.
inline constexpr const char* Whole_Prefix_Fixture = "win64-tolvane-default-system.reg";

// The path of a fixture shipped with the tests (read-only: copy before writing).
std::string Fixture(const std::string& name);
// Copies a fixture to `target` (writable) and returns target.
std::string Copy_Fixture(const std::string& name, const std::string& target);

std::string Read_File(const std::string& path);
void Write_File(const std::string& path, const std::string& bytes);

// Makes saves to `file` fail for real: the file turns into a folder (unreadable too).
void Turn_Into_Folder(const std::string& file);
// Undoes Turn_Into_Folder: the file again, holding `bytes`.
void Put_File_Back(const std::string& file, const std::string& bytes);

// Refuses every save, as the guard does while a wineserver runs for the prefix.
class Refusing_Guard : public Commit_Guard {
  public:
    Status Begin() override { return Status::Failure("a wineserver is running for this prefix"); }
    void End() override {}
};

// Sets or clears an environment variable for one test and puts the old value back.
class Scoped_Env {
  public:
    Scoped_Env(const char* name, const std::optional<std::string>& value);
    ~Scoped_Env();
    Scoped_Env(const Scoped_Env&) = delete;
    Scoped_Env& operator=(const Scoped_Env&) = delete;

  private:
    std::string name_;
    std::optional<std::string> old_;
};

// What a finished process left: its exit code (128 + signal when killed) and its two outputs.
struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

// Runs `program` with `args` and exactly the environment `env`, reading both outputs to the end.
// `inChild` runs in the new process just before the program starts.
Result Run_Program(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env,
                   const std::function<void()>& inChild = {});

// A home of its own, so that no file of the person running the tests is chosen or touched, and
// a Wine prefix holding a copy of the 64-bit fixture: where the program runs as a process.
struct Program_Home {
    Program_Home();
    // The whole environment of a run: no display either, as on a server.
    std::map<std::string, std::string> Env() const;

    TempDir dir;
    const std::string home = dir.file("home");
    const std::string prefix = dir.file("prefix");
    const std::string file = prefix + "/system.reg";
};

// The lines of a text, without their line ends; a last line without one counts too.
std::vector<std::string> Lines(const std::string& text);

}  // namespace tl::test
