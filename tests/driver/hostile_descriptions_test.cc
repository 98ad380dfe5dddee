// Descriptions that are not what a text editor would leave: byte-order
// marks, control characters, high bytes, NULs, lines of thousands of
// characters, a million lines, a folder where the description should be.
// Each run ends either with a complete bank (status 0, every allocation
// released) or with exactly one message in its own form (status 1), the
// earlier bank byte for byte as it was and no temporary file left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/earlier_bank_runs.h"
#include "support/run_kalvox.h"

namespace fs = std::filesystem;
using namespace kalvox_test;
using namespace std::string_literals;

namespace hostile_descriptions_test {

struct refused_description {
  const char* what;
  std::string description;
  std::string printed;  // standard output, before the log exists
  std::string log;
};

// Each case runs on a fresh folder holding an earlier bank; expect_refused_run requires status 1
// and exactly the given standard output and log, and no other trace of the run.
TEST(HostileDescriptions, DescriptionsRefusedWithOneMessage) {
  const std::string in_voice = "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\n";
  const refused_description cases[] = {
      {"an empty file", "", error_line(0, "End of file while looking for file."), ""},
      {"only comments and blank lines", "# a bank\n\n   \n#\n\t\n",
       error_line(5, "End of file while looking for file."), ""},
      {"a byte-order mark before file", "\xEF\xBB\xBF" "file bank\n" + tone_voice,
       error_line(1, "Expecting file."), ""},
      {"carriage returns alone do not end lines", "file bank\rvoice Tone Wv\rwave\r",
       error_line(1, "Must have (only) a filename."), ""},
      {"a control character inside a number", in_voice + "harmonic 1\x01 0\n", "",
       opened + error_line(5, "Harmonic bad number.")},
      {"a high byte inside a number", in_voice + "harmonic 1 -6\x80\n", "",
       opened + error_line(5, "Level bad number.")},
      {"a control character joined to a keyword", in_voice + "harmonic\x01 1 0\n", "",
       opened + error_line(5, "Expecting harmonic.")},
      {"a Latin-1 no-break space separates nothing", in_voice + "harmonic\xA0" "1 0\n", "",
       opened + error_line(5, "Expecting harmonic.")},
      {"a UTF-8 no-break space separates nothing", in_voice + "harmonic\xC2\xA0" "1 0\n", "",
       opened + error_line(5, "Expecting harmonic.")},
      {"DEL after a category", "file bank\nvoice Tone Wv\x7F\nwave\n", "",
       opened + error_line(2, "Unknown Category.")},
      {"a name of 7 two-byte characters is 14 bytes",
       "file bank\nvoice " + repeated("\xC3\xA9", 7) + " Wv\nwave\n", "",
       opened + error_line(2, "Name > 12 chars.")},
      {"a NUL ends the words of its line", in_voice + "harmonic 1"s + '\0' + " 0\n", "",
       opened + error_line(5, "Incorrect number of arguments.")},
      {"a line that begins with NUL is blank but counted",
       '\0' + "file bank\n"s + tone_voice, error_line(2, "Expecting file."), ""},
      {"a NUL after a word ends the statement there",
       "file bank"s + '\0' + "\nvoice Tone Wv\nwave\nsample 69"s + '\0' + " 69 69\n", "",
       opened + error_line(4, "Too few arguments.")},
      {"a file name of 300 characters", "file " + std::string(300, 'n') + "\n" + tone_voice,
       error_line(1, "Filename length must be <= 8."), ""},
      {"a comment of 5000 characters: its second piece is a statement",
       "file bank\n# " + std::string(4998, 'a') + "\n" + tone_voice, "",
       error_line(3, "Expecting option or voice.")},
      {"a NUL hides only the rest of its 119-character piece: the next is a statement",
       "file bank\noption debug\nvoice Tone Wv"s + '\0' + std::string(300, 'x') + "\n" +
           "wave\nsample 69 69 69 441\nharmonic 1 0\n",
       "", opened + error_line(4, "Expecting set or wave.")},
      {"a harmonic after 5000 blanks: every 119-character piece is a line",
       in_voice + std::string(5000, ' ') + "harmonic 1 5\n", "",
       // Line 5 and 41 more pieces of blanks; the statement is the 43rd.
       opened + error_line(47, "Level must be between -90.0 and 0.0 (dba).")},
  };
  // SCOPED_TRACE puts the case's description on every failure inside the loop, so a failed check
  // names the case that broke.
  for (const refused_description& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused_run(c.description, c.printed, c.log);
  }
}

struct accepted_description {
  const char* what;
  std::string description;
  // The first wave is named after its voice: the voice's name cut to fit, then the wave's number,
  // padded with blanks to 8 bytes.
  std::string wave_name;  // the 8 name bytes of the first wave entry
};

TEST(HostileDescriptions, DescriptionsThatStillMakeAWholeBank) {
  // Three comment lines, each under 119 characters: 64 bytes from 0x80 to 0xBF, 64 from 0xC0 to
  // 0xFF, and the control characters from 0x01 to 0x1F with DEL.
  std::string high_bytes_1 = "#", high_bytes_2 = "#", controls = "#";
  for (int c = 0x80; c < 0xC0; ++c) high_bytes_1 += static_cast<char>(c);
  for (int c = 0xC0; c < 0x100; ++c) high_bytes_2 += static_cast<char>(c);
  // A newline would end the comment and turn the rest of its bytes into a statement, so it is left
  // out; NUL is left out too, because a NUL has its own cases.
  for (int c = 1; c < 0x20; ++c)
    if (c != '\n') controls += static_cast<char>(c);
  controls += '\x7F';
  // "option debug" is what expect_whole_bank counts on to check that every allocation was
  // released.
  const std::string head = "file bank\noption debug\n";
  const accepted_description cases[] = {
      {"comments of high bytes and control characters",
       head + high_bytes_1 + "\n" + high_bytes_2 + "\n" + controls + "\n" + tone_voice,
       "Tone1   "},
      {"a name of high bytes is kept byte for byte",
       head + "voice \xC3\xA9t\xE9 Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n",
       "\xC3\xA9t\xE9" "1   "},
      {"a name of 6 two-byte characters is 12 bytes, the wave takes 5 of them",
       head + "voice " + repeated("\xC3\xA9", 6) + " Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n",
       "\xC3\xA9\xC3\xA9\xC3" "1  "},
      {"what follows a NUL is not read",
       head + "voice Tone Wv"s + '\0' + " Or 200 extra words\nwave" + '\0' + "wave\n" +
           "sample 69 69 69 441\nharmonic 1 0" + '\0' + "harmonic 1 0\n",
       "Tone1   "},
      {"a line that begins with NUL is skipped",
       head + '\0' + "voice Bad Xx\n" + tone_voice, "Tone1   "},
      {"a comment line of 5000 #: every piece is a comment",
       head + std::string(5000, '#') + "\n" + tone_voice, "Tone1   "},
      {"a harmonic after 5000 blanks",
       head + "voice Tone Wv\nwave\nsample 69 69 69 441\n" + std::string(5000, ' ') +
           "harmonic 1 0\n",
       "Tone1   "},
  };
  for (const accepted_description& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    run_result r = run_over_earlier_bank(dir, c.description);
    // One wave, one sample and 204 bytes of data, the same as the plain one-tone description,
    // whatever the hostile bytes around it.
    expect_whole_bank(dir, r, 1, 1, 204);
    // The header and 204 bytes of data, rounded up to a multiple of 128: 70016 is 547 × 128.
    ASSERT_EQ(r.bank.size(), 70016u);
    // With six two-byte characters the name is cut after five bytes, in the middle of the third
    // character, so the expected name ends in a lone 0xC3 before the wave number.
    EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1)), c.wave_name);
  }
}

TEST(HostileDescriptions, DescriptionThatIsAFolder) {
  temp_dir dir;
  // A folder where the description should be; the run is expected to refuse it at the open, before
  // any line is read.
  fs::create_directory(dir.file("desc.txt"));
  // A template of header_size zero bytes, so the description is the only thing that can fail.
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
  dir.write("bank.s1m", earlier_bank);
  run_result r = run_in(dir, {"desc.txt"});
  // The message goes to standard output, and no log may exist, since the file statement that names
  // the log was never read.
  expect_refusal(dir, r, "Error:  Cannot open input file.\n", "");
  // The refusal must leave the folder itself in place.
  EXPECT_TRUE(fs::is_directory(dir.file("desc.txt")));
}

// A million lines of comments and blanks: every one is counted, and the
// count is right at the far end.
TEST(HostileDescriptions, AMillionLines) {
  std::string million = "file bank\noption debug\n";
  // Roughly 500,000 ten-byte comments and 500,000 one-byte blanks come to about 5.5 million bytes;
  // reserving this much up front spares the repeated growth of the string.
  million.reserve(6'000'100);
  // Even indices add a comment and odd ones a blank line, 999,998 lines in all.
  for (int i = 0; i < 999'998; ++i) million += i % 2 == 0 ? "# comment\n" : "\n";
  ASSERT_EQ(lines_in(million), 1'000'000);
  million += tone_voice;  // lines 1,000,001 to 1,000,004
  {
    SCOPED_TRACE("complete");
    temp_dir dir;
    run_result r = run_over_earlier_bank(dir, million);
    expect_whole_bank(dir, r, 1, 1, 204);
  }
  {
    SCOPED_TRACE("refused at the end");
    expect_refused_run(million + "harmonic 1 -6\n", "",
                       opened + "Error (line 1000005):  Number must > 0 and increasing.\n");
  }
}

}  // namespace hostile_descriptions_test
