// A stand-in for orvane_daemon, for the demo and the tests. Mining mode (four arguments: address,
// port, Base64 user name, API key) runs until it is killed, or ends when told to. Plotting mode
// (two arguments: temporary folder, destination folder) reports an identifier and its progress
// over a few seconds, writes a small planet file into the destination and exits 0 (1 when the
// planet cannot be written, for instance into a folder that does not exist).
//
// Tests steer it through the environment:
//   ORVANE_SIM_RECORD      file to which every start appends one line: pid, working folder, arguments
//   ORVANE_SIM_PLOT_MS     duration of a plotting run (default 4000)
//   ORVANE_SIM_EXIT_CODE   exit code of a plotting run (default 0; non-zero writes no planet)
//   ORVANE_SIM_GARBAGE     "1": mix undecodable bytes and junk lines into the output
//   ORVANE_SIM_ID_DELAY_MS how long a plotting run waits before it names its planet (default 0)
//   ORVANE_SIM_ID          the 16-character name a plotting run gives its planet (default: random)
//   ORVANE_SIM_SPAM_LINES  for load tests: a plotting run prints this many numbered progress lines
//   ORVANE_SIM_SPAM_RATE   ... at this many lines per second (0: as fast as it can), then ends
//   ORVANE_SIM_TEMP_FILE   "1": a plotting run keeps a file "run-<pid>.tmp" in its temporary folder
//                          while it runs, and removes it when it ends by itself
//   ORVANE_SIM_MINING_EXIT a mining run ends by itself with this exit code ...
//   ORVANE_SIM_MINING_MS   ... after this many milliseconds (default 0)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::string env(const char* name, const char* fallback)
{
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// JSON string form, enough for paths and keys in the record file.
std::string quoted(const std::string& text)
{
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", c);
            out += buffer;
        } else {
            out += char(c);
        }
    }
    return out + "\"";
}

void record(int argc, char** argv)
{
    const std::string file = env("ORVANE_SIM_RECORD", "");
    if (file.empty())
        return;
    char cwd[4096] = {};
    if (!getcwd(cwd, sizeof cwd))
        cwd[0] = 0;
    std::string line = "{\"pid\":" + std::to_string(getpid()) + ",\"cwd\":" + quoted(cwd) + ",\"args\":[";
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            line += ',';
        line += quoted(argv[i]);
    }
    line += "]}\n";
    std::ofstream(file, std::ios::app) << line;
}

void emit(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Numbered progress lines at a steady rate (or flat out), so a reader can count what it lost.
int spam(long lines, long perSecond)
{
    const auto start = std::chrono::steady_clock::now();
    std::string batch;
    for (long i = 0; i < lines; ++i) {
        char line[64];
        const int length = std::snprintf(line, sizeof line, "Progress update: 0.%09ld\r\n", i % 1000000000);
        batch.append(line, size_t(length));
        if (perSecond > 0) {
            emit(batch);
            batch.clear();
            std::this_thread::sleep_until(start + std::chrono::microseconds((i + 1) * 1000000 / perSecond));
        } else if (batch.size() > 4096) {
            emit(batch);
            batch.clear();
        }
    }
    emit(batch);
    return 0;
}

int plotInto(const std::string& destination)
{
    if (const long lines = std::atol(env("ORVANE_SIM_SPAM_LINES", "0").c_str()); lines > 0)
        return spam(lines, std::atol(env("ORVANE_SIM_SPAM_RATE", "0").c_str()));
    const int totalMs = std::atoi(env("ORVANE_SIM_PLOT_MS", "4000").c_str());
    const int exitCode = std::atoi(env("ORVANE_SIM_EXIT_CODE", "0").c_str());
    const bool garbage = env("ORVANE_SIM_GARBAGE", "0") == "1";
    std::mt19937 random{unsigned(getpid())};
    char id[17];
    std::snprintf(id, sizeof id, "%08x%08x", unsigned(random()), unsigned(random()));
    if (const std::string chosen = env("ORVANE_SIM_ID", ""); chosen.size() == 16)
        std::snprintf(id, sizeof id, "%s", chosen.c_str());

    emit("Starting plotting run\r\n");
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(env("ORVANE_SIM_ID_DELAY_MS", "0").c_str())));
    // The identifier line arrives in two writes, as a pipe may deliver it.
    emit("ID: ");
    emit(std::string(id) + "\r\n");
    const int steps = 8;
    for (int step = 1; step <= steps; ++step) {
        std::this_thread::sleep_for(std::chrono::milliseconds(totalMs / steps));
        if (garbage)
            emit(std::string("\xff\xfe junk \x01\r\nProgress update: not-a-number\r\n"));
        char line[64];
        std::snprintf(line, sizeof line, "Progress update: %.3f", double(step) / steps);
        emit(line);
        emit("\r\n");
    }
    if (exitCode != 0)
        return exitCode;
    // As the real daemon does, a planet that cannot be written is a failed run.
    std::ofstream planet(destination + "/" + id + ".planet");
    planet << "simulated planet " << id << "\n";
    planet.close();
    if (!planet) {
        std::fprintf(stderr, "cannot write the planet into %s\n", destination.c_str());
        return 1;
    }
    emit("Finished\r\n");
    return 0;
}

int plot(const std::string& temporary, const std::string& destination)
{
    if (env("ORVANE_SIM_TEMP_FILE", "0") != "1")
        return plotInto(destination);
    const std::string file = temporary + "/run-" + std::to_string(getpid()) + ".tmp";
    std::ofstream(file) << "work in progress\n";
    const int code = plotInto(destination);
    std::remove(file.c_str());
    return code;
}

} // namespace

int main(int argc, char** argv)
{
    record(argc, argv);
    if (argc == 3)
        return plot(argv[1], argv[2]);
    if (argc == 5) {
        emit("connecting\n");
        if (const std::string code = env("ORVANE_SIM_MINING_EXIT", ""); !code.empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(env("ORVANE_SIM_MINING_MS", "0").c_str())));
            return std::atoi(code.c_str());
        }
        for (;;) {
#ifdef _WIN32
            std::this_thread::sleep_for(std::chrono::hours(1));
#else
            pause();
#endif
        }
    }
    std::fprintf(stderr, "usage: orvane_daemon ADDRESS PORT USER APIKEY | orvane_daemon TEMP DEST\n");
    return 2;
}
