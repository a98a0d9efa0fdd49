/*
 * Test helpers that the test programs link in: temporary folders that clean up after themselves, a
 * home of its own for the whole test process, fixture copies, whole-file reads and writes, scoped
 * environment variables, and a runner that starts a program and captures what it prints. Test_Home
 * is built when the program starts, before main runs, so HOME and XDG_RUNTIME_DIR already point
 * into its folder when any test begins. Scoped_Env and Own_Home both change the one process
 * environment. Run_Program ignores that environment: the child gets only the map it is given.
 */
#include "support/test_support.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tl::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tlconfig-test-XXXXXX").string();
    // mkdtemp replaces the six X's in the buffer itself, so `pattern` holds the real name
    // afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Tests may take permissions away; give them back so everything can go.
    for (auto it = fs::recursive_directory_iterator(path_, ignored);
         it != fs::recursive_directory_iterator(); it.increment(ignored))
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
}

namespace {

// Every test program runs in a home of its own, made at start and removed at exit: tests that
// run at the same time share no file there, and none of the tester's own files is read or
// changed. The XDG folders are left unset, so that they default to folders in that home.
class Own_Home {
  public:
    Own_Home() : owner_(::getpid()) {
        std::string pattern = (fs::temp_directory_path() / "tlconfig-home-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        const std::string home = path_ + "/home";
        const std::string runtime = path_ + "/runtime";
        fs::create_directory(home);
        fs::create_directory(runtime);
        // Replacing rather than adding gives exactly 0700, the mode the XDG base directory rules
        // require of a runtime folder.
        fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        for (const char* name :
             {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            ::unsetenv(name);
    }
    ~Own_Home() {
        // A forked child that leaves through exit() must not take its parent's home along.
        if (::getpid() != owner_) return;
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Own_Home(const Own_Home&) = delete;
    Own_Home& operator=(const Own_Home&) = delete;

  private:
    std::string path_;
    pid_t owner_;
};

// A namespace-scope object, so its constructor runs before main and its destructor after main
// returns.
const Own_Home Test_Home;

}  // namespace

std::string Fixture(const std::string& name) {
    return std::string(TLCONFIG_FIXTURES) + "/" + name;
}

std::string Copy_Fixture(const std::string& name, const std::string& target) {
    // overwrite_existing lets a test copy onto the same target twice; the added owner bits make
    // the copy writable even when the fixture is not.
    fs::copy_file(Fixture(name), target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    return target;
}

std::string Read_File(const std::string& path) {
    // A missing or unreadable file yields an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void Write_File(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void Turn_Into_Folder(const std::string& file) {
    fs::remove(file);
    fs::create_directory(file);
}

void Put_File_Back(const std::string& file, const std::string& bytes) {
    fs::remove(file);
    Write_File(file, bytes);
}

Scoped_Env::Scoped_Env(const char* name, const std::optional<std::string>& value) : name_(name) {
    // The old value is copied at once, because the pointer getenv returns may not survive a later
    // setenv.
    if (const char* old = std::getenv(name)) old_ = old;
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

Scoped_Env::~Scoped_Env() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

Result Run_Program(const std::string& program, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env,
                   const std::function<void()>& inChild) {
    int out[2], err[2];
    // A failed pipe gives a default Result, with exit -1 and both outputs empty.
    if (pipe(out) != 0 || pipe(err) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        // Clearing first means the child sees only `env`; inChild runs after this, so it can still
        // adjust the environment.
        clearenv();
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        if (inChild) inChild();
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // _exit skips the static destructors, so a failed exec leaves Test_Home's folder alone;
        // 127 is the shell's code for a command that could not be run.
        _exit(127);
    }
    // The parent drops its write ends so that reads reach end of file once the child's copies
    // close.
    close(out[1]);
    close(err[1]);
    Result result;
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    // Both pipes are drained together, so a child filling one pipe never blocks while the other is
    // being read; the loop also stops if poll fails or 60 seconds pass without output.
    while (open > 0 && poll(fds, 2, 60000) > 0) {
        for (int i = 0; i < 2; ++i) {
            // POLLHUP counts too, so a closed pipe is read once more, returns 0 and gets closed.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed by SIGKILL (9) reports 137, like a shell does.
    result.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

Program_Home::Program_Home() {
    // Members are set up in declaration order, so dir exists and home, prefix and file hold their
    // paths before this body runs.
    fs::create_directories(home);
    fs::create_directories(prefix);
    Copy_Fixture("win64-tolvane-default-system.reg", file);
}

std::map<std::string, std::string> Program_Home::Env() const {
    return {
        {"PATH", "/usr/bin:/bin"},
        {"HOME", home},
        {"XDG_CONFIG_HOME", dir.file("config")},
        {"XDG_DATA_HOME", dir.file("data")},
        {"LANG", "C.UTF-8"},
    };
}

std::vector<std::string> Lines(const std::string& text) {
    // "a\n\nb" gives {"a", "", "b"}, and "a\n" gives {"a"}; an empty text gives no lines.
    std::vector<std::string> lines;
    std::string line;
    for (const char c : text) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace tl::test
