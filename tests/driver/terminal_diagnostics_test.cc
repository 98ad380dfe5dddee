// Mistakes a musician makes, and what the terminal shows for them: the
// line and column an editor jumps to, the message, and a hint naming the
// word, the choices, the rule or the range. The log, standard output and
// the exit status stay exactly what they were before standard error told
// anything.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace terminal_diagnostics_test {

// The bank's header and one voice, Pad in category St with bend 0 and notes 36 to 96, so that
// every case below starts past a valid header. Note 36 is the 65.4064 Hz low note that the
// point-range hints name.
const std::string voice = "file bank\nvoice Pad St 0 36 96\n";
const std::string wave_set = voice + "set\n";
// In the cases below, the log opens with this line once the file line and options have been read.
// Errors in the file line or in an option have no such line before them.
const std::string opened = "Output File:  bank.s1m\n";

// One mistake, run alone on a fresh description. Standard error is compared whole, so an extra or
// missing note fails the case just as a wrong message does.
struct mistake {
  // Label for SCOPED_TRACE, so that a failure inside the loop names its case.
  const char* what;
  std::string description;
  // Everything standard error should carry, one diagnostic per line. It is empty for runs that
  // must stay silent there, such as the wave only 11 dB down or the one normalised per sample.
  std::string stderr_text;
  std::string log;      // as the run wrote it before: byte for byte
  std::string printed;  // standard output, likewise
  // Exit status: 0 for the cases that only warn, whose log ends in the summary, and 1 for every
  // error.
  int status;
};

// Builds one diagnostic line as editors' error lists expect it: at("4:8", "error", "Unknown filter
// type.") gives "desc.txt:4:8: error: Unknown filter type.\n". The place is "line:column", both
// counted from 1.
std::string at(const std::string& place, const std::string& kind, const std::string& text) {
  return "desc.txt:" + place + ": " + kind + ": " + text + "\n";
}

const std::string long_comment = "# " + std::string(125, 'x') + " split 12\n";

// Each case pins standard error and the unchanged log, output and status. Where the log's line
// number differs from the terminal's, as with the long comment (4 against 5) or the line of
// exactly 119 characters (5 against 6), the log counts the pieces read, and the terminal counts
// the lines an editor shows. The two equal-name cases show that per-voice normalisation warns of a
// wave 13 dB down and not one 11 dB down.
const mistake mistakes[] = {
    {"a filter type misspelt", wave_set + "filter lowpas 0 -6\nsplit 12\n",
     at("4:8", "error", "Unknown filter type.") +
         at("4:8", "note",
            "`lowpas` is not one of `cos`, `triangle`, `highpass`, `lowpass`, `lowpass_f`, "
            "`highshelf`, `lowshelf`, `band`, `graph`") +
         at("4:8", "note", "did you mean `lowpass`?"),
     opened + error_line(4, "Unknown filter type."), "", 1},
    {"an option misspelt", "file bank\noption mkplt\nvoice Pad St 0 36 96\n",
     at("2:8", "error", "Unknown option.") +
         at("2:8", "note",
            "`mkplt` is not one of `lowfreq`, `mindba`, `debug`, `logws`, `mkplot`, `plotfreq`, "
            "`plotpause`") +
         at("2:8", "note", "did you mean `mkplot`?"),
     error_line(2, "Unknown option."), "", 1},
    {"a category written out", "file bank\nvoice Pad Strings 0 36 96\n",
     at("2:11", "error", "Unknown Category.") +
         at("2:11", "note",
            "`Strings` is not one of `--`, `Pf`, `Cp`, `Or`, `Gt`, `Ba`, `St`, `En`, `Br`, `Rd`, "
            "`Pi`, `Ld`, `Pd`, `Fx`, `Et`, `Pc`, `Se`, `Dr`, `Sc`, `Vo`, `Co`, `Wv`, `Sq`") +
         at("2:11", "note", "did you mean `St`?"),
     opened + error_line(2, "Unknown Category."), "", 1},
    {"a condition's operator the other way round", wave_set + "split 12\ncondition => 4\n",
     at("5:11", "error", "Operator must be one of =, <, <=, >, >=, %, not, and, or .") +
         at("5:11", "note",
            "`=>` is not one of `=`, `<`, `<=`, `>`, `>=`, `%`, `not`, `and`, `or`") +
         at("5:11", "note", "did you mean `>=`?"),
     opened + error_line(5, "Operator must be one of =, <, <=, >, >=, %, not, and, or ."), "", 1},
    {"a formant type with none near it", wave_set + "formant wobble 440 6 1\n",
     at("4:9", "error", "Unknown formant type.") +
         at("4:9", "note",
            "`wobble` is not one of `cos`, `triangle`, `highpass`, `lowpass`, `highshelf`, "
            "`lowshelf`, `band`, `graph`"),
     opened + error_line(4, "Unknown formant type."), "", 1},
    {"a statement misspelt", voice + "sett\n",
     at("3:1", "error", "Expecting set or wave.") +
         at("3:1", "note", "`sett` is not one of `set`, `wave`") +
         at("3:1", "note", "did you mean `set`?"),
     opened + error_line(3, "Expecting set or wave."), "", 1},
    {"a formant before a filter", wave_set + "formant cos 440 6 1\nfilter lowpass 0 -6\nsplit 12\n",
     at("5:1", "error", "Expecting formant, gpoint, or split.") +
         at("5:1", "note",
            "`filter` is out of place: a wave set's sections follow its `set` in the order "
            "offsets, filters, formants, splits, and come before the voice's explicit waves"),
     opened + error_line(5, "Expecting formant, gpoint, or split."), "", 1},
    {"a description without its file line", "voice Pad St 0 36 96\nset\n",
     at("1:1", "error", "Expecting file.") +
         at("1:1", "note", "`voice` comes too soon: a description starts with `file NAME`"),
     "", error_line(1, "Expecting file."), 1},
    {"a scale without points before a formant in its place",
     wave_set + "offset 1 -3\nscale level\nformant cos 440 6 1\nsplit 12\n",
     at("6:1", "error", "Expecting point.") +
         at("6:1", "note", "`formant` comes too soon: a `scale` needs at least one `point`"),
     opened + error_line(6, "Expecting point."), "", 1},
    {"a split without conditions before the next split", wave_set + "split 12\nsplit 6\n",
     at("5:1", "error", "Expecting note or condition.") +
         at("5:1", "note", "`split` comes too soon: a `split` needs at least one `condition`"),
     opened + error_line(5, "Expecting note or condition."), "", 1},
    {"an option after a voice", voice + "option debug\n",
     at("3:1", "error", "Expecting set or wave.") +
         at("3:1", "note", "`option` is out of place: options come before the first voice"),
     opened + error_line(3, "Expecting set or wave."), "", 1},
    {"a comment longer than 119 characters spills into a statement",
     wave_set + long_comment + "split 12\n",
     at("4:120", "warning", "comment line longer than 119 characters") +
         at("4:120", "note",
            "lines are read in pieces of 119 characters: from here on the comment is read as a "
            "statement of its own") +
         at("4:120", "note",
            "break the comment into lines of at most 119 characters, each starting with `#`") +
         at("4:120", "error", "Expecting offset, filter, formant or split.") +
         at("4:120", "note",
            "this is the end of a comment line longer than 119 characters: lines are read in "
            "pieces of 119 characters, and the rest of the comment is read as a statement") +
         at("4:120", "note",
            "break the comment into lines of at most 119 characters, each starting with `#`"),
     opened + error_line(5, "Expecting offset, filter, formant or split."), "", 1},
    {"a byte-order mark before the first word",
     "\xEF\xBB\xBF"
     "file bank\n",
     at("1:1", "error", "Expecting file.") +
         at("1:1", "note",
            "the description begins with a byte-order mark, invisible in most editors, so its "
            "first word reads `file` with three bytes before it") +
         at("1:1", "note", "save the description as UTF-8 without a byte-order mark"),
     "", error_line(1, "Expecting file."), 1},
    {"a comment after a statement's words", wave_set + "offset 1 -3 # louder\n",
     at("4:13", "error", "Incorrect number of arguments.") +
         at("4:13", "note",
            "`#` is a word of the statement: `#` starts a comment only in column 1") +
         at("4:13", "note", "put the comment on a line of its own, with `#` in column 1"),
     opened + error_line(4, "Incorrect number of arguments."), "", 1},
    {"an indented comment", voice + "  # note\nset\n",
     at("3:3", "error", "Expecting set or wave.") +
         at("3:3", "note",
            "`#` starts a comment only in column 1; after blanks, `#` is read as a statement's "
            "first word") +
         at("3:3", "note", "remove the blanks before `#`"),
     opened + error_line(3, "Expecting set or wave."), "", 1},
    {"a point written frequency first, as gpoint is",
     wave_set + "offset 1 -3\nscale level\npoint 261.63 -6\n",
     at("6:14", "error", "Frequency must be increasing.") +
         at("6:14", "note",
            "`-6` is not above 65.4064 Hz, the voice's low note, where the scale begins") +
         at("6:14", "note",
            "the words look swapped: `point` takes the value first, then the frequency"),
     opened + error_line(6, "Frequency must be increasing."), "", 1},
    {"a first point below the voice's low note",
     wave_set + "offset 1 -3\nscale level\npoint -6 20\n",
     at("6:10", "error", "Frequency must be increasing.") +
         at("6:10", "note",
            "`20` is not above 65.4064 Hz, the voice's low note, where the scale begins"),
     opened + error_line(6, "Frequency must be increasing."), "", 1},
    {"a rising slope on a lowpass: 12 dB per octave meant as a cut",
     wave_set + "filter lowpass 2 12\nsplit 24\ncondition < 8\n",
     at("4:18", "warning", "rising slope on a lowpass: harmonics above the corner get louder") +
         at("4:18", "note",
            "`12` dB are added per octave above it; a slope that cuts is negative, such as `-12`"),
     opened + summary(1, 3, 1786), "", 0},
    {"a falling slope on a highpass formant",
     wave_set + "formant highpass 200 6\nsplit 24\ncondition < 8\n",
     at("4:22", "warning", "falling slope on a highpass: harmonics below the edge get louder") +
         at("4:22", "note",
            "`6` dB are added per octave below it; a slope that cuts is negative, such as `-6`"),
     opened + summary(1, 3, 1786), "", 0},
    {"an empty description", "",
     at("1:1", "error", "End of file while looking for file.") +
         at("1:1", "note", "the description ends where one of these was still needed: `file`"),
     "", "Error (line 0):  End of file while looking for file.\n", 1},
    {"the end of the description in the middle of a voice", voice,
     at("2:1", "error", "End of file while looking for set or wave.") +
         at("2:1", "note",
            "the description ends where one of these was still needed: `set`, `wave`"),
     opened + error_line(2, "End of file while looking for set or wave."), "", 1},
    {"a line of exactly 119 characters shifts the log's line numbers, not the editor's",
     "#" + std::string(118, '-') + "\n" + wave_set + "split 12 x\n",
     at("5:1", "error", "Incorrect number of arguments.") +
         at("5:1", "note", "the statement as read: `split 12 x`"),
     opened + error_line(6, "Incorrect number of arguments."), "", 1},
    {"a tab counts as one column", wave_set + "\tsplit\t0\n",
     at("4:8", "error", "Notes must be between 1 and 128.") +
         at("4:8", "note", "read `0`; the range is 1 to 128, or `list`"),
     opened + error_line(4, "Notes must be between 1 and 128."), "", 1},
    {"the header: a file name too long", "file averylongname\n",
     at("1:6", "error", "Filename length must be <= 8.") +
         at("1:6", "note", "`averylongname` has 13 characters; a bank's name has at most 8"),
     "", error_line(1, "Filename length must be <= 8."), 1},
    {"the header: an option's value out of range", "file bank\noption lowfreq 9\nvoice Pad St\n",
     at("2:16", "error", "Lowfreq must be <= 8") +
         at("2:16", "note", "read `9`; the range is 0.01 to 8"),
     error_line(2, "Lowfreq must be <= 8"), "", 1},
    {"voices: a name too long", "file bank\nvoice AVeryLongVoiceName St 0\n",
     at("2:7", "error", "Name > 12 chars.") +
         at("2:7", "note", "`AVeryLongVoiceName` has 18 characters; a voice's name has at most 12"),
     opened + error_line(2, "Name > 12 chars."), "", 1},
    {"wave-set statements: a scale of something an offset has not",
     wave_set + "offset 1 -3\nscale volume\n",
     at("5:7", "error", "Can only scale level or phase for an offset.") +
         at("5:7", "note", "`volume` is not one of `level`, `phase`"),
     opened + error_line(5, "Can only scale level or phase for an offset."), "", 1},
    {"wave-set statements: notes of a split with a gap between them",
     wave_set + "split list\nnote 40 36 44\nnote 50 46 55\n",
     at("6:9", "error", "Must have current low = previous high + 1.") +
         at("6:9", "note",
            "`46` leaves a gap or an overlap: the note before ends at 44, so this one begins at "
            "45"),
     opened + error_line(6, "Must have current low = previous high + 1."), "", 1},
    {"voices: a bend out of range", "file bank\nvoice Pad St 200 36 96\n",
     at("2:14", "error", "Bend must be >= 0 and < 128.") +
         at("2:14", "note", "read `200`; the range is 0 to 127"),
     opened + error_line(2, "Bend must be >= 0 and < 128."), "", 1},
    {"explicit waves: a level above 0 dB",
     "file bank\nvoice Tone St 0\nwave\nsample 60 0 127\nharmonic 1 5\n",
     at("5:12", "error", "Level must be between -90.0 and 0.0 (dba).") +
         at("5:12", "note", "read `5`; the range is -90 to 0 dB"),
     opened + error_line(5, "Level must be between -90.0 and 0.0 (dba)."), "", 1},
    {"explicit waves: the log's warning reaches the terminal too",
     "file bank\nvoice Tone St 0\nwave\nsample 60 0 127\nharmonic 1 0\nharmonic 200 -20\n",
     at("6:10", "warning", "Harmonic too high, may alias.") +
         at("6:10", "note",
            "harmonic `200` is kept, but may fold back to a lower pitch at the top of the "
            "sample's key range"),
     opened + "Warning (line 6):  Harmonic too high, may alias.\n" + summary(1, 1, 342), "", 0},
    {"voices whose names share their first five characters give waves of equal names",
     "file bank\nvoice Brass Br 0 36 96\nset\nsplit 24\ncondition < 8\n"
     "voice BrassSoft Br 0 36 96\nset\nsplit 24\ncondition < 8\n",
     at("6:7", "warning", "wave `Brass1` has the name of a wave of the voice `Brass`") +
         at("6:7", "note",
            "a wave is named after the first five characters of its voice's name and its place "
            "in the voice: the sampler shows two waves `Brass1`, and samples of equal names, "
            "such as `Brass124`") +
         at("6:7", "note", "name the voice so that its first five characters differ from `Brass`"),
     opened + summary(2, 6, 3572), "", 0},
    {"a wave normalised per voice 13 dB below the loudest",
     "file bank\nvoice Pad Pd 0 48 72 voice\nwave\nsample 60 48 72\nharmonic 1 0\n"
     "wave\nsample 60 48 72\nharmonic 1 -13\n",
     at("2:22", "warning", "wave `Pad2` peaks 13.0 dB below full scale") +
         at("2:22", "note",
            "the voice is normalised per voice: every sample is divided by the loudest point of "
            "the voice, in the wave `Pad1`, so this wave keeps its level below it") +
         at("2:22", "note",
            "if each wave is meant to reach full scale, end the `voice` statement with `sample`"),
     opened + summary(2, 2, 684), "", 0},
    {"a wave normalised per voice 11 dB below the loudest is no surprise",
     "file bank\nvoice Pad Pd 0 48 72 voice\nwave\nsample 60 48 72\nharmonic 1 0\n"
     "wave\nsample 60 48 72\nharmonic 1 -11\n",
     "", opened + summary(2, 2, 684), "", 0},
    {"a quiet wave normalised per sample reaches full scale",
     "file bank\nvoice Pad Pd 0 48 72 sample\nwave\nsample 60 48 72\nharmonic 1 0\n"
     "wave\nsample 60 48 72\nharmonic 1 -13\n",
     "", opened + summary(2, 2, 684), "", 0},
    {"samples of one wave sharing keys",
     "file bank\nvoice Tone Wv 0 36 84\nwave\nsample 48 36 59\nharmonic 1 0\n"
     "sample 72 55 84\nharmonic 1 0\n",
     at("6:11", "warning",
        "sample `Tone148` shares keys 55 to 59 with `Tone130` of the same wave") +
         at("6:11", "note",
            "`Tone130` plays keys 36 to 59, this sample keys 55 to 84: a key in both ranges calls "
            "up both samples, where a key split gives every key one"),
     opened + summary(1, 2, 854), "", 0},
    {"samples reaching below and above the voice's range",
     "file bank\nvoice Tone Wv 0 36 84\nwave\nsample 48 30 59\nharmonic 1 0\n"
     "sample 72 60 90\nharmonic 1 0\n",
     at("4:11", "warning",
        "the keys of sample `Tone130`, 30 to 59, reach outside its voice's range, 36 to 84") +
         at("4:11", "note",
            "the voice's range is the low and high notes of its `voice` statement; widen it, or "
            "narrow the sample's") +
         at("6:14", "warning",
            "the keys of sample `Tone148`, 60 to 90, reach outside its voice's range, 36 to 84") +
         at("6:14", "note",
            "the voice's range is the low and high notes of its `voice` statement; widen it, or "
            "narrow the sample's"),
     opened + summary(1, 2, 854), "", 0},
    {"wave-set statements: a word that is not a number", wave_set + "split 1x\n",
     at("4:7", "error", "Notes bad number.") + at("4:7", "note", "`1x` is not a whole number"),
     opened + error_line(4, "Notes bad number."), "", 1},
    {"expanding wave sets: a message that names a wave and no line",
     wave_set + "split 12\ncondition > 1000\n",
     "kalvox: error: Sample with no harmonics.\nkalvox: note: while making the wave `Pad1`\n",
     opened + "Error (wave Pad1):  Sample with no harmonics.\n", "", 1},
};

// run_description does the run. The log, standard output and status are held to their byte-exact
// earlier values, so only standard error carries the new diagnostics.
TEST(TerminalDiagnostics, EveryMistakeOnStandardErrorWithTheLogAsBefore) {
  for (const mistake& c : mistakes) {
    SCOPED_TRACE(c.what);
    run_result r = run_description(c.description);
    EXPECT_EQ(r.stderr_text, c.stderr_text);
    EXPECT_EQ(r.log, c.log);
    EXPECT_EQ(r.stdout_text, c.printed);
    EXPECT_EQ(r.status, c.status);
  }
}

// The first line of standard error as an editor's list of errors reads it:
// the file, line and column it jumps to.
std::string editor_jump(const temp_dir& dir) {
  // Vim runs with no configuration and in silent Ex mode, and -q loads errors.txt as its error
  // list. It writes the first entry's buffer name, line and column as "name:line:col" to jump.txt,
  // then quits. Standard input is /dev/null so that it never waits for keys.
  std::string cmd = "cd '" + dir.path() +
                    "' && vim -u NONE -N -es -q errors.txt -c 'let e = getqflist()[0] | "
                    "call writefile([bufname(e.bufnr) . \":\" . e.lnum . \":\" . e.col], "
                    "\"jump.txt\")' -c 'qa!' </dev/null >/dev/null 2>&1";
  // A vim that is missing or fails gives a string that no "desc.txt:" place can equal, so the case
  // fails instead of passing unchecked.
  if (std::system(cmd.c_str()) != 0) return "vim failed";
  std::string jump = dir.read_text("jump.txt");
  // writefile ends its line with a newline; dropping it leaves the bare "name:line:col" for
  // comparison.
  if (!jump.empty() && jump.back() == '\n') jump.pop_back();
  return jump;
}

TEST(TerminalDiagnostics, AnEditorJumpsToTheLineAndColumn) {
  for (const mistake& c : mistakes) {
    // Only cases whose first diagnostic carries a place. Those starting "kalvox:", such as the
    // wave made from a split with no harmonics, have no line to jump to.
    if (c.stderr_text.compare(0, 9, "desc.txt:") != 0) continue;
    SCOPED_TRACE(c.what);
    temp_dir dir;
    write_description_and_template(dir, c.description);
    run_result r = run_in(dir, {"desc.txt"});
    dir.write("errors.txt", r.stderr_text);
    // The place is everything before the first ": ", for instance "desc.txt:4:8" for the tab case.
    // There the tab before `split` and the one after it each count as one column, so `0` sits at
    // column 8, and vim's reading must agree.
    const std::string first = r.stderr_text.substr(0, r.stderr_text.find(": "));
    EXPECT_EQ(editor_jump(dir), first);
  }
}

// Only the description is written and no init.s1m, so the run finds no template. Such failures
// belong to no line: standard error names the program instead of a place, and its note gives the
// command line's form.
TEST(TerminalDiagnostics, FailuresWithoutALine) {
  temp_dir dir;
  dir.write("desc.txt", wave_set + "split 12\ncondition < 8\n");
  run_result no_template = run_in(dir, {"desc.txt"});
  EXPECT_EQ(no_template.stderr_text,
            "kalvox: error: Cannot open init.s1m for reading.\n"
            "kalvox: note: the template is init.s1m in the current folder unless its path follows "
            "the description's name: kalvox DESCRIPTION TEMPLATE\n");
  // The bank's name was read before the template failed, so the log exists and holds the error
  // after its opening line.
  EXPECT_EQ(no_template.log, opened + "Error:  Cannot open init.s1m for reading.\n");
  EXPECT_EQ(no_template.status, 1);

  // missing.txt is never written, so the description itself cannot be opened. Its error then goes
  // to standard output, with the usage hint on standard error.
  run_result no_description = run_in(dir, {"missing.txt"});
  EXPECT_EQ(no_description.stderr_text,
            "kalvox: error: Cannot open input file.\n"
            "kalvox: note: the description is the first word of the command line: kalvox "
            "DESCRIPTION [TEMPLATE]\n");
  EXPECT_EQ(no_description.stdout_text, "Error:  Cannot open input file.\n");
  EXPECT_EQ(no_description.status, 1);
}

// A description named with its folder is named so on the terminal: the
// editor finds it from where kalvox ran.
TEST(TerminalDiagnostics, TheDescriptionAsNamedOnTheCommandLine) {
  // An empty description fails at once at 1:1, as in the table's empty case; here only the
  // spelling of the name matters.
  temp_dir dir;
  write_description_and_template(dir, "");
  run_result r = run_in(dir, {"./desc.txt"});
  // Only the first line is compared: the name must stay "./desc.txt", as given on the command
  // line, for an editor started in that folder to open it.
  EXPECT_EQ(r.stderr_text.substr(0, r.stderr_text.find('\n')),
            "./desc.txt:1:1: error: End of file while looking for file.");
}

}  // namespace terminal_diagnostics_test
