#include "reader/line_reader.h"

#include <cstdio>
#include <cstring>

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

namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Stores the first eight words of line; a ninth and later ones are dropped.
void split_words() {
  argc = 0;
  const char* p = line;
  while (argc < max_words) {
    while (*p != '\0' && is_blank(*p)) ++p;
    if (*p == '\0') break;
    const char* start = p;
    while (*p != '\0' && !is_blank(*p)) ++p;
    std::size_t n = static_cast<std::size_t>(p - start);
    std::memcpy(argsv[argc], start, n);
    argsv[argc][n] = '\0';
    ++argc;
  }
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
    split_words();
    if (argc == 0) continue;
    if (line[0] == '#') continue;
    std::size_t n = std::strlen(arg1);
    if (arg1[n - 1] == ':') arg1[n - 1] = '\0';
    return 1;
  }
}
