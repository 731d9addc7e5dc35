// Text and binary file slots and the single-file interface: their limits, ids, messages and
// the exact reading and writing rules.

#include <sys/stat.h>

#include "files_fixture.h"
#include "system/file_messages.h"

namespace kestrin::testing {
namespace {

using FilesText = FilesTest;

// Every text open, whether for reading, writing or appending, takes a slot from one pool numbered
// 1 to 32. Binary files draw from a separate pool of 32. RealText(i) is how the number i is shown,
// so the loop checks that the first 32 opens hand out 1 to 32 in order.
TEST_F(FilesText, ThirtyTwoSlotsOfEachKindCountedApart) {
    for (int i = 1; i <= 32; ++i)
        ASSERT_EQ(Text("file_text_open_write(\"t" + std::to_string(i) + ".txt\")"), RealText(i));
    // With all 32 text slots taken, the 33rd open is refused with -1 and the maximum-exceeded
    // message; no slot is reused.
    EXPECT_EQ(Text("file_text_open_write(\"t33.txt\")"), std::string("-1 ! ") + msg::kMaximumExceeded);
    // Opening for reading counts against the same full pool, so it fails the same way.
    EXPECT_EQ(Text("file_text_open_read(\"t1.txt\")"), std::string("-1 ! ") + msg::kMaximumExceeded);
    // Binary slots are their own 32.
    EXPECT_EQ(Text("file_bin_open(\"b.bin\", 1)"), "1");
    // A closed slot is the lowest free one again.
    EXPECT_EQ(Text("file_text_close(7)"), "0");
    // Slot 7 was freed just above and is now the only free one, so append gets 7 back.
    EXPECT_EQ(Text("file_text_open_append(\"t7.txt\")"), "7");
    // Fills binary slots 2 to 32. The results are dropped because only the full pool matters next.
    for (int i = 2; i <= 32; ++i) (void)Eval("file_bin_open(\"b" + std::to_string(i) + ".bin\", 2)");
    // Mode 0 is refused too, so the binary limit does not depend on the open mode.
    EXPECT_EQ(Text("file_bin_open(\"b33.bin\", 0)"), std::string("-1 ! ") + msg::kMaximumExceeded);
}

// Slot numbers outside 1 to 32, slots never opened, and slots opened the other way each get a
// fixed reply. The message texts differ slightly between functions ("is not opened" against "not
// opened"), and each is checked word for word. Text close of an unused slot and file_close with
// nothing open are silent, but binary close of an unopened slot reports.
TEST_F(FilesText, SlotErrors) {
    const TextCase cases[] = {
        {"file_text_close(0)", "0 ! Trying to close unexisting text file."},
        {"file_text_close(33)", "0 ! Trying to close unexisting text file."},
        {"file_text_close(3)", "0"}, // a closed slot is left alone
        {"file_text_eof(1)", "0 ! File is not opened for reading."},
        {"file_text_eoln(40)", "0 ! File is not opened for reading."},
        {"file_text_read_string(1)", "0 ! File is not opened for reading."},
        {"file_text_write_string(1, \"x\")", "0 ! File not opened for writing."},
        {"file_text_writeln(-1)", "0 ! File not opened for writing."},
        {"file_text_open_read(\"missing.txt\")", "-1"}, // no message
        {"file_bin_close(1)", "0 ! Trying to close unopened file."},
        {"file_bin_rewrite(1)", "0 ! Trying to rewrite unopened file."},
        {"file_bin_size(0)", "0 ! File is not opened."},
        {"file_bin_read_byte(33)", "0 ! File is not opened."},
        {"file_eof()", "0 ! File is not opened for reading."},
        {"file_read_string()", "0 ! File not opened for reading."},
        {"file_read_real()", "0 ! File not opened for reading."},
        {"file_readln()", "0 ! File not opened for reading."},
        {"file_write_string(\"x\")", "0 ! File not opened for writing."},
        {"file_close()", "0"},
    };
    // Streaming the expression after the check names the failing case in the output.
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.code), c.expected) << c.code;
    // Writing to a slot open for reading, and reading one open for writing.
    Write(game_ / "r.txt", "x");
    // Slot 1 is open for reading only, so writing a real to it fails.
    EXPECT_EQ(Text("file_text_open_read(\"r.txt\")"), "1");
    EXPECT_EQ(Text("file_text_write_real(1, 3)"), "0 ! File not opened for writing.");
    // This gets slot 2 because slot 1 stays open; a write-only slot refuses readln.
    EXPECT_EQ(Text("file_text_open_write(\"w.txt\")"), "2");
    EXPECT_EQ(Text("file_text_readln(2)"), "0 ! File is not opened for reading.");
}

// A directory and a named pipe under the game folder must both be refused. Each failure gives -1
// and the message for that kind of open.
TEST_F(FilesText, FoldersAndFifosAreNotOpenedAsFiles) {
    std::filesystem::create_directories(game_ / "folder");
    // mkfifo returns 0 only when the pipe was made, and the rest of the test needs the pipe.
    ASSERT_EQ(::mkfifo((game_ / "pipe").c_str(), 0644), 0);
    EXPECT_EQ(Text("file_text_open_read(\"folder\")"), "-1 ! Error opening file for reading.");
    // Never blocks waiting for a writer.
    EXPECT_EQ(Text("file_text_open_read(\"pipe\")"), "-1 ! Error opening file for reading.");
    EXPECT_EQ(Text("file_text_open_write(\"folder\")"), "-1 ! Error opening file for writing.");
    EXPECT_EQ(Text("file_bin_open(\"pipe\", 2)"), "-1 ! Error opening binary file.");
}

// read_string stops before the line end without passing it, so a second read_string on the same
// line gives the empty text until readln moves on. Both CR LF and a bare LF end a line. The last
// line "ef" has no end, so after it eoln and eof are both 1, and readln and read_string then give
// 0 and the empty text.
TEST_F(FilesText, LinesEndOfLineAndEndOfFile) {
    // CR LF, LF and a last line without an end.
    Write(game_ / "lines.txt", "ab\r\ncd\n\nef");
    const TextCase cases[] = {
        {"file_text_eof(1)", "0"},
        {"file_text_eoln(1)", "0"},
        {"file_text_read_string(1)", "\"ab\""},
        {"file_text_eoln(1)", "1"},
        {"file_text_read_string(1)", "\"\""}, // still at the line end
        {"file_text_readln(1)", "0"},
        {"file_text_read_string(1)", "\"cd\""},
        {"file_text_readln(1)", "0"},
        {"file_text_eoln(1)", "1"}, // the empty line
        {"file_text_eof(1)", "0"},
        {"file_text_readln(1)", "0"},
        {"file_text_read_string(1)", "\"ef\""},
        {"file_text_eoln(1)", "1"},
        {"file_text_eof(1)", "1"},
        {"file_text_readln(1)", "0"},
        {"file_text_read_string(1)", "\"\""},
    };
    // The file is opened only after the table is built, so this is slot 1, which every case uses.
    ASSERT_EQ(Text("file_text_open_read(\"lines.txt\")"), "1");
    for (const TextCase& c : cases) EXPECT_EQ(Text(c.code), c.expected) << c.code;
    // An empty file is at its end at once.
    Write(game_ / "empty.txt", "");
    // This is slot 2 because lines.txt still holds slot 1.
    ASSERT_EQ(Text("file_text_open_read(\"empty.txt\")"), "2");
    EXPECT_EQ(Text("file_text_eof(2)"), "1");
    EXPECT_EQ(Text("file_text_eoln(2)"), "1");
}

// read_real skips leading blanks and then uses up the one character after the number, whatever it
// is. Line by line: "  -12.5abc" gives -12.5 and leaves "bc". "1 2" gives 1 and uses up the space.
// "3,25" takes the comma as a decimal point. "1.2.3" stops at the second point and uses it up,
// leaving "3". The tab line skips the tab and needs no digit before the point. "x9" holds no
// number, so it gives 0 and still uses up the x.
TEST_F(FilesText, ReadingNumbers) {
    Write(game_ / "n.txt", "  -12.5abc\n1 2\n3,25\n1.2.3\n\t-.5\nx9\n");
    const TextCase slot[] = {
        {"file_text_read_real(1)", "-12.50"},  {"file_text_read_string(1)", "\"bc\""}, // the a is used up
        {"file_text_readln(1)", "0"},          {"file_text_read_real(1)", "1"},
        {"file_text_read_string(1)", "\"2\""}, {"file_text_readln(1)", "0"},
        {"file_text_read_real(1)", "3.25"},    {"file_text_readln(1)", "0"},
        {"file_text_read_real(1)", "1.20"},    {"file_text_read_string(1)", "\"3\""},
        {"file_text_readln(1)", "0"},          {"file_text_read_real(1)", "-0.50"},
        {"file_text_readln(1)", "0"},          {"file_text_read_real(1)", "0"},
        {"file_text_read_string(1)", "\"9\""},
    };
    ASSERT_EQ(Text("file_text_open_read(\"n.txt\")"), "1");
    for (const TextCase& c : slot) EXPECT_EQ(Text(c.code), c.expected) << c.code;

    // The single file skips blanks anywhere and stops at a second separator.
    Write(game_ / "s.txt", "1 2\n1.2.3\n4-5\n");
    // The single-file reader differs in two ways. "1 2" reads as 12 because blanks inside the
    // number are skipped, and "4-5" reads as -45 because the minus still counts after a digit.
    // After -45 the line end is next, so file_eoln gives 1.
    const TextCase single[] = {
        {"file_read_real()", "12"},   {"file_readln()", "0"},
        {"file_read_real()", "1.20"}, {"file_read_string()", "\"3\""},
        {"file_readln()", "0"},       {"file_read_real()", "-45"},
        {"file_eoln()", "1"},
    };
    // The single file has no slot number, and a successful open shows 0.
    ASSERT_EQ(Text("file_open_read(\"s.txt\")"), "0");
    for (const TextCase& c : single) EXPECT_EQ(Text(c.code), c.expected) << c.code;
}

// FormatFileReal puts one space before every number. Whole values print without decimals, even
// beyond 32 bits. Other values print six decimals cut off, not rounded, so 0.3, stored just below
// itself, gives 0.299999. 1e-7 has no nonzero digit in six places and prints as 0.
TEST_F(FilesText, WritingNumbersAndText) {
    EXPECT_EQ(FormatFileReal(2), " 2");
    EXPECT_EQ(FormatFileReal(-1.25), " -1.250000");
    EXPECT_EQ(FormatFileReal(0.3), " 0.299999");
    EXPECT_EQ(FormatFileReal(0), " 0");
    EXPECT_EQ(FormatFileReal(-0.5), " -0.500000");
    EXPECT_EQ(FormatFileReal(1e-7), " 0");
    EXPECT_EQ(FormatFileReal(5e9), " 5000000000"); // past 32 bits, still exact

    // "score" followed by the real 2 gives "score 2": the space comes from the number format.
    // writeln writes CR LF.
    ASSERT_EQ(Text("file_text_open_write(\"out.txt\")"), "1");
    (void)Eval("file_text_write_string(1, \"score\")");
    (void)Eval("file_text_write_real(1, 2)");
    (void)Eval("file_text_writeln(1)");
    (void)Eval("file_text_write_real(1, -1.25)");
    // Every write is flushed: the file holds it before the slot is closed.
    EXPECT_EQ(ReadBack(game_ / "out.txt"), "score 2\r\n -1.250000");
    (void)Eval("file_text_close(1)");
    // Written numbers read back.
    ASSERT_EQ(Text("file_text_open_read(\"out.txt\")"), "1");
    // read_string takes the whole line, the space included.
    EXPECT_EQ(Text("file_text_read_string(1)"), "\"score 2\"");
    (void)Eval("file_text_readln(1)");
    // The leading blank of " -1.250000" is skipped, and the value shows as -1.25.
    EXPECT_EQ(Text("file_text_read_real(1)"), "-1.25");
    // Appending keeps what is there; writing empties it.
    ASSERT_EQ(Text("file_text_open_append(\"out.txt\")"), "2");
    (void)Eval("file_text_write_string(2, \"!\")");
    // Slot 1 is still open for reading. Append adds after the existing text, with no line end
    // before it.
    EXPECT_EQ(ReadBack(game_ / "out.txt"), "score 2\r\n -1.250000!");
    // This gets slot 3 while slots 1 and 2 stay open. Opening for writing empties the file at
    // once, even though other slots have it open.
    ASSERT_EQ(Text("file_text_open_write(\"out.txt\")"), "3");
    EXPECT_EQ(ReadBack(game_ / "out.txt"), "");
}

// Only one single file is open at a time. Opening one.txt for append while it is open for writing
// closes the writer first, so "b" lands after what was already written.
TEST_F(FilesText, SingleFileOpeningClosesTheOpenOne) {
    ASSERT_EQ(Text("file_open_write(\"one.txt\")"), "0");
    (void)Eval("file_write_string(\"a\")");
    (void)Eval("file_writeln()");
    (void)Call("file_write_real", {RValue(0.3)}); // the double nearest 0.3, below it
    ASSERT_EQ(Text("file_open_append(\"one.txt\")"), "0");
    (void)Eval("file_write_string(\"b\")");
    (void)Eval("file_close()");
    EXPECT_EQ(ReadBack(game_ / "one.txt"), "a\r\n 0.299999b");
    // A missing file leaves no file open, without a message.
    EXPECT_EQ(Text("file_open_read(\"missing.txt\")"), "0");
    // The failed open left nothing open, so reading reports.
    EXPECT_EQ(Text("file_eof()"), "0 ! File is not opened for reading.");
    ASSERT_EQ(Text("file_open_read(\"one.txt\")"), "0");
    EXPECT_EQ(Text("file_read_string()"), "\"a\"");
    // A single file open for reading refuses writes and gives the writing message.
    EXPECT_EQ(Text("file_write_string(\"x\")"), "0 ! File not opened for writing.");
}

// Mode 1 writes only and keeps the existing bytes, mode 2 reads and writes, and mode 0 reads only
// and creates a missing file empty. A written value is rounded and cut to its low 8 bits: 256 +
// 66.4 rounds to 322, whose low byte is 66, the letter B.
TEST_F(FilesText, BinaryFiles) {
    Write(game_ / "data.bin", "xyz");
    // Write-only: opens without emptying, writes the low 8 bits of the rounded value.
    ASSERT_EQ(Text("file_bin_open(\"data.bin\", 1)"), "1");
    (void)Eval("file_bin_write_byte(1, 65)");
    (void)Eval("file_bin_write_byte(1, 256 + 66.4)");
    // Two bytes were written from position 0 over x and y, so the position is 2 and the size stays
    // 3.
    EXPECT_EQ(Text("file_bin_position(1)"), "2");
    EXPECT_EQ(Text("file_bin_size(1)"), "3");
    // A write-only file refuses reads.
    EXPECT_EQ(Text("file_bin_read_byte(1)"), "0 ! Error reading byte.");
    (void)Eval("file_bin_close(1)");
    EXPECT_EQ(ReadBack(game_ / "data.bin"), "ABz");

    ASSERT_EQ(Text("file_bin_open(\"data.bin\", 2)"), "1");
    // Traced from the start of "ABz": the first read gives 65, a seek to 2 then reads 122, and the
    // read at the end fails. A write there grows the file to 4 bytes. Seeks below 0 or past the
    // size fail. After a seek to 0, writing 97 moves the position to 1, so the next read gives 66.
    // Rewrite empties the file and resets the position.
    const TextCase both[] = {
        {"file_bin_read_byte(1)", "65"},
        {"file_bin_seek(1, 2)", "0"},
        {"file_bin_read_byte(1)", "122"},
        {"file_bin_read_byte(1)", "0 ! Error reading byte."}, // at the end
        {"file_bin_write_byte(1, 33)", "0"},                  // writes after reading
        {"file_bin_size(1)", "4"},
        {"file_bin_seek(1, -1)", "0 ! Error seeking."},
        {"file_bin_seek(1, 5)", "0 ! Error seeking."},
        {"file_bin_seek(1, 0)", "0"},
        {"file_bin_write_byte(1, 97)", "0"},
        {"file_bin_read_byte(1)", "66"}, // reads after writing
        {"file_bin_rewrite(1)", "0"},
        {"file_bin_size(1)", "0"},
        {"file_bin_position(1)", "0"},
        {"file_bin_close(1)", "0"},
        {"file_bin_close(1)", "0 ! Trying to close unopened file."},
    };
    for (const TextCase& c : both) EXPECT_EQ(Text(c.code), c.expected) << c.code;

    // Reading only: no writes, and a missing file is started empty.
    ASSERT_EQ(Text("file_bin_open(\"new.bin\", 0)"), "1");
    // Mode 0 created the missing file.
    EXPECT_TRUE(std::filesystem::exists(game_ / "new.bin"));
    EXPECT_EQ(Text("file_bin_write_byte(1, 1)"), "0 ! Error writing byte.");
    EXPECT_EQ(Text("file_bin_rewrite(1)"), "0 ! Error rewriting file.");
    EXPECT_EQ(Text("file_bin_size(1)"), "0");
}

// ResetFileState closes text, binary and single files alike. Both pools then hand out slot 1
// again, and the single file refuses writes.
TEST_F(FilesText, ResetClosesEverything) {
    ASSERT_EQ(Text("file_text_open_write(\"a.txt\")"), "1");
    ASSERT_EQ(Text("file_bin_open(\"b.bin\", 2)"), "1");
    ASSERT_EQ(Text("file_open_write(\"c.txt\")"), "0");
    ResetFileState();
    EXPECT_EQ(Text("file_text_open_write(\"a.txt\")"), "1");
    EXPECT_EQ(Text("file_bin_open(\"b.bin\", 2)"), "1");
    EXPECT_EQ(Text("file_write_string(\"x\")"), "0 ! File not opened for writing.");
}

} // namespace
} // namespace kestrin::testing
