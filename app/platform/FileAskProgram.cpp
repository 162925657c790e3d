// orvane_fsask: answers one question about a folder or a volume on its standard output, for the
// client, which asks network and FUSE file systems through it. A question to such a file system
// whose server has gone away may hold the asking process in the kernel for good, a killed one
// too; the client stops waiting at its deadline and leaves this process behind, so it must hold
// nothing of the client's: it closes every descriptor but the standard three first.
//
//   orvane_fsask place PATH          "d" or "-", a newline, PATH with its links resolved
//   orvane_fsask figures PATH        total and free bytes of PATH's file system
//   orvane_fsask count SUFFIX FOLDER top-level entries of FOLDER whose name ends with SUFFIX
//
// Exit status 0 with an answer, 1 when the system refused, 2 for a question it does not know.
#include "FileAnswers.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <linux/close_range.h>
#include <sys/syscall.h>

namespace {

int answer(const std::string& text)
{
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[])
{
    ::syscall(SYS_close_range, 3U, ~0U, 0U);
    if (argc == 3 && std::strcmp(argv[1], "place") == 0 && argv[2][0] == '/')
        return answer(FileAnswers::placeText(FileAnswers::placeOf(argv[2])));
    if (argc == 3 && std::strcmp(argv[1], "figures") == 0) {
        const std::optional<FileAnswers::Figures> figures = FileAnswers::figuresOf(argv[2]);
        return figures ? answer(FileAnswers::figuresText(*figures)) : 1;
    }
    if (argc == 4 && std::strcmp(argv[1], "count") == 0)
        return answer(FileAnswers::countText(FileAnswers::countEntriesEndingWith(argv[3], argv[2])));
    std::fprintf(stderr, "usage: orvane_fsask place PATH | figures PATH | count SUFFIX FOLDER\n");
    return 2;
}
