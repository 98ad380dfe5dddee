#include "reader/line_reader.h"

#include <cstdio>
#include <cstring>

#include "core/diagnostics.h"
#include "core/errex.h"
#include "core/file_io.h"
#include "core/run_context.h"

char line[line_size];
char arg1[line_size], arg2[line_size], arg3[line_size], arg4[line_size];
char arg5[line_size], arg6[line_size], arg7[line_size], arg8[line_size];
char* argsv[max_words];
int argc;

void set_argsv() {
  char* words[max_words] = {arg1, arg2, arg3, arg4, arg5, arg6, arg7, arg8};
  for (int k = 0; k < max_words; ++k) argsv[k] = words[k];
}

int word_number(const char* word) {
  for (int k = 0; k < max_words; ++k)
    if (argsv[k] == word) return k + 1;
  return 0;
}

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Stores the first eight words of line, and the editor's column of each;
// a ninth and later ones are dropped.
void split_words(statement_place& place, int piece_at) {
  argc = 0;
  const char* p = line;
  while (argc < max_words) {
    while (*p != '\0' && is_blank(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    place.columns[argc] = piece_at + static_cast<int>(start - line) + 1;
    while (*p != '\0' && !is_blank(*p)) ++p;
    std::size_t n = static_cast<std::size_t>(p - start);
    std::memcpy(argsv[argc], start, n);
    argsv[argc][n] = '\0';
    ++argc;
  }
}

// Legal, and almost never meant: the comment's end is read as a statement.
void warn_long_comment(run_context& m, int column) {
  warn(m, 0, column, "comment line longer than 119 characters",
       {"lines are read in pieces of 119 characters: from here on the comment is read as a "
        "statement of its own",
        "break the comment into lines of at most 119 characters, each starting with `#`"});
}

}  // namespace

int get_input(run_context& m) {
  for (;;) {
    int read = io_read_line(line, line_size, m.in_fp);
    // A description that cannot be read to its end is not taken for a
    // shorter one: its later voices would be lost without a word.
    if (read < 0) errex(m, 1, "Cannot read input file.");
    if (read == 0) return 0;
    m.linecnt += 1;
    statement_place& place = m.place;
    const bool starts_line = place.piece_at == 0;
    if (starts_line) {
      place.lines_seen += 1;
      place.comment_line = line[0] == '#';
    }
    place.line = place.lines_seen;
    place.rest_of_comment = !starts_line && place.comment_line;
    const int piece_at = place.piece_at;
    const std::size_t length = std::strlen(line);
    place.piece_at = length > 0 && line[length - 1] == '\n' ? 0 : piece_at + static_cast<int>(length);
    split_words(place, piece_at);
    place.words = argsv;
    place.word_count = &argc;
    if (argc == 0) continue;
    if (place.rest_of_comment && line[0] != '#') warn_long_comment(m, piece_at + 1);
    if (line[0] == '#') continue;
    std::size_t n = std::strlen(arg1);
    if (arg1[n - 1] == ':') arg1[n - 1] = '\0';
    return 1;
  }
}
