// The order of statements: header, voice, explicit waves with their
// samples and harmonics; what each position refuses, and with which line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/order_hints.h"
#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace sequencer_test {

struct refused_case {
  const char* what;
  std::string description;
  int line;
  const char* message;
  std::string hint;  // the first note on standard error
};

// Before the "file" statement nothing is logged: the refusal is printed.
TEST(StatementOrder, BeforeTheFileStatement) {
  // No bank name is known before `file`, so these refusals are expected on standard output. A
  // statement name written in capitals, as in "FILE bank", is not accepted as `file`; the hint
  // quotes it as something other than `file`.
  const refused_case cases[] = {
      {"empty description", "", 0, "End of file while looking for file.", ends_needing("`file`")},
      {"only blank and comment lines", "\n\n# bank\n", 3, "End of file while looking for file.",
       ends_needing("`file`")},
      {"option first", "option debug\nfile bank\n", 1, "Expecting file.",
       too_soon("option", file_needed)},
      {"voice first, after skipped lines", "\n# tones\nvoice Tone Wv\n", 3, "Expecting file.",
       too_soon("voice", file_needed)},
      {"wave first", "wave\n", 1, "Expecting file.", too_soon("wave", file_needed)},
      {"file in capitals", "FILE bank\n", 1, "Expecting file.", "`FILE` is not one of `file`"},
  };
  for (const refused_case& c : cases) {
    // Every case shares the same assertions, so the trace tags each failure with the case's what.
    SCOPED_TRACE(c.what);
    // Each run gets a fresh description, so no case depends on another's files.
    run_result r = run_description(c.description);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, error_line(c.line, c.message));
    EXPECT_EQ(first_note(r.stderr_text), c.hint);
    // Only desc.txt and init.s1m may be listed here: neither a log nor a bank may exist after a
    // refusal this early.
    EXPECT_EQ(r.files, (std::vector<std::string>{"desc.txt", "init.s1m"}));
  }
}

// After "file" and its options, before the first voice: logged, and no
// bank has been started.
TEST(StatementOrder, AmongTheHeaderStatements) {
  // Once "file bank" has been read, the error goes to bank.log instead of standard output. An
  // early end counts trailing skipped lines: "file bank\noption debug\n#\n\n" has four lines, so
  // it is reported at 4. A second `file` breaks a rule of order, while wave, set or sample come
  // too soon because a voice is needed first.
  const refused_case cases[] = {
      {"end right after file", "file bank\n", 1, "End of file while looking for option or voice.",
       ends_needing("`option`, `voice`")},
      {"end after file and skipped lines", "file bank\n\n# no voice yet\n", 3,
       "End of file while looking for option or voice.", ends_needing("`option`, `voice`")},
      {"end after an option", "file bank\noption debug\n", 2,
       "End of file while looking for option or voice.", ends_needing("`option`, `voice`")},
      {"end after an option and skipped lines", "file bank\noption debug\n#\n\n", 4,
       "End of file while looking for option or voice.", ends_needing("`option`, `voice`")},
      {"second file", "file bank\nfile other\nvoice Tone Wv\n", 2, "Expecting option or voice.",
       out_of_place("file", file_rule)},
      {"wave before any voice", "file bank\nwave\n", 2, "Expecting option or voice.",
       too_soon("wave", voice_needed)},
      {"set before any voice", "file bank\nset\n", 2, "Expecting option or voice.",
       too_soon("set", voice_needed)},
      {"sample after an option", "file bank\noption debug\nsample 69 69 69\n", 3,
       "Expecting option or voice.", too_soon("sample", voice_needed)},
      {"second file after an option", "file bank\noption mkplot\n\nfile bank2\n", 4,
       "Expecting option or voice.", out_of_place("file", file_rule)},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(c.description);
    EXPECT_EQ(r.status, 1);
    // Standard output must stay empty here, because the error belongs in the log.
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, error_line(c.line, c.message));
    EXPECT_EQ(first_note(r.stderr_text), c.hint);
    // The list gains bank.log but still has no bank.s1m: the refusal comes before any bank file is
    // made.
    EXPECT_EQ(r.files, (std::vector<std::string>{"bank.log", "desc.txt", "init.s1m"}));
  }
}

// Inside a voice the log already names the bank. An unexpected statement
// is reported at its own line; an early end at the description's last line.
TEST(StatementOrder, InsideAVoice) {
  const std::string head = "file bank\nvoice Tone Wv\n";
  const std::string sample = head + "wave\nsample 69 69 69 441\n";
  const std::string harmonic = sample + "harmonic 1 0\n";
  // "set" right after a voice with no note range gets its own message rather than an order error,
  // and the hint then quotes the statement as read. The late cases rebuild a second voice after a
  // complete first one: the same checks apply there, counted from the whole description's lines.
  const refused_case cases[] = {
      // after the voice statement
      {"end after the voice", head, 2, "End of file while looking for set or wave.",
       ends_needing("`set`, `wave`")},
      {"end after the voice and skipped lines", head + "\n\n# more to come\n", 5,
       "End of file while looking for set or wave.", ends_needing("`set`, `wave`")},
      {"set after a voice without a note range", head + "set\n", 3,
       "Voice high/low notes needed for defining wave sets.", "the statement as read: `set`"},
      {"sample without a wave", head + "sample 69 69 69 441\n", 3, "Expecting set or wave.",
       too_soon("sample", set_or_wave_needed)},
      {"harmonic without a wave", head + "harmonic 1 0\n", 3, "Expecting set or wave.",
       too_soon("harmonic", set_or_wave_needed)},
      {"a second voice with nothing in the first", head + "voice Other Wv\n", 3,
       "Expecting set or wave.", too_soon("voice", set_or_wave_needed)},
      {"option after the voice", head + "# late\noption debug\n", 4, "Expecting set or wave.",
       out_of_place("option", option_rule)},
      // after a wave
      {"end after the wave", head + "wave\n", 3, "End of file while looking for sample.",
       ends_needing("`sample`")},
      {"end after the wave and a comment", head + "wave\n# samples follow\n", 4,
       "End of file while looking for sample.", ends_needing("`sample`")},
      {"harmonic after the wave", head + "wave\nharmonic 1 0\n", 4, "Expecting sample.",
       too_soon("harmonic", sample_needed)},
      {"wave after the wave", head + "wave\nwave\n", 4, "Expecting sample.",
       too_soon("wave", sample_needed)},
      {"voice after the wave", head + "wave\nvoice Other Wv\n", 4, "Expecting sample.",
       too_soon("voice", sample_needed)},
      // after a sample
      {"end after the sample", sample, 4, "End of file while looking for harmonic.",
       ends_needing("`harmonic`")},
      {"end after the sample and a blank line", sample + "   \n", 5,
       "End of file while looking for harmonic.", ends_needing("`harmonic`")},
      {"sample after the sample", sample + "sample 70 70 70 441\n", 5, "Expecting harmonic.",
       too_soon("sample", harmonic_needed)},
      {"wave after the sample", sample + "wave\n", 5, "Expecting harmonic.",
       too_soon("wave", harmonic_needed)},
      {"voice after the sample", sample + "voice Other Wv\n", 5, "Expecting harmonic.",
       too_soon("voice", harmonic_needed)},
      // after a harmonic
      {"set after a harmonic", harmonic + "set\n", 6,
       "Expecting harmonic, sample, wave, voice, or end of file.", out_of_place("set", set_rule)},
      {"offset after a harmonic", harmonic + "\n# louder\noffset 1 0\n", 8,
       "Expecting harmonic, sample, wave, voice, or end of file.",
       out_of_place("offset", sections_rule)},
      {"file after a harmonic", harmonic + "file other\n", 6,
       "Expecting harmonic, sample, wave, voice, or end of file.", out_of_place("file", file_rule)},
      {"option after a harmonic", harmonic + "option debug\n", 6,
       "Expecting harmonic, sample, wave, voice, or end of file.",
       out_of_place("option", option_rule)},
      {"harmonic misspelt", harmonic + "Harmonic 2 0\n", 6,
       "Expecting harmonic, sample, wave, voice, or end of file.",
       "`Harmonic` is not one of `harmonic`, `sample`, `wave`, `voice`"},
      // in a later voice, after a complete first one
      {"end after the second voice", harmonic + "voice Other Wv\n# done\n", 7,
       "End of file while looking for set or wave.", ends_needing("`set`, `wave`")},
      {"set in a second voice without a note range", harmonic + "voice Other Wv\nset\n", 7,
       "Voice high/low notes needed for defining wave sets.", "the statement as read: `set`"},
      {"end after the second wave of the second voice",
       harmonic + "voice Other Wv\nwave\nsample 60 60 60\nharmonic 1 0\nwave\n", 10,
       "End of file while looking for sample.", ends_needing("`sample`")},
  };
  for (const refused_case& c : cases) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(c.description);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    // Reaching a voice puts the output file's name in the log first. The error line must follow it
    // directly, with nothing logged in between.
    EXPECT_EQ(r.log, "Output File:  bank.s1m\n" + error_line(c.line, c.message));
    EXPECT_EQ(first_note(r.stderr_text), c.hint);
  }
}

// A description may end after any harmonic; every wave, the last one
// included, records how many samples it has.
TEST(StatementOrder, DescriptionEndingAfterAHarmonicIsComplete) {
  // Three waves in two voices: Tone's first wave has two samples and its second one, and Other's
  // only wave has three. The trailing comment and blank line must not be taken for an early end.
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
  // Every sample here gives 441 as its frequency, so the six samples (2 + 1 + 3) make 6 × 204 =
  // 1224 sample bytes.
  EXPECT_EQ(r.log,
            "Output File:  bank.s1m\n"
            "Waves:                3 .\n"
            "Samples:              6 .\n"
            "Sample Bytes:      1224 .\n");
  // Wave entries, each followed by one layer entry per sample.
  const std::vector<wave_entry> waves = wave_entries(r.bank, 3);
  // A wave's name is its voice's name plus the wave's number within that voice, padded to eight
  // characters, so the numbering starts again at 1 for Other.
  EXPECT_EQ(waves[0].name, "Tone1   ");
  // layers equals the number of sample statements in that wave.
  EXPECT_EQ(waves[0].layers, 2);
  EXPECT_EQ(waves[1].name, "Tone2   ");
  EXPECT_EQ(waves[1].layers, 1);
  EXPECT_EQ(waves[2].name, "Other1  ");
  EXPECT_EQ(waves[2].layers, 3);
}

TEST(StatementOrder, OneVoicePerDescriptionEndingRightAfterItsHarmonic) {
  // The description has no final line end; its last harmonic must still complete the wave and the
  // voice.
  run_result r = run_description("file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0");
  EXPECT_EQ(r.status, 0);
  // One sample at 441 gives the 204 sample bytes reported.
  EXPECT_EQ(r.log,
            "Output File:  bank.s1m\n"
            "Waves:                1 .\n"
            "Samples:              1 .\n"
            "Sample Bytes:       204 .\n");
  EXPECT_EQ(wave_entries(r.bank, 1)[0].layers, 1);
}

}  // namespace sequencer_test
