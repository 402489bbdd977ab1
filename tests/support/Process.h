// RunProcess: runs a program with an argument vector, no shell in between,
// so no argument is ever parsed as shell text. Starting a process is an
// operating system call, so each platform has its own source file
// (Process_<platform>.cpp).
#ifndef TOLM_TEST_PROCESS_H
#define TOLM_TEST_PROCESS_H

#include <string>
#include <vector>

namespace tolmtest {

// Runs vecArgv[0], looked up in PATH, with vecArgv[1..] as its arguments and
// an empty standard input. Its standard output and error are collected into
// *pStdout and *pStderr, or discarded where those are null. Returns the exit
// status, 128 + the signal number when a signal ended it, or -1 when it
// could not be started (the reason then in *pStderr).
int RunProcess(const std::vector<std::string>& vecArgv, std::string* pStdout, std::string* pStderr);

}  // namespace tolmtest

#endif
