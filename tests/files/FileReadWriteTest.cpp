/*
 * Exercises the classes that read and write whole files, streams, text lines and string lists, on
 * real files in a folder made for each test. Results are mostly checked from outside those
 * classes, through od, cat, the raw bytes or the kernel's own record of a descriptor's offset.
 * Failures are provoked by absent paths, permissions, a file size limit, a lack of descriptors and
 * special files. raisedBy gathers the message and log output of an exception, and logLine builds
 * the expected log text. That text contains the position of each throw, so moving a throw
 * statement means updating the number here.
 */
#include "common/KelExceptions.h"
#include "files/KelBinaryFile.h"
#include "files/KelFile.h"
#include "files/KelFileHandle.h"
#include "files/KelFileReader.h"
#include "files/KelFileWriter.h"
#include "files/KelTextFileReader.h"
#include "memory/KelMemoryBlock.h"
#include "memory/KelMemoryOutputStream.h"
#include "text/KelStringArray.h"

#include "FileSizeLimit.h"
#include "FileTestSupport.h"
#include "LogCapture.h"
#include "NoFreeDescriptor.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using kel::BinaryFile;
using kel::File;
using kel::FileReader;
using kel::FileWriter;
using kel::MemoryBlock;
using kel::Overwrite;
using kel::String;
using kel::StringArray;
using kel::TextFileReader;
using kel_test::FileSizeLimit;
using kel_test::WriteFile;

namespace
{
/** The bytes of a file as od prints them: "02 01 ff". */
std::string hexOf(const std::string& path)
{
    // -An leaves out the offsets, -tx1 prints single bytes in hex, and -v keeps od from shortening
    // repeated rows to an asterisk.
    std::string text = kel_test::RunProgram({"od", "-An", "-v", "-tx1", path});
    std::string compact;
    for (char c : text)
    {
        // od starts a new row after 16 bytes; turning the break into a blank lets longer files
        // compare as one row.
        if (c == '\n')
            c = ' ';
        // Drops leading blanks and all but the first of a run.
        if (c == ' ' && (compact.empty() || compact.back() == ' '))
            continue;
        compact.push_back(c);
    }
    if (!compact.empty() && compact.back() == ' ')
        compact.pop_back();
    return compact;
}

// Error messages name their paths between double quotes.
std::string quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

/** The offset of this process's descriptor open on path, as the kernel reports it; -1 when none. */
long long kernelOffsetOf(const std::string& path)
{
    // Keeps this value when no descriptor leads to path. With several on the same file, the last
    // one listed wins.
    long long offset = -1;
    if (DIR* dir = opendir("/proc/self/fd"))
    {
        while (const dirent* entry = readdir(dir))
        {
            const std::string name = entry->d_name;
            // "." and ".." are listed too but are no links. The overload with an error code
            // returns an empty path for them, where the other one would throw.
            std::error_code error;
            // The links hold absolute, resolved targets, so path has to be given in that form.
            if (std::filesystem::read_symlink("/proc/self/fd/" + name, error).string() != path)
                continue;
            // The first row of this file reads "pos:" followed by the offset, so key takes the
            // label and offset the number.
            std::ifstream info("/proc/self/fdinfo/" + name);
            std::string key;
            info >> key >> offset;
        }
        closedir(dir);
    }
    return offset;
}

// What raisedBy returns; message stays empty when nothing was thrown.
struct Raised
{
    std::string message;
    std::string log;
};

/** The message of the kel::Exception that operation raises, and what the log received meanwhile. */
Raised raisedBy(const std::function<void()>& operation)
{
    Raised raised;
    // The exception is caught inside the function given to LogOf, so LogOf ends normally and
    // returns the text.
    raised.log = kel_test::LogOf([&] {
        try
        {
            operation();
            // Marks the test as failed but does not leave it, so the caller goes on with an empty
            // message.
            ADD_FAILURE() << "no exception";
        }
        catch (const kel::Exception& e)
        {
            raised.message = e.what();
        }
    });
    return raised;
}

// Gives the log entry of one raised exception: unit KelFileReader, number 30 and message "x"
// become "Exception occurred in [KelFileReader:30] : x" and a line break. An exception that is
// raised again makes a second entry, so callers join two results.
std::string logLine(const char* unit, int line, const std::string& message)
{
    // A message longer than 200 characters starts on a line of its own.
    return "Exception occurred in [" + std::string(unit) + ":" + std::to_string(line) + "] : "
           + (message.size() > 200 ? "\n" : "") + message + "\n";
}

// Gives every test its own folder, numbered by a counter, so that equal file names in different
// tests do not meet.
class FileReadWrite : public testing::Test
{
protected:
    void SetUp() override
    {
        static int counter = 0;
        folder = kel_test::TemporaryFolder() + "/rw-" + std::to_string(++counter);
        ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    }

    std::string at(const std::string& name) const { return folder + "/" + name; }

    std::string folder;
};
} // namespace

//==============================================================================
TEST_F(FileReadWrite, OpenersRaiseAndRaiseAgainAtTheirOwnLines)
{
    const std::string missing = at("missing.bin");
    // The opener raises, catches its own exception and raises it again with the same message,
    // which leaves two log entries, the inner one first.
    auto raised = raisedBy([&] { kel::FileHandle::OpenFileForReading(File(missing.c_str())); });
    EXPECT_EQ(raised.message, "Error reading file " + quoted(missing) + " (No such file or directory)");
    EXPECT_EQ(raised.log, logLine("KelFileHandle", 73, raised.message) + logLine("KelFileHandle", 76, raised.message));

    const std::string nowhere = at("no/such/folder/new.bin");
    // OpenFileForWriting does not make absent folders, so the system's reason is that the path
    // does not exist.
    raised = raisedBy([&] { kel::FileHandle::OpenFileForWriting(File(nowhere.c_str())); });
    EXPECT_EQ(raised.message,
              "Could not open file " + quoted(nowhere) + ". Unsupported format? (No such file or directory)");
    EXPECT_EQ(raised.log,
              logLine("KelFileHandle", 134, raised.message) + logLine("KelFileHandle", 138, raised.message));

    if (geteuid() != 0) // permissions do not stop the superuser
    {
        WriteFile(at("locked"), "x");
        // With no permission bits left, both reading and writing are refused to an ordinary user.
        chmod(at("locked").c_str(), 0);
        raised = raisedBy([&] { FileReader reader(File(at("locked").c_str())); });
        EXPECT_EQ(raised.message, "Error reading file " + quoted(at("locked")) + " (Permission denied)");
        raised = raisedBy([&] { kel::FileHandle::OpenFileForWriting(File(at("locked").c_str())); });
        EXPECT_EQ(raised.message,
                  "Could not open file " + quoted(at("locked")) + ". Unsupported format? (Permission denied)");
        // A file that exists fails at another place (120) than a new one (134 above), but both
        // pass through the same second raise at 138.
        EXPECT_EQ(raised.log,
                  logLine("KelFileHandle", 120, raised.message) + logLine("KelFileHandle", 138, raised.message));
    }
}

TEST_F(FileReadWrite, ReaderRefusesWhatIsNotAFile)
{
    for (const std::string& path : {at("missing"), folder})
    {
        const auto raised = raisedBy([&] { FileReader reader(File(path.c_str())); });
        // An absent path and a folder get the same message, raised once and not again.
        EXPECT_EQ(raised.log, logLine("KelFileReader", 30, "Could not find file " + quoted(path)));
    }
}

TEST_F(FileReadWrite, ReaderSeeksLazilyAndClampsItsPosition)
{
    WriteFile(at("ten"), "0123456789");
    FileReader reader(File(at("ten").c_str()));
    EXPECT_EQ(reader.GetTotalLength(), 10);
    EXPECT_EQ(reader.GetSize(), 10);

    // Larger than the file, so that requests beyond its end can be made.
    char buffer[16] = {};
    EXPECT_EQ(reader.Read(buffer, 4), 4);
    EXPECT_EQ(std::string(buffer, 4), "0123");
    EXPECT_EQ(reader.GetPosition(), 4);

    // Moving the position leaves the descriptor where it is until the next read.
    EXPECT_TRUE(reader.SetPosition(7));
    // The reader's own position is 7 here while the kernel still holds 4, where the last read
    // ended.
    EXPECT_EQ(kernelOffsetOf(at("ten")), 4);
    // Asks for 16 bytes, but just 10 - 7 = 3 are left.
    EXPECT_EQ(reader.Read(buffer, 16), 3);
    EXPECT_EQ(std::string(buffer, 3), "789");
    EXPECT_EQ(kernelOffsetOf(at("ten")), 10);
    EXPECT_TRUE(reader.IsExhausted());

    // A negative position becomes 0 and one past the end becomes the length; both calls still
    // report success.
    EXPECT_TRUE(reader.SetPosition(-5));
    EXPECT_EQ(reader.GetPosition(), 0);
    EXPECT_FALSE(reader.IsExhausted());
    EXPECT_EQ(reader.Read(buffer, 2), 2);
    EXPECT_EQ(std::string(buffer, 2), "01");

    EXPECT_TRUE(reader.SetPosition(1000));
    EXPECT_EQ(reader.GetPosition(), 10);
    EXPECT_EQ(reader.Read(buffer, 16), 0);
    EXPECT_EQ(reader.Read(buffer, 0), 0);
    // A count of zero or less is answered with 0.
    EXPECT_EQ(reader.Read(buffer, -1), 0);
}

TEST_F(FileReadWrite, WholeFileReadsKeepOnlyTheBytesThatArrived)
{
    // The odd 17 bytes keep the size from being a multiple of any power-of-two block, so the last
    // read is a short one.
    std::string content(3 * 1024 * 1024 + 17, '\0');
    // i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern, so that blocks
    // swapped or read twice would show.
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 251);
    WriteFile(at("big"), content);

    MemoryBlock block;
    ASSERT_TRUE(BinaryFile::ReadData(block, File(at("big").c_str())));
    ASSERT_EQ(block.GetSize(), content.size());
    EXPECT_EQ(std::string(block.GetData(), block.GetSize()), content);

    // Read(block) starts over from the beginning wherever the position was.
    FileReader reader(File(at("big").c_str()));
    reader.SetPosition(100);
    EXPECT_EQ(reader.Read(block), static_cast<int64_t>(content.size()));
    EXPECT_EQ(std::string(block.GetData(), block.GetSize()), content);

    WriteFile(at("empty"), "");
    // Starts with old content, to show that reading an empty file shrinks the block to 0.
    block.SetSize(5, true);
    EXPECT_TRUE(BinaryFile::ReadData(block, File(at("empty").c_str())));
    EXPECT_EQ(block.GetSize(), 0u);

    // The file shrinks after it was opened: the reader gets fewer bytes than it expected.
    WriteFile(at("shrinks"), std::string(100, 'a'));
    // The length of 100 is taken at opening, before truncate cuts the file to 40 bytes.
    FileReader shrinking(File(at("shrinks").c_str()));
    ASSERT_EQ(truncate(at("shrinks").c_str(), 40), 0);
    EXPECT_EQ(shrinking.Read(block), 40);
    // The block is cut to what arrived; without that, 60 bytes that were never read would follow.
    EXPECT_EQ(block.GetSize(), 40u);
    EXPECT_EQ(std::string(block.GetData(), block.GetSize()), std::string(40, 'a'));
}

TEST_F(FileReadWrite, WholeFileReadOfAFileShorterThanItsSize)
{
    // Files of the kernel's attribute folders claim a page and hold a few bytes.
    const std::string path = "/sys/devices/system/cpu/online";
    std::error_code error;
    // Also skips where the file claims no size, since the test needs a claimed size larger than
    // the content.
    if (!std::filesystem::is_regular_file(path, error) || std::filesystem::file_size(path, error) == 0)
        GTEST_SKIP() << path << " is not there";
    // cat reads up to the end whatever the claimed size, so its output is the true content.
    const std::string expected = kel_test::RunProgram({"cat", path});
    ASSERT_FALSE(expected.empty());

    MemoryBlock block;
    // False because fewer bytes arrived than the size promised, yet the block holds those that
    // did. The overload below returns the block and has no way to report the shortfall.
    EXPECT_FALSE(BinaryFile::ReadData(block, File(path.c_str())));
    EXPECT_EQ(std::string(block.GetData(), block.GetSize()), expected);
    EXPECT_EQ(BinaryFile::ReadData(File(path.c_str())).GetSize(), expected.size());
}

//==============================================================================
TEST_F(FileReadWrite, WriterWritesBothByteOrders)
{
    FileWriter writer(File(at("ints.bin").c_str()));
    EXPECT_EQ(writer.GetFileName().GetFullPathName().GetStdString(), at("ints.bin"));
    EXPECT_EQ(writer.GetPosition(), 0);
    // The plain calls put the low byte first, so 0x0102 is stored as 02 01; the BigEndian ones
    // store 01 02.
    EXPECT_TRUE(writer.WriteShort(0x0102));
    EXPECT_TRUE(writer.WriteShortBigEndian(0x0102));
    EXPECT_TRUE(writer.WriteInt(0x01020304));
    EXPECT_TRUE(writer.WriteIntBigEndian(0x01020304));
    EXPECT_TRUE(writer.WriteInt64(0x0102030405060708LL));
    // Negative values are stored in two's complement: -2 is fe ff in two bytes and fe ff ff ff in
    // four.
    EXPECT_TRUE(writer.WriteShort(-2));
    EXPECT_TRUE(writer.WriteInt(-2));
    EXPECT_TRUE(writer.WriteByte('A'));
    EXPECT_TRUE(writer.WriteRepeatedByte(0x7f, 3));
    // Zero repeats count as success and write nothing.
    EXPECT_TRUE(writer.WriteRepeatedByte(0x7f, 0));
    EXPECT_TRUE(writer.Write("xy", 2));
    // One term for each write above that produced bytes, 32 in all.
    EXPECT_EQ(writer.GetPosition(), 2 + 2 + 4 + 4 + 8 + 2 + 4 + 1 + 3 + 2);
    // Closed before od reads the file, so that all bytes have arrived there.
    EXPECT_TRUE(writer.Close());

    EXPECT_EQ(hexOf(at("ints.bin")), "02 01 01 02 04 03 02 01 01 02 03 04 08 07 06 05 04 03 02 01 "
                                     "fe ff fe ff ff ff 41 7f 7f 7f 78 79");
}

TEST_F(FileReadWrite, WriterSeeksAtOnceAndAppendsToAnExistingFile)
{
    WriteFile(at("header.bin"), "RIFF");
    {
        FileWriter writer(File(at("header.bin").c_str()));
        EXPECT_EQ(writer.GetPosition(), 4); // appends
        // Holds the place of a number that is filled in later, as file headers with a length need
        // it. With "data" behind it the file is 12 bytes long.
        EXPECT_TRUE(writer.WriteInt(0));
        EXPECT_TRUE(writer.Write("data", 4));

        EXPECT_TRUE(writer.SetPosition(4));
        // The reader waits for its next read, but the writer moves the descriptor inside
        // SetPosition.
        EXPECT_EQ(kernelOffsetOf(at("header.bin")), 4); // sought at once
        // Replaces the four zero bytes at 4 to 7 and leaves "data" behind them alone, so the
        // position is 8 afterwards.
        EXPECT_TRUE(writer.WriteInt(0x11223344));
        EXPECT_EQ(writer.GetPosition(), 8);
        EXPECT_TRUE(writer.SetPosition(8)); // already there

        // A seek that cannot land leaves -1, and the next one seeks again.
        EXPECT_FALSE(writer.SetPosition(uint64_t(1) << 63));
        // The value 1 << 63 is negative as a signed offset, so the system refuses it. The position
        // is then unknown, and -1 matches no target that a later call could take for already
        // reached.
        EXPECT_EQ(writer.GetPosition(), -1);
        EXPECT_TRUE(writer.SetPosition(12));
        EXPECT_EQ(writer.GetPosition(), 12);
        EXPECT_TRUE(writer.WriteByte('!'));
    }
    // The literal is split because "\x11" would otherwise take the d and a of "data" as further
    // hex digits.
    EXPECT_EQ(kel_test::ReadFileBytes(at("header.bin")), std::string("RIFF\x44\x33\x22\x11" "data!"));
}

TEST_F(FileReadWrite, WriterReportsFailedWrites)
{
    {
        // No file may grow past 6 bytes while this object lives.
        const FileSizeLimit limit(6);
        FileWriter writer(File(at("limited.bin").c_str()));
        EXPECT_TRUE(writer.WriteInt(1));
        // The first number takes 4 of the 6 bytes, so half of the second one is written before the
        // write fails.
        EXPECT_FALSE(writer.WriteInt(2)); // two bytes fit
        // The position counts the bytes that arrived, 4 + 2, and not the 8 that were asked for.
        EXPECT_EQ(writer.GetPosition(), 6);
        EXPECT_FALSE(writer.WriteRepeatedByte(0, 2));
        EXPECT_EQ(writer.GetPosition(), 6);
    }
    EXPECT_EQ(hexOf(at("limited.bin")), "01 00 00 00 02 00");
}

TEST_F(FileReadWrite, WriterRaisesWhenItsFolderCannotBeMade)
{
    // A plain file takes the place of a folder in the path, so "plain/sub" cannot be created below
    // it.
    WriteFile(at("plain"), "in the way");
    const std::string path = at("plain/sub/x.bin");
    const auto raised = raisedBy([&] { FileWriter writer(File(path.c_str())); });
    EXPECT_EQ(raised.message, "Couldn't create or write in folder " + quoted(at("plain/sub")));
    EXPECT_EQ(raised.log, logLine("KelFileWriter", 33, raised.message));
}

//==============================================================================
TEST_F(FileReadWrite, BinaryFileWritesWholeFilesUnderTheOverwritePolicy)
{
    const File file(at("packet.osc").c_str());
    // Overwrite::No is no obstacle as long as the file does not exist.
    EXPECT_TRUE(BinaryFile::WriteData("abc", 3, file, Overwrite::No));
    EXPECT_EQ(kel_test::ReadFileBytes(at("packet.osc")), "abc");

    // Refused before anything is written: the old content is checked again below.
    const auto raised = raisedBy([&] { BinaryFile::WriteData("xyz", 3, file, Overwrite::No); });
    EXPECT_EQ(raised.message, "File already exists " + quoted(at("packet.osc")));
    EXPECT_EQ(kel_test::ReadFileBytes(at("packet.osc")), "abc");

    kel::MemoryOutputStream stream(0);
    // The length is passed because the data starts with a zero byte.
    stream.Write("\x00\x01\x02", 3);
    EXPECT_TRUE(BinaryFile::WriteData(stream, file, Overwrite::Yes)); // the old one goes to the Trash
    EXPECT_EQ(hexOf(at("packet.osc")), "00 01 02");
    // The Trash is looked for below the temporary folder, which therefore has to be the home
    // folder during the tests. The replaced content survives there.
    EXPECT_EQ(kel_test::ReadFileBytes(kel_test::TemporaryFolder() + "/.local/share/Trash/files/packet.osc"), "abc");

    // A null pointer is accepted with a length of 0 and makes an empty file.
    EXPECT_TRUE(BinaryFile::WriteData(nullptr, 0, File(at("empty.osc").c_str()), Overwrite::No));
    EXPECT_EQ(BinaryFile::ReadData(File(at("empty.osc").c_str())).GetSize(), 0u);

    const FileSizeLimit limit(2);
    // The third byte does not fit, and the failed write is answered with false, not with an
    // exception.
    EXPECT_FALSE(BinaryFile::WriteData("abc", 3, File(at("cut.osc").c_str()), Overwrite::No));
}

//==============================================================================
TEST_F(FileReadWrite, TextReaderSplitsLines)
{
    WriteFile(at("crlf.txt"), "a\r\nb\r\n");
    WriteFile(at("mixed.txt"), "one\rtwo\n\nlast");
    const struct
    {
        const char* name;
        bool stopAtCarriageReturn;
        // With stopAtCarriageReturn, "\r" and "\n" end a line each, so a "\r\n" pair adds an empty
        // line. Without it the "\r" stays at the end of the line. No empty line follows a final
        // "\n", because the reader is exhausted by then.
        std::vector<std::string> lines;
    } cases[] = {
        {"crlf.txt", true, {"a", "", "b", ""}},
        {"crlf.txt", false, {"a\r", "b\r"}},
        {"mixed.txt", true, {"one", "two", "", "last"}},
        {"mixed.txt", false, {"one\rtwo", "", "last"}},
    };
    for (const auto& c : cases)
    {
        TextFileReader reader;
        ASSERT_TRUE(reader.Open(File(at(c.name).c_str())));
        std::vector<std::string> lines;
        // The limit of 10 ends the loop if the reader should never report its end.
        while (!reader.IsExhausted() && lines.size() < 10)
            lines.push_back(reader.GetNextLine(c.stopAtCarriageReturn).GetStdString());
        EXPECT_EQ(lines, c.lines) << c.name << " " << c.stopAtCarriageReturn;
        // Reading past the end gives an empty line and no error.
        EXPECT_EQ(reader.GetNextLine(true).GetStdString(), "");
    }

    // Lines and rests across the reader's blocks: a line longer than a block, then the rest of
    // the file at once.
    const std::string longLine(200000, 'x');
    // Long enough that the rest, too, cannot come from a single small buffer, and its "\r\n" shows
    // that ReadRest changes no bytes.
    const std::string tail = "b\r\n" + std::string(70000, 'y') + "\nlast";
    WriteFile(at("long.txt"), longLine + "\n" + tail);
    {
        TextFileReader reader;
        ASSERT_TRUE(reader.Open(File(at("long.txt").c_str())));
        EXPECT_EQ(reader.GetNextLine(true).GetStdString(), longLine);
        kel::MemoryBlock rest;
        EXPECT_TRUE(reader.ReadRest(rest));
        // The rest starts right after the line break that GetNextLine used up, so bytes the reader
        // had fetched in advance must not get lost.
        EXPECT_EQ(std::string(rest.GetData(), rest.GetSize()), tail);
        EXPECT_TRUE(reader.IsExhausted());
        // At the end of the file ReadRest still succeeds and empties the block.
        EXPECT_TRUE(reader.ReadRest(rest));
        EXPECT_EQ(rest.GetSize(), 0u);
        EXPECT_EQ(reader.GetError(), 0);
    }

    WriteFile(at("empty.txt"), "");
    TextFileReader reader;
    ASSERT_TRUE(reader.Open(File(at("empty.txt").c_str())));
    // An empty file is exhausted before the first read, so a loop like the one above yields no
    // line.
    EXPECT_TRUE(reader.IsExhausted());
    reader.Close();
    EXPECT_TRUE(reader.IsExhausted());
}

TEST_F(FileReadWrite, TextReaderOpensRegularFilesOnly)
{
    // One reader serves all attempts, which shows that a refused Open leaves it usable.
    TextFileReader reader;
    for (const std::string& path : {at("missing.txt"), folder})
    {
        const auto raised = raisedBy([&] { reader.Open(File(path.c_str())); });
        EXPECT_EQ(raised.log, logLine("KelTextFileReader", 89, "Could not find file " + quoted(path)));
        EXPECT_TRUE(reader.IsExhausted());
    }

    // Neither may be read to an end: refused without being opened (a pipe would block here).
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0644), 0);
    // Something that exists but is neither a file nor a folder gives false, while absent paths and
    // folders raise an exception.
    EXPECT_FALSE(reader.Open(File(at("pipe").c_str())));
    EXPECT_FALSE(reader.Open(File("/dev/zero")));
    EXPECT_TRUE(reader.IsExhausted());

    WriteFile(at("ok.txt"), "x");
    EXPECT_TRUE(reader.Open(File(at("ok.txt").c_str())));
    EXPECT_EQ(reader.GetNextLine(true).GetStdString(), "x");
}

//==============================================================================
TEST_F(FileReadWrite, StringArrayIsSavedAsATextFile)
{
    StringArray items;
    items.PushBack(String("a"));
    items.PushBack(String("b"));
    // A name without an extension gets ".txt". The separator follows every item, the last one
    // included.
    EXPECT_TRUE(items.SaveAsTextFile(File(at("list").c_str()), Overwrite::No, String("\n")));
    EXPECT_EQ(hexOf(at("list.txt")), "61 0a 62 0a");

    // The check looks at the completed name list.txt, not at the name that was passed.
    const auto raised = raisedBy([&] { items.SaveAsTextFile(File(at("list").c_str()), Overwrite::No, String(", ")); });
    EXPECT_EQ(raised.message, "File already exists " + quoted(at("list.txt")));
    EXPECT_EQ(kel_test::ReadFileBytes(at("list.txt")), "a\nb\n");

    // An extension that is already there stays, ".txt" here as well as ".csv" below.
    EXPECT_TRUE(items.SaveAsTextFile(File(at("list.txt").c_str()), Overwrite::Yes, String(", ")));
    EXPECT_EQ(kel_test::ReadFileBytes(at("list.txt")), "a, b, ");
    EXPECT_TRUE(items.SaveAsTextFile(File(at("list.csv").c_str()), Overwrite::No, String()));
    EXPECT_EQ(kel_test::ReadFileBytes(at("list.csv")), "ab");
    EXPECT_TRUE(StringArray().SaveAsTextFile(File(at("none").c_str()), Overwrite::No, String("\n")));
    EXPECT_EQ(kel_test::ReadFileBytes(at("none.txt")), "");

    // The folder is not created, and the failure comes back as false, unlike an existing file
    // under Overwrite::No.
    EXPECT_FALSE(items.SaveAsTextFile(File(at("no/folder/list").c_str()), Overwrite::No, String("\n")));

    // The bytes reach the file when it is closed: a failure there is a failure of the save.
    const FileSizeLimit limit(3);
    EXPECT_FALSE(items.SaveAsTextFile(File(at("cut").c_str()), Overwrite::No, String("\n")));
}

/** A read that fails is told apart from the end of the file: the readers answer false (the file
    reader a count of 0) and keep the system's reason. /proc/self/mem is a regular file whose
    first bytes no process maps: every read of it fails with EIO. An open that fails keeps its
    reason too. */
TEST_F(FileReadWrite, AFailedReadIsAFalseResultWithTheSystemsReason)
{
    const File unreadable("/proc/self/mem");
    {
        TextFileReader reader;
        ASSERT_TRUE(reader.Open(unreadable));
        // The error is known before any call to read, so Open itself already fetches the first
        // bytes.
        EXPECT_EQ(reader.GetError(), EIO);
        EXPECT_TRUE(reader.IsExhausted());
        MemoryBlock rest;
        EXPECT_FALSE(reader.ReadRest(rest));
        EXPECT_EQ(rest.GetSize(), 0u);
        char buffer[16];
        // Starts at 1 to prove that a failed Read sets the count to 0.
        size_t count = 1;
        EXPECT_FALSE(reader.Read(buffer, sizeof(buffer), count));
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(reader.GetNextLine(true).GetStdString(), "");
        // The calls in between do not clear the reason; it lasts until the next Open.
        EXPECT_EQ(reader.GetError(), EIO);

        // A file opened again starts without the error, and reads to its end.
        WriteFile(at("ok.txt"), "x\ny");
        ASSERT_TRUE(reader.Open(File(at("ok.txt").c_str())));
        EXPECT_EQ(reader.GetError(), 0);
        EXPECT_TRUE(reader.Read(buffer, sizeof(buffer), count));
        EXPECT_EQ(std::string(buffer, count), "x\ny");
        // The end of the file is true with a count of 0, whereas the failed read above was false
        // with a count of 0.
        EXPECT_TRUE(reader.Read(buffer, sizeof(buffer), count));
        EXPECT_EQ(count, 0u);
    }
    {
        FileReader reader(unreadable);
        char buffer[16];
        // FileReader returns a bare count, so 0 can mean the end or a failure, and GetError tells
        // them apart.
        EXPECT_EQ(reader.Read(buffer, sizeof(buffer)), 0);
        EXPECT_EQ(reader.GetError(), EIO);
    }

    // Written before the descriptors run out, since writing needs one itself.
    WriteFile(at("ok.txt"), "x");
    TextFileReader reader;
    {
        const kel_test::NoFreeDescriptor limit;
        EXPECT_FALSE(reader.Open(File(at("ok.txt").c_str())));
    }
    // EMFILE says that the process has no descriptor left. The reason is still there after the
    // limit has ended.
    EXPECT_EQ(reader.GetError(), EMFILE);
    EXPECT_TRUE(reader.IsExhausted());
    if (geteuid() != 0) // permissions do not stop the superuser
    {
        chmod(at("ok.txt").c_str(), 0);
        // The same reader tries again, and the new reason takes the place of EMFILE.
        EXPECT_FALSE(reader.Open(File(at("ok.txt").c_str())));
        EXPECT_EQ(reader.GetError(), EACCES);
    }
}
