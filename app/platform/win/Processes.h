#pragma once

#include <string>
#include <vector>

namespace win {
// Runs a system program without a console window and waits for it; false when it could not run.
bool runAndWait(const std::wstring& program, const std::vector<std::wstring>& arguments);
// Ends every process named like the daemon that this user may end.
bool endAllDaemons();
// Disk idle time-outs on mains and battery power set to never.
bool relaxDiskTimeout();
// Puts this process in a job that ends all its children when the client ends, however it ends.
// Children that must outlive it (the installer) break away from the job.
bool keepChildrenInJob();
// One command-line argument quoted the way CommandLineToArgvW reads it back.
std::wstring quoteArgument(const std::wstring& argument);
} // namespace win
