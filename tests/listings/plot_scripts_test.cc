// Option mkplot: one gnuplot script per wave, named after it, drawing one
// line per sample; and real gnuplot drawing every script of a bank.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace plot_scripts_test {

// Levels chosen so that every plotted number is exact: one harmonic per
// sample starting on its peak (phase 0.25), the loudest at 0 dB, so the
// voice maximum is 1 and its level 0; and frequencies that are powers of
// two, whole octaves on the plot.
const std::string three_samples =
    "voice Tone Wv 0 0 127 voice\n"
    "wave\n"
    "sample 69 69 69 512\nharmonic 1 0 0.25\n"
    "sample 60 60 60 256\nharmonic 1 -20 0.25\nharmonic 3 -40 0.25\n"
    "sample 80 80 80 1024\nharmonic 2 -6.5 0.25\n";

const std::string one_sample =
    "wave\n"
    "sample 69 69 69 512\nharmonic 1 0 0.25\n";

const std::string head =
    "set ylabel 'Sample'\n"
    "set zlabel 'Level'\n"
    "set ticslevel 0\n"
    "set border 4095\n"
    "set grid xtics ytics ztics\n"
    "set view 50, 10, 1, 1\n";

struct script_case {
  const char* what;
  std::string options;
  std::string script;  // Tone1.plt
};

TEST(PlotScripts, ScriptOfAWave) {
  const script_case cases[] = {
      {"octaves", "option mkplot\n",
       "set xlabel 'Octave'\n" + head +
           "set title 'Samples / Octaves / Levels - Tone1'\n"
           "splot[0:11][1:3][-100:0]\\\n"
           "'-' notitle with linespoints,\\\n"
           "'-' notitle with linespoints,\\\n"
           "'-' notitle with linespoints\n"
           "5 1 0\ne\n"
           "4 2 -20\n5.58496 2 -40\ne\n"
           "7 3 -6.5\ne\n"},
      {"hertz", "option plotfreq\noption mkplot\n",
       "set xlabel 'Frequency'\n" + head +
           "set title 'Samples / Frequencies / Levels - Tone1'\n"
           "splot[0:25000][1:3][-100:0]\\\n"
           "'-' notitle with linespoints,\\\n"
           "'-' notitle with linespoints,\\\n"
           "'-' notitle with linespoints\n"
           "512 1 0\ne\n"
           "256 2 -20\n768 2 -40\ne\n"
           "2048 3 -6.5\ne\n"},
      {"with a pause", "option mkplot\noption plotpause\n",
       "set xlabel 'Octave'\n" + head +
           "set title 'Samples / Octaves / Levels - Tone1'\n"
           "splot[0:11][1:3][-100:0]\\\n"
           "'-' notitle with linespoints,\\\n"
           "'-' notitle with linespoints,\\\n"
           "'-' notitle with linespoints\n"
           "5 1 0\ne\n"
           "4 2 -20\n5.58496 2 -40\ne\n"
           "7 3 -6.5\ne\n"
           "pause -1 \"hit return to exit\"\n"},
  };
  for (const script_case& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    write_description_and_template(dir, "file bank\n" + c.options + three_samples);
    run_result r = run_in(dir, {"desc.txt"});
    ASSERT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(dir.read_text("Tone1.plt"), c.script);
  }
}

// A wave of one sample still needs a depth axis to draw on; its clause is
// the last one, with no continuation.
TEST(PlotScripts, WaveOfOneSample) {
  temp_dir dir;
  write_description_and_template(dir, "file bank\noption mkplot\nvoice Tone Wv\n" + one_sample);
  run_result r = run_in(dir, {"desc.txt"});
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(dir.read_text("Tone1.plt"),
            "set xlabel 'Octave'\n" + head +
                "set title 'Samples / Octaves / Levels - Tone1'\n"
                "splot[0:11][1:2][-100:0]\\\n"
                "'-' notitle with linespoints\n"
                "5 1 0\ne\n");
}

// Each sample is drawn at its level after normalisation: by its own peak,
// or by the loudest sample of the voice.
TEST(PlotScripts, LevelsAfterNormalisation) {
  const std::string two_samples =
      "wave\nsample 69 69 69 512\nharmonic 1 0 0.25\nsample 70 70 70 512\nharmonic 1 -20 0.25\n";
  struct {
    const char* normalisation;
    const char* data;
  } const cases[] = {
      {"sample", "5 1 0\ne\n5 2 0\ne\n"},
      {"voice", "5 1 0\ne\n5 2 -20\ne\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.normalisation);
    temp_dir dir;
    write_description_and_template(dir, "file bank\noption mkplot\nvoice Tone Wv 0 0 127 " +
                                            std::string(c.normalisation) + "\n" + two_samples);
    ASSERT_EQ(run_in(dir, {"desc.txt"}).status, 0);
    std::string script = dir.read_text("Tone1.plt");
    EXPECT_EQ(script.substr(script.find("linespoints\n") + 12), c.data);
  }
}

// Every wave of every voice gets its script; a later wave of the same
// name replaces an earlier one's.
TEST(PlotScripts, OneScriptPerWaveNamedAfterIt) {
  temp_dir dir;
  write_description_and_template(
      dir, "file bank\noption mkplot\n"
           "voice Tone Wv 0 60 72\nset\nsplit 12\ncondition < 3\n" + one_sample +
           "voice Tone Wv\n" + one_sample + "voice Other Wv\n" + one_sample);
  run_result r = run_in(dir, {"desc.txt"});
  ASSERT_EQ(r.status, 0) << r.log;
  EXPECT_EQ(r.files, (std::vector<std::string>{"Other1.plt", "Tone1.plt", "Tone2.plt", "bank.log",
                                               "bank.s1m", "desc.txt", "init.s1m"}));
  // The second voice's Tone1, of one sample, replaced the first's of two.
  EXPECT_NE(dir.read_text("Tone1.plt").find("[1:2][-100:0]\\\n'-' notitle with linespoints\n5 1 0\ne\n"),
            std::string::npos);
}

// A script that cannot be written ends the run; the message names the
// script's own wave, in whichever voice.
TEST(PlotScripts, ScriptThatCannotBeWritten) {
  struct {
    const char* what;
    std::string description;
    const char* log_tail;
  } const cases[] = {
      {"last voice", "voice Tone Wv\n" + one_sample + one_sample,
       "Error (wave Tone1):  Cannot open plot file.\n"},
      {"earlier voice", "voice Tone Wv\n" + one_sample + "voice Other Wv\n" + one_sample,
       "Error (wave Tone1):  Cannot open plot file.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    write_description_and_template(dir, "file bank\noption mkplot\n" + c.description);
    std::filesystem::create_directory(dir.file("Tone1.plt"));
    run_result r = run_in(dir, {"desc.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.log, std::string("Output File:  bank.s1m\n") + c.log_tail);
    EXPECT_FALSE(r.bank_exists);
  }
}

// A plot script is named after its wave, so after the first five
// characters of its voice's name: a name that would put the script outside
// the current folder is refused, and nothing is written anywhere. A "/"
// after the fifth character never reaches the wave's name.
TEST(PlotScripts, AWaveNameThatLeavesTheFolderIsRefused) {
  struct {
    const char* voice;
    const char* wave;
    const char* outside;  // where the script would have gone, from the folder
  } const cases[] = {
      {"../ab", "../ab1", "../ab1.plt"},
      {"/tmp/", "/tmp/1", "/tmp/1.plt"},
      {"./../qx", "./../1", "../1.plt"},
      {"a/b", "a/b1", "a/b1.plt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.voice);
    // The folder's own folder: a script up and out of it lands here.
    temp_dir above;
    const std::string folder = above.file("run");
    std::filesystem::create_directories(folder + "/a");
    const std::string outside = c.outside[0] == '/' ? c.outside : folder + "/" + c.outside;
    const bool was_there = std::filesystem::exists(outside);
    temp_dir dir;
    std::filesystem::remove(dir.path());
    std::filesystem::create_directory_symlink(folder, dir.path());
    write_description_and_template(dir, std::string("file bank\noption mkplot\nvoice ") + c.voice +
                                            " Or\n" + one_sample);
    dir.write("bank.s1m", std::string("the earlier bank"));
    run_result r = run_in(dir, {"desc.txt"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.stdout_text, "");
    EXPECT_EQ(r.log, std::string("Output File:  bank.s1m\nError (wave ") + c.wave +
                         "):  Cannot open plot file: the wave's name leads out of the folder.\n");
    EXPECT_NE(r.stderr_text.find("note: a plot script is named after its wave"), std::string::npos)
        << r.stderr_text;
    EXPECT_EQ(dir.read_text("bank.s1m"), "the earlier bank");
    if (!was_there) {
      EXPECT_FALSE(std::filesystem::exists(outside)) << outside;
    }
    EXPECT_EQ(above.list(), std::vector<std::string>{"run"});
  }

  temp_dir dir;
  write_description_and_template(dir, "file bank\noption mkplot\nvoice Abcde/x Or\n" + one_sample);
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 0) << r.log;
  EXPECT_TRUE(dir.exists("Abcde1.plt"));
}

}  // namespace plot_scripts_test
