#pragma once
// The end of a run: output that could not be written is a failure, and "-- PROGRAM" starts the
// game once the window or the command is done.

#include <iosfwd>
#include <string>
#include <vector>

namespace tl::app {

struct Invocation;

// Flushes `out` and says whether it took everything written to it; when it did not (a full
// disk, a closed pipe), says so on `err`, with the cause that errno holds.
bool Output_Written(std::ostream& out, std::ostream& err);

// Replaces this process with `command`: the program, looked up on PATH as a shell does when
// the name has no '/', then its arguments. Returns only when it could not be started, after a
// message on `err`: 127 when there is no such program, 126 otherwise.
int Start_Program(const std::vector<std::string>& command, std::ostream& err);

// What main does with the exit code of the window or the command: standard output that could
// not be written turns success into failure; then, when the command line ended in
// "-- PROGRAM [ARGS...]", PROGRAM takes this process's place, whatever the code. Returns the
// code to leave with.
int Finish_Run(const Invocation& invocation, int code);

}  // namespace tl::app
