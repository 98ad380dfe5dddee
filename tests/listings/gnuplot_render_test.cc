// The plot scripts as gnuplot itself reads them: every script of a bank
// renders to an image without complaint, one plotted line per sample.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/run_kalvox.h"

using namespace kalvox_test;

namespace gnuplot_render_test {

bool have_gnuplot() { return std::system("command -v gnuplot >/dev/null 2>&1") == 0; }

// A bank of three waves in two voices: one of a single sample, one of many
// generated samples, one of a few explicit ones.
const std::string voices =
    "voice Lone Wv\nwave\nsample 69 69 69\nharmonic 1 0\nharmonic 2 -12 0.25\n"
    "voice Str St 0 36 96\nset\nfilter lowpass 0 -6\nsplit 12\ncondition % 2 1\n"
    "wave\nsample 40 40 40\nharmonic 1 -3\nsample 52 52 52\nharmonic 2 -3\n"
    "sample 64 64 64\nharmonic 3 -3\n";

struct wave_plot {
  const char* name;
  int samples;
};

const wave_plot plots[] = {{"Lone1", 1}, {"Str1", 6}, {"Str2", 3}};

int count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

TEST(GnuplotRender, EveryScriptDrawsOneLinePerSample) {
  if (!have_gnuplot()) GTEST_SKIP() << "gnuplot is not installed";
  struct {
    const char* options;
    const char* prompt;  // what the script's pause prints, standard input closed
  } const cases[] = {
      {"option mkplot\n", ""},
      {"option mkplot\noption plotfreq\n", ""},
      {"option mkplot\noption plotpause\n", "hit return to exit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    temp_dir dir;
    write_description_and_template(dir, "file bank\n" + std::string(c.options) + voices);
    ASSERT_EQ(run_in(dir, {"desc.txt"}).status, 0);
    for (const wave_plot& p : plots) {
      SCOPED_TRACE(p.name);
      const std::string name = p.name;
      // The output is set before the script is loaded, as a user would to
      // keep the picture.
      const std::string cmd = "cd '" + dir.path() + "' && gnuplot -e \"set terminal svg; set output '" +
                              name + ".svg'\" " + name + ".plt </dev/null >out.txt 2>err.txt";
      int status = std::system(cmd.c_str());
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 0);
      EXPECT_EQ(dir.read_text("out.txt"), "");
      EXPECT_EQ(dir.read_text("err.txt"), c.prompt);
      const std::string svg = dir.read_text(name + ".svg");
      EXPECT_EQ(count(svg, "<g id=\"gnuplot_plot_"), p.samples);
    }
  }
}

}  // namespace gnuplot_render_test
