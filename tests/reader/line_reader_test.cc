/*
 * Drives the line reader directly instead of through the whole program. statements_of writes the
 * text to a temporary file and points a run_context's in_fp at it. It then calls set_argsv once
 * and calls get_input until it returns something other than 1, copying the reader's argc words
 * from argsv and the current linecnt after each statement. The tests check which lines become
 * statements, how words and colons are split, and how lines longer than 119 characters are read in
 * numbered pieces. They also check that linecnt counts past 2^31 and that errex's message carries
 * it.
 */
#include "reader/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"

namespace line_reader_test {

// One statement as get_input left it: the line count at that moment, and its words.
struct statement {
  int line;
  std::vector<std::string> words;
};

// Every statement that the reader finds in text, with its line number.
std::vector<statement> statements_of(const std::string& text, int* lines_read) {
  run_context m;
  // get_input reads from m.in_fp. The rewind returns the position to the start after fputs has
  // moved it to the end.
  m.in_fp = std::tmpfile();
  std::fputs(text.c_str(), m.in_fp);
  std::rewind(m.in_fp);
  // set_argsv is called once, before the first get_input, here and in the 2^31 test.
  set_argsv();
  std::vector<statement> found;
  // The loop ends at the first call that does not return 1. The comments-only test shows this
  // happens at the end of the file, after any skipped lines.
  while (get_input(m) == 1) {
    // linecnt already counts the comment and blank lines before the statement, so it is the
    // statement's own line number.
    statement s{static_cast<int>(m.linecnt), {}};
    for (int k = 0; k < argc; ++k) s.words.push_back(argsv[k]);
    found.push_back(s);
  }
  // The count is taken after the last get_input, so it includes comments and blank lines that come
  // after the last statement.
  std::fclose(m.in_fp);
  *lines_read = static_cast<int>(m.linecnt);
  return found;
}

using words = std::vector<std::string>;

TEST(LineReader, CommentsAndBlankLinesCountButAreSkipped) {
  int lines = 0;
  auto found = statements_of("# bank of pads\n\n   \t\nfile pads\n#voice X\nvoice Pad St\n", &lines);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].line, 4);
  EXPECT_EQ(found[0].words, (words{"file", "pads"}));
  EXPECT_EQ(found[1].line, 6);
  EXPECT_EQ(lines, 6);
}

// No statement is found, yet linecnt still reaches 3.
TEST(LineReader, OnlyCommentsReadsToTheEnd) {
  int lines = 0;
  EXPECT_TRUE(statements_of("# a\n\n# b\n", &lines).empty());
  EXPECT_EQ(lines, 3);
}

// Each line shows one rule. A # after blanks or after words is a word. A colon is dropped once,
// and only from the first word, so "set::" gives "set:" and ":" gives one empty word. Of ten
// words, the first eight are kept. Tabs and carriage returns separate words, and the last line
// needs no line end.
TEST(LineReader, WordsAndColons) {
  int lines = 0;
  auto found = statements_of(
      "  # not a comment\n"
      "offset 1 -3 # louder\n"
      "voice: Pad St\n"
      "set::\n"
      ":\n"
      "a b c d e f g h i j\n"
      "harmonic\t2\r\n"
      "wave",
      &lines);
  ASSERT_EQ(found.size(), 8u);
  EXPECT_EQ(found[0].words, (words{"#", "not", "a", "comment"}));
  EXPECT_EQ(found[1].words, (words{"offset", "1", "-3", "#", "louder"}));
  EXPECT_EQ(found[2].words, (words{"voice", "Pad", "St"}));
  EXPECT_EQ(found[3].words, (words{"set:"}));
  EXPECT_EQ(found[4].words, (words{""}));
  EXPECT_EQ(found[5].words, (words{"a", "b", "c", "d", "e", "f", "g", "h"}));
  EXPECT_EQ(found[6].words, (words{"harmonic", "2"}));
  EXPECT_EQ(found[7].words, (words{"wave"}));  // no line end at the end of the file
}

TEST(LineReader, LongLinesAreReadIn119CharacterPieces) {
  int lines = 0;
  // 130 characters: the last 11 are a statement of their own.
  std::string long_line = "voice Pad St" + std::string(107, ' ') + "harmonic 1";
  ASSERT_EQ(long_line.size(), 129u);
  auto found = statements_of(long_line + "x\nwave\n", &lines);
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].words, (words{"voice", "Pad", "St"}));
  EXPECT_EQ(found[1].line, 2);
  EXPECT_EQ(found[1].words, (words{"harmonic", "1x"}));
  EXPECT_EQ(found[2].line, 3);
}

TEST(LineReader, ALineOfExactly119CharactersShiftsLaterLines) {
  int lines = 0;
  std::string exact = "voice Pad St" + std::string(107, ' ');
  ASSERT_EQ(exact.size(), 119u);
  auto found = statements_of(exact + "\nwave\n", &lines);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[1].line, 3);
  EXPECT_EQ(lines, 3);
}

TEST(LineReader, APieceStartingWithHashIsAComment) {
  int lines = 0;
  std::string first = std::string(119, 'a');
  auto found = statements_of(first + "# rest\nwave\n", &lines);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].words, (words{first}));
  EXPECT_EQ(found[1].line, 3);
}

// A description of more than 2^31 lines counts on, and its messages carry
// the true line number.
TEST(LineReader, LineNumbersPastTwoToThe31) {
  run_context m;
  m.in_fp = std::tmpfile();
  std::fputs("harmonic 1 x\n", m.in_fp);
  std::rewind(m.in_fp);
  // This is the largest 32-bit int. Reading one more line must give 2147483648, so linecnt must
  // hold more than an int.
  m.linecnt = 2147483647;
  set_argsv();
  ASSERT_EQ(get_input(m), 1);
  EXPECT_EQ(m.linecnt, 2147483648LL);
  std::FILE* out = std::tmpfile();
  // errex writes through m.out_fp. Attaching stdout_file to the temporary file's descriptor lets
  // the test read the message back.
  io_attach(m.stdout_file, fileno(out));
  m.out_fp = &m.stdout_file;
  // errex both writes the message with the current linecnt and throws run_failure.
  EXPECT_THROW(errex(m, 1, "Level bad number."), run_failure);
  std::rewind(out);
  char text[100] = {};
  std::fgets(text, sizeof text, out);
  EXPECT_STREQ(text, "Error (line 2147483648):  Level bad number.\n");
  std::fclose(out);
  std::fclose(m.in_fp);
}

}  // namespace line_reader_test
