// The guess behind "did you mean": a musician's slip finds the word meant,
// and a word that is nothing like any choice gets no guess at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/diagnostics.h"

namespace closest_choice_test {

const std::vector<std::string> filter_types = {"cos",      "triangle",  "highpass", "lowpass", "lowpass_f",
                                               "highshelf", "lowshelf", "band",     "graph"};
const std::vector<std::string> operators = {"=", "<", "<=", ">", ">=", "%", "not", "and", "or"};
const std::vector<std::string> categories = {"--", "Pf", "St", "Sq", "Se", "Br"};

struct guess {
  const char* word;
  const std::vector<std::string>* choices;
  const char* expected;  // "" for no guess
};

TEST(ClosestChoice, SlipsAndStrangers) {
  const guess cases[] = {
      {"lowpas", &filter_types, "lowpass"},      // a letter left out
      {"hihgpass", &filter_types, "highpass"},   // two letters swapped
      {"Lowpass", &filter_types, "lowpass"},     // a capital
      {"lowpass_ff", &filter_types, "lowpass_f"},
      {"wobble", &filter_types, ""},             // nothing near
      {"=>", &operators, ">="},                  // the other way round
      {"x", &operators, ""},                     // one letter is no slip of another
      {"nto", &operators, "not"},
      {"Strings", &categories, "St"},            // the name the code begins
      {"Zz", &categories, ""},
      {"higpas", &filter_types, "highpass"},  // two slips in six letters: the allowance
      // One slip beyond the allowance (a slip for every three letters, at
      // least one): no guess.
      {"low", &filter_types, ""},        // two slips from `cos`
      {"allpass", &filter_types, ""},    // three slips from `lowpass`
      {"bass", &filter_types, ""},       // two slips from `band`
  };
  for (const guess& g : cases) {
    SCOPED_TRACE(g.word);
    EXPECT_EQ(closest_choice(g.word, *g.choices), g.expected);
  }
}

}  // namespace closest_choice_test
