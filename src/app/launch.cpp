#include "app/launch.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "app/cli.h"
#include "app/text_out.h"

namespace tl::app {

bool Output_Written(std::ostream& out, std::ostream& err) {
    // errno stays as the failed write left it, which may have been before this flush.
    out.flush();
    // std::cout writes through C's stdout, which keeps its own error flag.
    const bool failed =
        out.fail() || (&out == &std::cout && (std::fflush(stdout) != 0 || std::ferror(stdout)));
    if (!failed) return true;
    const int cause = errno;
    err << "tlconfig: cannot write to standard output: "
        << (cause != 0 ? std::strerror(cause) : "the write failed") << '\n';
    return false;
}

int Start_Program(const std::vector<std::string>& command, std::ostream& err) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    // What was printed so far must come before anything the program prints.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    ::execvp(argv[0], argv.data());
    const int cause = errno;
    err << "tlconfig: cannot start " << Escaped(command.front()) << ": " << std::strerror(cause)
        << '\n';
    return cause == ENOENT || cause == ENOTDIR ? 127 : 126;
}

int Finish_Run(const Invocation& invocation, int code) {
    // A failure already said what failed; this is only for output lost after a success.
    if (code == Exit_Ok && !Output_Written(std::cout, std::cerr)) code = Exit_Failed;
    if (invocation.program.empty()) return code;
    return Start_Program(invocation.program, std::cerr);
}

}  // namespace tl::app
