// The order of statements: header, voice, explicit waves with their
// samples and harmonics; what each position refuses, and with which line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace sequencer_test {

struct refused_case {
  const char* what;
  std::string description;
  int line;
  const char* message;
};

// Before the "file" statement nothing is logged: the refusal is printed.
TEST(StatementOrder, BeforeTheFileStatement) {
  const refused_case cases[] = {
      {"empty description", "", 0, "End of file while looking for file."},
      {"only blank and comment lines", "\n\n# bank\n", 3, "End of file while looking for file."},
      {"option first", "option debug\nfile bank\n", 1, "Expecting file."},
      {"voice first, after skipped lines", "\n# tones\nvoice Tone Wv\n", 3, "Expecting file."},
      {"wave first", "wave\n", 1, "Expecting file."},
      {"file in capitals", "FILE bank\n", 1, "Expecting file."},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(c.description);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, error_line(c.line, c.message));
    EXPECT_EQ(r.files, (std::vector<std::string>{"desc.txt", "init.s1m"}));
  }
}

// After "file" and its options, before the first voice: logged, and no
// bank has been started.
TEST(StatementOrder, AmongTheHeaderStatements) {
  const refused_case cases[] = {
      {"end right after file", "file bank\n", 1, "End of file while looking for option or voice."},
      {"end after file and skipped lines", "file bank\n\n# no voice yet\n", 3,
       "End of file while looking for option or voice."},
      {"end after an option", "file bank\noption debug\n", 2,
       "End of file while looking for option or voice."},
      {"end after an option and skipped lines", "file bank\noption debug\n#\n\n", 4,
       "End of file while looking for option or voice."},
      {"second file", "file bank\nfile other\nvoice Tone Wv\n", 2, "Expecting option or voice."},
      {"wave before any voice", "file bank\nwave\n", 2, "Expecting option or voice."},
      {"set before any voice", "file bank\nset\n", 2, "Expecting option or voice."},
      {"sample after an option", "file bank\noption debug\nsample 69 69 69\n", 3,
       "Expecting option or voice."},
      {"second file after an option", "file bank\noption mkplot\n\nfile bank2\n", 4,
       "Expecting option or voice."},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(c.description);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, error_line(c.line, c.message));
    EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "desc.txt", "init.s1m"}));
  }
}

// Inside a voice the log already names the bank. An unexpected statement
// is reported at its own line; an early end at the description's last line.
TEST(StatementOrder, InsideAVoice) {
  const std::string head = "file bank\nvoice Tone Wv\n";
  const std::string sample = head + "wave\nsample 69 69 69 441\n";
  const std::string harmonic = sample + "harmonic 1 0\n";
  const refused_case cases[] = {
      // after the voice statement
      {"end after the voice", head, 2, "End of file while looking for set or wave."},
      {"end after the voice and skipped lines", head + "\n\n# more to come\n", 5,
       "End of file while looking for set or wave."},
      {"set after a voice without a note range", head + "set\n", 3,
       "Voice high/low notes needed for defining wave sets."},
      {"sample without a wave", head + "sample 69 69 69 441\n", 3, "Expecting set or wave."},
      {"harmonic without a wave", head + "harmonic 1 0\n", 3, "Expecting set or wave."},
      {"a second voice with nothing in the first", head + "voice Other Wv\n", 3,
       "Expecting set or wave."},
      {"option after the voice", head + "# late\noption debug\n", 4, "Expecting set or wave."},
      // after a wave
      {"end after the wave", head + "wave\n", 3, "End of file while looking for sample."},
      {"end after the wave and a comment", head + "wave\n# samples follow\n", 4,
       "End of file while looking for sample."},
      {"harmonic after the wave", head + "wave\nharmonic 1 0\n", 4, "Expecting sample."},
      {"wave after the wave", head + "wave\nwave\n", 4, "Expecting sample."},
      {"voice after the wave", head + "wave\nvoice Other Wv\n", 4, "Expecting sample."},
      // after a sample
      {"end after the sample", sample, 4, "End of file while looking for harmonic."},
      {"end after the sample and a blank line", sample + "   \n", 5,
       "End of file while looking for harmonic."},
      {"sample after the sample", sample + "sample 70 70 70 441\n", 5, "Expecting harmonic."},
      {"wave after the sample", sample + "wave\n", 5, "Expecting harmonic."},
      {"voice after the sample", sample + "voice Other Wv\n", 5, "Expecting harmonic."},
      // after a harmonic
      {"set after a harmonic", harmonic + "set\n", 6,
       "Expecting harmonic, sample, wave, voice, or end of file."},
      {"offset after a harmonic", harmonic + "\n# louder\noffset 1 0\n", 8,
       "Expecting harmonic, sample, wave, voice, or end of file."},
      {"file after a harmonic", harmonic + "file other\n", 6,
       "Expecting harmonic, sample, wave, voice, or end of file."},
      {"option after a harmonic", harmonic + "option debug\n", 6,
       "Expecting harmonic, sample, wave, voice, or end of file."},
      {"harmonic misspelt", harmonic + "Harmonic 2 0\n", 6,
       "Expecting harmonic, sample, wave, voice, or end of file."},
      // in a later voice, after a complete first one
      {"end after the second voice", harmonic + "voice Other Wv\n# done\n", 7,
       "End of file while looking for set or wave."},
      {"set in a second voice without a note range", harmonic + "voice Other Wv\nset\n", 7,
       "Voice high/low notes needed for defining wave sets."},
      {"end after the second wave of the second voice",
       harmonic + "voice Other Wv\nwave\nsample 60 60 60\nharmonic 1 0\nwave\n", 10,
       "End of file while looking for sample."},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(c.description);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, "Output File:  bank.s1m\n" + error_line(c.line, c.message));
  }
}

// A description may end after any harmonic; every wave, the last one
// included, records how many samples it has.
TEST(StatementOrder, DescriptionEndingAfterAHarmonicIsComplete) {
  run_result r = run_description(
      "file bank\n"
      "voice Tone Wv\n"
      "wave\n"
      "sample 69 69 69 441\n"
      "harmonic 1 0\n"
      "harmonic 2 -6\n"
      "sample 70 70 70 441\n"
      "harmonic 1 0\n"
      "wave\n"
      "sample 69 69 69 441\n"
      "harmonic 1 0\n"
      "voice Other Pf\n"
      "wave\n"
      "sample 69 69 69 441\n"
      "harmonic 1 0\n"
      "sample 71 71 71 441\n"
      "harmonic 1 0\n"
      "sample 72 72 72 441\n"
      "harmonic 1 0\n"
      "harmonic 3 -12\n"
      "# the end\n"
      "\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log,
            "Output File:  bank.s1m\n"
            "Waves:                3 .\n"
            "Samples:              6 .\n"
            "Sample Bytes:      1224 .\n");
  // Wave entries, each followed by one layer entry per sample.
  const std::vector<wave_entry> waves = wave_entries(r.bank, 3);
  EXPECT_EQ(waves[0].name, "Tone1   ");
  EXPECT_EQ(waves[0].layers, 2);
  EXPECT_EQ(waves[1].name, "Tone2   ");
  EXPECT_EQ(waves[1].layers, 1);
  EXPECT_EQ(waves[2].name, "Other1  ");
  EXPECT_EQ(waves[2].layers, 3);
}

TEST(StatementOrder, OneVoicePerDescriptionEndingRightAfterItsHarmonic) {
  run_result r = run_description("file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.log,
            "Output File:  bank.s1m\n"
            "Waves:                1 .\n"
            "Samples:              1 .\n"
            "Sample Bytes:       204 .\n");
  EXPECT_EQ(wave_entries(r.bank, 1)[0].layers, 1);
}

}  // namespace sequencer_test
