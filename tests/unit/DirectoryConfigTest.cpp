#include "explore/DirectoryConfig.h"
#include "support/TestHelpers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TEST(DirectoryConfigTest, WritesTheExactByteFormAndReadsItBack)
{
    const struct {
        QStringList list;
        QByteArray bytes;
    } cases[] = {
        {{}, "directories: []\n"},
        {{"C:\\Orvane", "D:\\planets"}, "directories: \n  - 'C:\\Orvane'\n  - 'D:\\planets'\n"},
        {{"D:\\it's \"here\""}, "directories: \n  - \"D:\\\\it's \\\"here\\\"\"\n"},
        {{"/mnt/data/Планеты 2", "/a b/c"}, "directories: \n  - '/mnt/data/Планеты 2'\n  - '/a b/c'\n"},
        // A folder name with a line break (possible outside Windows) must not fold on reading.
        {{"/tmp/two\nlines"}, "directories: \n  - \"/tmp/two\\nlines\"\n"},
    };
    QTemporaryDir dir;
    const QString path = dir.filePath("config.yaml");
    for (const auto& test : cases) {
        SCOPED_TRACE(test.bytes.toStdString());
        EXPECT_EQ(DirectoryConfig::format(test.list), test.bytes);
        ASSERT_TRUE(DirectoryConfig::save(path, test.list));
        EXPECT_EQ(readFile(path), test.bytes);
        EXPECT_EQ(DirectoryConfig::load(path), test.list);
    }
    // Only the file itself: the temporary file was renamed into place.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.yaml"});
}

TEST(DirectoryConfigTest, ReadsItemsInTheirTextFormAndRejectsWhatIsNotAList)
{
    EXPECT_EQ(DirectoryConfig::parse("directories: []\n"), QStringList{});
    EXPECT_EQ(DirectoryConfig::parse("directories:\n  - 12\n  - {a: 1}\n  - x\n  - x\n"),
              (QStringList{"12", "{a: 1}", "x", "x"}));
    EXPECT_EQ(DirectoryConfig::parse("other: 1\ndirectories:\n  - \"D:\\\\it's\"\n"), QStringList{"D:\\it's"});
    const QByteArray rejected[] = {
        "",                       // empty: no mapping
        "just text\n",            // a scalar
        "- a\n- b\n",             // a sequence at the top
        "other: []\n",            // no "directories"
        "directories: 5\n",       // not a sequence
        "directories: [unclosed", // not YAML
        "directories: ['\xff\xfe']\n", // not UTF-8
    };
    for (const QByteArray& bytes : rejected) {
        SCOPED_TRACE(bytes.toStdString());
        EXPECT_EQ(DirectoryConfig::parse(bytes), std::nullopt);
    }
    QTemporaryDir dir;
    EXPECT_EQ(DirectoryConfig::load(dir.filePath("missing.yaml")), std::nullopt);
    // A folder that cannot be written to: the save fails and reports it.
    EXPECT_FALSE(DirectoryConfig::save(dir.filePath("no/such/folder/config.yaml"), {"x"}));
}

} // namespace
