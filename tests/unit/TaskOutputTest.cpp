/*
 * Checks the way from raw output bytes to a task's state. TaskOutputLines takes chunks cut at any
 * place and calls back with each line that is not blank, without its line end; an unfinished piece
 * waits for the next chunk or for close(). ExploreTask::applyOutputLine() then takes one such line
 * and sets the label or the progress, or changes neither.
 */
#include "explore/ExploreTask.h"
#include "explore/TaskOutputLines.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

QStringList linesOf(const QList<QByteArray>& chunks, bool close = true)
{
    QStringList lines;
    TaskOutputLines output([&lines](QStringView line) { lines.append(line.toString()); });
    for (const QByteArray& chunk : chunks)
        output.feed(chunk);
    if (close) {
        output.close();
        // Input after the close must yield nothing. A line from here would show up in the result
        // and fail the comparison in every closed case.
        output.feed("after close\n");
    }
    return lines;
}

TEST(TaskOutputLinesTest, SplitsAtEveryLineEndAcrossChunks)
{
    // CR and LF each end a line and blank lines are dropped, so a CR LF split between chunks still
    // gives one line: the CR ends "ID: abc" and the LF ends an empty one. Bytes that are not UTF-8
    // cost the whole line they stand in, but not the lines around it.
    const struct {
        const char* name;
        QList<QByteArray> chunks;
        QStringList lines;
        bool close = true;
    } cases[] = {
        {"CR LF split across writes", {"ID: ", "abc\r", "\nProgress update: 0.5\r\n"}, {"ID: abc", "Progress update: 0.5"}},
        {"blank lines and bare CRs", {"\r\n\r\na\rb\n\n\nc"}, {"a", "b", "c"}},
        {"a last piece waits for the close", {"x\ny"}, {"x"}, false},
        {"one byte at a time", {"o", "k", "\r", "\n", "!"}, {"ok", "!"}},
        {"undecodable bytes are dropped, not the neighbours", {"good\n\xff\xfe junk\nnext\n"}, {"good", "next"}},
        {"non-ASCII text", {"ID: пл\xc3\xa4net\n"}, {QString::fromUtf8("ID: пл\xc3\xa4net")}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(linesOf(test.chunks, test.close), test.lines);
    }
}

TEST(TaskOutputLinesTest, LinesOfEveryLengthSurviveEveryChunkSize)
{
    // Line ends fall at every offset of the splitter's blocks, in every chunking.
    QStringList expected;
    QByteArray output;
    const char* const endings[] = {"\r\n", "\n", "\r"};
    for (int k = 0; k < 80; ++k) {
        QString line = QString("line %1 ").arg(k) + QString((k * 7) % 150, QChar(k % 5 ? 'x' : u'\u00e4'));
        expected.append(line);
        output.append(line.toUtf8()).append(endings[k % 3]);
    }
    // The sizes lie just below, at and just above 16, 64 and 128, where code that scans in blocks
    // changes its path.
    for (int chunkSize : {1, 2, 3, 7, 15, 16, 17, 31, 63, 64, 65, 100, 127, 128, 129, 4096}) {
        SCOPED_TRACE(chunkSize);
        QList<QByteArray> chunks;
        for (qsizetype at = 0; at < output.size(); at += chunkSize)
            chunks.append(output.mid(at, chunkSize));
        EXPECT_EQ(linesOf(chunks), expected);
    }
}

TEST(TaskOutputLinesTest, ALineThatNeverEndsIsCutAtTheBound)
{
    const QByteArray endless(TaskOutputLines::maxLineBytes, 'z');
    QStringList lines;
    TaskOutputLines output([&lines](QStringView line) { lines.append(line.toString()); });
    for (int i = 0; i < 64; ++i) // 4 MiB without a line end
        output.feed(endless);
    output.feed("\nID: x\n");
    // The first chunk fills the line to its bound and the other 63 are dropped up to the line end.
    // Had they become lines of their own, there would be far more than 2. The next line is read as
    // usual.
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].size(), TaskOutputLines::maxLineBytes);
    EXPECT_EQ(lines[1], "ID: x");
}

TEST(ExploreTaskTest, TakesTheIdentifierAndTheProgressFromItsLines)
{
    const struct {
        const char* line;
        QString label;
        double progress;
    } cases[] = {
        {"ID: 7f3a", "7f3a", 0.4},
        {"ID:7f3a", "", 0.4}, // no blank: not an identifier line
        {"ID: ", "", 0.4},
        {"Progress update: 0.25", "", 0.25},
        {"Progress update:   0.5  ", "", 0.5},
        {"Progress update: 1.7", "", 1.0},
        {"Progress update: -1", "", 0.0},
        {"Progress update: letters", "", 0.4},
        {"Progress update: nan", "", 0.4},
        {"Progress update: 1e400", "", 0.4},
        {"Progress update: inf", "", 1.0},
        {"progress update: 0.9", "", 0.4},
        {"Finished", "", 0.4},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.line);
        ExploreTask task;
        // No line here carries 0.4, so finding it afterwards means that the progress was left
        // alone. Numbers out of range are clamped, 1.7 to 1 and -1 to 0, and inf counts as 1.
        // Text, nan and 1e400, which is too large for a double, are ignored.
        task.progress = 0.4;
        task.applyOutputLine(QString::fromUtf8(test.line));
        EXPECT_EQ(task.label, test.label);
        EXPECT_DOUBLE_EQ(task.progress, test.progress);
    }
}

} // namespace
