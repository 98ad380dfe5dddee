// How the description is cut into lines and words, seen from outside:
// comments, blank lines, line numbers in messages, the 119-character
// reads, colons after the keyword and lines of many words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace line_reader_e2e_test {

// Every accepted description in the first test leaves this same log: the output file line, then
// summary(1, 1, 204) from the support code. So the way the lines are written must never change
// what the bank holds.
const std::string success_log = "Output File:  bank.s1m\n" + summary(1, 1, 204);

// A statement error raised once the log is open and the bank begun.
std::string voice_error(int line, const std::string& message) {
  return "Output File:  bank.s1m\nError (line " + std::to_string(line) + "):  " + message + "\n";
}

// A statement error raised among the header statements, after "file".
std::string header_error(int line, const std::string& message) {
  // Unlike voice_error, no output file line comes before the error. Errors raised before "file" is
  // read go to stdout instead, with an empty log, as the refused cases show.
  return "Error (line " + std::to_string(line) + "):  " + message + "\n";
}

// `text` followed by blanks up to `length` characters.
std::string padded(const std::string& text, std::size_t length) {
  // length must be at least text.size(). Example: padded("file bank", 119) adds 110 blanks, so the
  // text that follows starts at the 120th character, the first one of the second read.
  return text + std::string(length - text.size(), ' ');
}

// A description that must be accepted; `what` names it in the failure trace.
struct accepted_case {
  const char* what;
  std::string description;
  std::string wave_name;  // the 8 name bytes of the first wave entry
};

// Each case writes the same voice with one wave, sample and harmonic. The wave's name is the voice
// name, then 1, then blanks up to 8 bytes: "Tone" gives "Tone1   ", and a kept colon gives "Tone:1
// ".
TEST(LineReaderEndToEnd, DescriptionsThatReadAsOneToneVoice) {
  // The long-line cases depend on reads of 119 characters. After padded("file bank", 119), the
  // words "voice Ab Wv" begin the second read and form a statement of their own. A run of 300
  // blanks comes as pieces of 119, 119, and 62 plus the line end; each piece is blank and skipped.
  const accepted_case cases[] = {
      {"comments and blank lines anywhere",
       "# a bank of test tones\n\nfile bank\n# no options\n   \n\t\nvoice Tone Wv\n#\nwave\n\n"
       "# first sample\nsample 69 69 69 441\nharmonic 1 0\n# end\n\n",
       "Tone1   "},
      {"tabs, runs of blanks, carriage returns, vertical tab and form feed separate words",
       "file\tbank\r\n  voice   Tone\t\tWv  \r\n\twave\r\nsample 69\v69\f69 441\r\nharmonic 1 0\r\n",
       "Tone1   "},
      {"last line without a line end",
       "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0", "Tone1   "},
      {"a colon after the keyword is dropped",
       "file: bank\nvoice: Tone Wv\nwave:\nsample: 69 69 69 441\nharmonic: 1 0\n", "Tone1   "},
      {"a colon after any other word stays",
       "file bank\nvoice Tone: Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n", "Tone:1  "},
      {"a line of 130 characters: its last 11 are a statement of their own",
       padded("file bank", 119) + "voice Ab Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n",
       "Ab1     "},
      {"a piece after the 119th character that begins with # is a comment",
       "file bank\n" + padded("voice Tone Wv", 119) +
           "# this part of the line is never read as a statement\nwave\nsample 69 69 69 441\n"
           "harmonic 1 0\n",
       "Tone1   "},
      {"a long line of blanks is skipped", "file bank\n" + std::string(300, ' ') +
                                               "\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n",
       "Tone1   "},
  };
  for (const accepted_case& c : cases) {
    SCOPED_TRACE(c.what);
    // run_description, from the support code, runs the program on this text and gathers its
    // status, stdout, log and bank.
    run_result r = run_description(c.description);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, success_log);
    // This is an ASSERT rather than an EXPECT, so name_at and wave_entry_at never read a bank of
    // any other size.
    ASSERT_EQ(r.bank.size(), 70016u);
    // Entry 1 is the one the field comment calls the first wave entry.
    EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1)), c.wave_name);
  }
}

// stdout_text holds what is printed before any log exists. log holds the whole log, and an empty
// log means that no log file may exist at all.
struct refused_case {
  const char* what;
  std::string description;
  std::string stdout_text;
  std::string log;
};

// Each refused case pins down a lexical rule by the line number and message of the error it
// causes. A change in how lines are split therefore shows up as a different number or message.
TEST(LineReaderEndToEnd, LexicalRulesSeenInMessages) {
  // The rest of a voice after its voice line, so that only the line under test can be refused.
  const std::string tone = "wave\nsample 69 69 69 441\nharmonic 1 0\n";
  const std::string many_words = [] {
    std::string s;
    for (int i = 0; i < 59; ++i) s += "x ";
    return s + "\n";
  }();
  const refused_case cases[] = {
      {"comment and blank lines before the first statement are counted",
       "# a\n\n   \noption debug\nfile bank\n", "Error (line 4):  Expecting file.\n", ""},
      {"a description of comments and blank lines only",
       "# one\n\n# three\n   \n", "Error (line 4):  End of file while looking for file.\n", ""},
      {"an empty description", "", "Error (line 0):  End of file while looking for file.\n", ""},
      {"a lone colon becomes an empty keyword", ":\nfile bank\n",
       "Error (line 1):  Expecting file.\n", ""},
      {"a lone colon after the file statement", "file bank\n: voice Tone Wv\n" + tone, "",
       header_error(2, "Expecting option or voice.")},
      {"only one colon is dropped", "file bank\nvoice:: Tone Wv\n" + tone, "",
       header_error(2, "Expecting option or voice.")},
      {"keywords are compared with case", "File bank\n", "Error (line 1):  Expecting file.\n", ""},
      {"keywords are compared with case after the voice",
       "file bank\nvoice Tone Wv\nWave\nsample 69 69 69 441\nharmonic 1 0\n", "",
       voice_error(3, "Expecting set or wave.")},
      {"# after blanks is a word, not a comment",
       "file bank\n  # not a comment\nvoice Tone Wv\n" + tone, "",
       header_error(2, "Expecting option or voice.")},
      {"# joined to a word after blanks", "file bank\n #voice Tone Wv\n" + tone, "",
       header_error(2, "Expecting option or voice.")},
      {"# after words is one more word of the statement",
       "file bank\nvoice Tone Wv # bright\n" + tone, "", voice_error(2, "Bend bad number.")},
      {"# after a harmonic's words", "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\n"
                                     "harmonic 1 0 # loudest\n",
       "", voice_error(5, "Incorrect number of arguments.")},
      {"a colon on a later word is kept", "file bank\nvoice Tone Wv\nwave\nsample 69: 69 69 441\n"
                                          "harmonic 1 0\n",
       "", voice_error(4, "Center bad number.")},
      {"ten words: eight are kept, still too many for a voice",
       "file bank\nvoice Tone Wv 0 60 72 sample extra more words\n" + tone, "",
       voice_error(2, "Incorrect number of arguments.")},
      {"a line of 59 words", "file bank\n" + many_words + "voice Tone Wv\n" + tone, "",
       header_error(2, "Expecting option or voice.")},
      {"a word across the 119th character becomes two words",
       "file bank\n" + padded("voice", 117) + "Ab" + "c Wv\n" + tone, "",
       voice_error(2, "Incorrect number of arguments.")},
      {"the second piece of a 130-character line has its own line number",
       padded("file bank", 119) + "voice Ab Wv\nwave\nsample 69 69 69 441\nsample 1 1 1\n", "",
       voice_error(5, "Expecting harmonic.")},
      {"a second piece that is a comment still counts",
       "file bank\n" + padded("voice Tone Wv", 119) + "# note\n", "",
       voice_error(3, "End of file while looking for set or wave.")},
      {"a piece of the header after the 119th character",
       padded("file bank", 119) + "wave\n", "", header_error(2, "Expecting option or voice.")},
  };
  // Every refused run must exit with status 1.
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(c.description);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, c.stdout_text);
    EXPECT_EQ(r.log, c.log);
    // A log file must exist exactly when log text is expected, so errors before the file statement
    // must leave none.
    EXPECT_EQ(r.log_exists, !c.log.empty());
  }
}

// The voice line is padded with blanks to a given length; the fifth
// physical line, a second "sample" where a harmonic is due, is refused
// with the line number as counted by the reader.
TEST(LineReaderEndToEnd, LongLinesShiftTheLineNumbersThatFollow) {
  struct {
    std::size_t length;
    int reported_line;
  } const cases[] = {
      {13, 5},   // no padding
      {118, 5},  // with its line end, 119 characters: one read
      {119, 6},  // the line end is read alone, as an empty line
      {120, 6},  // the 120th character is read with the line end
      {130, 6},
      {237, 6},  // 119, then 118 and the line end
      {238, 7},  // 119, 119, and the line end alone
      {400, 8},  // 119, 119, 119, then 43 and the line end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("voice line of " + std::to_string(c.length) + " characters");
    // The padding is all blanks, so every piece after the first read is blank and skipped, yet
    // still counted as a line.
    run_result r = run_description("file bank\n" + padded("voice Tone Wv", c.length) +
                                   "\nwave\nsample 69 69 69 441\nsample 69 69 69 441\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, voice_error(c.reported_line, "Expecting harmonic."));
  }
}

TEST(LineReaderEndToEnd, EndOfFileMessageCountsEveryPieceAndSkippedLine) {
  run_result r = run_description("file bank\n" + padded("voice Tone Wv", 130) + "\n\n# last\n");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.log, voice_error(5, "End of file while looking for set or wave."));
}

}  // namespace line_reader_e2e_test
