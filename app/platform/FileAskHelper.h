#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

// Runs the helper program `orvane_fsask` for one question and reads its answer (see
// FileAskProgram.cpp). Blocks the calling thread for at most `deadline` plus the time the
// helper takes to end once killed, which on a file system that holds it for good is forever: call
// it from a thread that may be left behind. The helper gets no descriptor of the client's but
// its standard ones (input and error on /dev/null), so a helper left stuck holds neither the
// client's pipes nor its locks.
//
// The answer on the helper's standard output when it ended with status 0; none when it could
// not be started, refused, or did not answer in time (it is killed then).
std::optional<std::string> askFileHelper(const std::string& program, const std::vector<std::string>& arguments,
                                         std::chrono::milliseconds deadline);
