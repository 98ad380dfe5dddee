// Hostile descriptions, odd templates and folders, and the bank at its
// limits. Every run ends either with a complete bank (status 0, every
// allocation released) or with exactly one message in its own form (status
// 1); a refused run leaves a bank of an earlier run byte for byte as it was
// and no temporary file anywhere in the folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/bank_view.h"
#include "support/run_kalvox.h"

namespace fs = std::filesystem;
using namespace kalvox_test;
using namespace std::string_literals;

namespace {

// A bank of an earlier run: every byte value, so that any rewrite shows.
const std::string earlier_bank = [] {
  // Every byte value, from 0 to 255, appears twice after the text prefix, NUL and newline among
  // them, so a rewrite, a truncation at NUL or a text-mode conversion of the bank all show up as a
  // difference.
  std::string b = "an earlier bank, whole:";
  for (int i = 0; i < 512; ++i) b += static_cast<char>(i & 0xFF);
  return b;
}();

// The first line of the log once the output file is named; every refusal that comes after that
// point expects its message to follow this line.
const std::string opened = "Output File:  bank.s1m\n";

// The smallest voice: one wave of one 441 Hz sample, 204 bytes of data.
const std::string tone_voice = "voice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0\n";

// Joins n copies of s; if n is zero or negative the result is empty.
std::string repeated(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Measures the distance between newlines, leaving out the newline itself: "ab\ncde" gives 2 for
// the first line and then 3 for the tail, so the result is 3; an empty text gives 0.
std::size_t longest_line(const std::string& text) {
  std::size_t longest = 0, start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    longest = std::max(longest, end - start);
  // Counts the piece after the last newline as well; if the text ends in a newline, that piece is
  // empty and adds nothing.
  return std::max(longest, text.size() - start);
}

// Counts newlines only, so a last line without one is not counted: "a\nb" gives 1.
int lines_in(const std::string& text) {
  int n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

// The header plus the data, rounded up to the next multiple of 128, worked in long: with 129 bytes
// in all, (129 + 127) / 128 * 128 gives 256.
std::size_t bank_size(long data_bytes) {
  return static_cast<std::size_t>((static_cast<long>(header_size) + data_bytes + 127) / 128 * 128);
}

// Every name anywhere under the folder that looks like a temporary bank.
std::vector<std::string> temporaries(const temp_dir& dir) {
  std::vector<std::string> found;
  // Walks every level below the folder, so a temporary left in a subfolder such as sub or work is
  // found too.
  for (const auto& e : fs::recursive_directory_iterator(dir.path())) {
    std::string name = e.path().filename().string();
    // Any name that contains ".tmp" anywhere counts, not only names that end with it.
    if (name.find(".tmp") != std::string::npos) found.push_back(e.path().string());
  }
  return found;
}

bool running_as_root() { return geteuid() == 0; }

// File modes do not stop root: run as root, kalvox runs as the user nobody
// instead, to meet them as any user would. The folder and its files are
// first opened to that user; the test then takes away what it means to.
void open_to_a_user(const temp_dir& dir) {
  // Without root the tester's own modes already apply, so nothing needs to be opened up.
  if (!running_as_root()) return;
  // The folder and every file that dir.list() returns become usable by uid 65534; each test then
  // withdraws the one permission it means to check.
  chmod(dir.path().c_str(), 0777);
  for (const std::string& f : dir.list()) chmod(dir.file(f).c_str(), 0666);
}

run_result run_as_a_user(const temp_dir& dir, const std::vector<std::string>& args) {
  // Without root, kalvox runs as the tester, for whom file modes already apply.
  if (!running_as_root()) return run_in(dir, args);
  // The uid and gid become 65534 and the supplementary groups are cleared, so that no group root
  // belongs to can grant access to a file the test has closed off.
  std::vector<std::string> as_nobody = {"--reuid=65534", "--regid=65534", "--clear-groups",
                                        KALVOX_BIN};
  // The run's own arguments come after KALVOX_BIN, so setpriv hands them on to kalvox unchanged.
  as_nobody.insert(as_nobody.end(), args.begin(), args.end());
  return run_in(dir, as_nobody, "bank", "", "/usr/bin/setpriv");
}

// Tests that depend on file modes skip only when they run as root and setpriv is absent.
bool can_run_as_a_user() { return !running_as_root() || fs::exists("/usr/bin/setpriv"); }

// The description, a blank template and an earlier bank, then the run.
run_result run_over_earlier_bank(const temp_dir& dir, const std::string& description) {
  write_description_and_template(dir, description);
  // This overwrites whatever is at bank.s1m, so every run starts with an earlier bank that it must
  // either replace whole or leave alone.
  dir.write("bank.s1m", earlier_bank);
  return run_in(dir, {"desc.txt"});
}

// A refused run: status 1, exactly the message where it belongs, the earlier
// bank untouched, nothing temporary left.
void expect_refusal(const temp_dir& dir, const run_result& r, const std::string& printed,
                    const std::string& log, const std::string& bank = "bank.s1m") {
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, printed);
  EXPECT_EQ(r.log, log);
  // An empty expected log means that no log file may exist at all, not merely an empty one.
  EXPECT_EQ(r.log_exists, !log.empty());
  // bank is a parameter so that runs whose bank lives below the folder, such as work/bank.s1m, can
  // be checked too.
  EXPECT_EQ(dir.read_text(bank), earlier_bank) << "the earlier bank was touched";
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

void expect_refused_run(const std::string& description, const std::string& printed,
                        const std::string& log) {
  // A fresh folder for each call, so no case sees the files of another.
  temp_dir dir;
  run_result r = run_over_earlier_bank(dir, description);
  expect_refusal(dir, r, printed, log);
}

// A complete run over an earlier bank (with "option debug"): the new bank in
// its place, whole, and every allocation released.
void expect_whole_bank(const temp_dir& dir, const run_result& r, int waves, int samples,
                       long bytes) {
  expect_complete(r, waves, samples, bytes);
  // The size has to be exactly what bank_size gives for the reported number of data bytes.
  EXPECT_EQ(r.bank.size(), bank_size(bytes));
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

// ---------------------------------------------------------------------------
// Descriptions that are not what a text editor would leave.

struct refused_description {
  const char* what;
  std::string description;
  std::string printed;  // standard output, before the log exists
  std::string log;
};

// Each case is run on a fresh folder over the earlier bank; a message goes to standard output when
// the refusal comes before the log is opened, and to the log after that.
TEST(HostileInput, DescriptionsRefusedWithOneMessage) {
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
  // SCOPED_TRACE adds the case's description to every failure in this pass.
  for (const refused_description& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused_run(c.description, c.printed, c.log);
  }
}

struct accepted_description {
  const char* what;
  std::string description;
  std::string wave_name;  // the 8 name bytes of the first wave entry
};

TEST(HostileInput, DescriptionsThatStillMakeAWholeBank) {
  // The first two lines hold the bytes 0x80 to 0xBF and 0xC0 to 0xFF, 64 each after the '#'; the
  // third holds the control characters 0x01 to 0x1F without the newline, then DEL.
  std::string high_bytes_1 = "#", high_bytes_2 = "#", controls = "#";
  for (int c = 0x80; c < 0xC0; ++c) high_bytes_1 += static_cast<char>(c);
  for (int c = 0xC0; c < 0x100; ++c) high_bytes_2 += static_cast<char>(c);
  // A newline inside would end the comment and make its tail a statement; NUL is covered by cases
  // of its own.
  for (int c = 1; c < 0x20; ++c)
    if (c != '\n') controls += static_cast<char>(c);
  controls += '\x7F';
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
    // However the description is written, the bank comes out the same: one wave, one sample, 204
    // bytes.
    expect_whole_bank(dir, r, 1, 1, 204);
    // 70016 is 547 × 128, the header and 204 bytes of data rounded up to a multiple of 128.
    ASSERT_EQ(r.bank.size(), 70016u);
    // Six two-byte characters are cut after five bytes, in the middle of a character, so the name
    // ends in a lone 0xC3 before the wave number.
    EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1)), c.wave_name);
  }
}

TEST(HostileInput, DescriptionThatIsAFolder) {
  temp_dir dir;
  // A folder where the description should be; it is refused when opened, before any line is read.
  fs::create_directory(dir.file("desc.txt"));
  // A template of zero bytes at its full size, so that only the description can fail.
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
  dir.write("bank.s1m", earlier_bank);
  run_result r = run_in(dir, {"desc.txt"});
  // The message goes to standard output and no log exists, since no file statement was ever read.
  expect_refusal(dir, r, "Error:  Cannot open input file.\n", "");
  EXPECT_TRUE(fs::is_directory(dir.file("desc.txt")));
}

// A million lines of comments and blanks: every one is counted, and the
// count is right at the far end.
TEST(HostileInput, AMillionLines) {
  std::string million = "file bank\noption debug\n";
  // About 5.5 million bytes (500,000 ten-byte comments, 500,000 one-byte blanks); reserving them
  // up front spares the repeated growth of the string.
  million.reserve(6'000'100);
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

// ---------------------------------------------------------------------------
// Numbers at and beyond their bounds.

TEST(HostileInput, NumbersBeyondTheirBounds) {
  const std::string in_voice = "file bank\nvoice Tone Wv\nwave\nsample 69 69 69 441\n";
  const std::string sample_in = "file bank\nvoice Tone Wv\nwave\n";
  // A 1 followed by 100 zeros, 101 digits, larger than any integer or double the parser could
  // hold.
  const std::string hundred_digits = "1" + std::string(100, '0');
  struct {
    const char* what;
    std::string description;
    // The cases draw the line between a word that is no number at all ("bad number": beyond the
    // 32-bit range, beyond a double, NaN or hexadecimal where an integer is wanted) and a number
    // that parses but falls outside its range, such as -2147483648, 1e308 or -inf.
    std::string log;
  } const cases[] = {
      {"harmonic 2147483648", in_voice + "harmonic 2147483648 0\n",
       opened + error_line(5, "Harmonic bad number.")},
      {"harmonic -2147483648 is a number, not above 0", in_voice + "harmonic -2147483648 0\n",
       opened + error_line(5, "Number must > 0 and increasing.")},
      {"harmonic -2147483649", in_voice + "harmonic -2147483649 0\n",
       opened + error_line(5, "Harmonic bad number.")},
      {"a harmonic number of 101 digits", in_voice + "harmonic " + hundred_digits + " 0\n",
       opened + error_line(5, "Harmonic bad number.")},
      {"a hexadecimal integer", in_voice + "harmonic 0x10 0\n",
       opened + error_line(5, "Harmonic bad number.")},
      {"bend 2147483647", "file bank\nvoice Tone Wv 2147483647\n",
       opened + error_line(2, "Bend must be >= 0 and < 128.")},
      {"bend 2147483648", "file bank\nvoice Tone Wv 2147483648\n",
       opened + error_line(2, "Bend bad number.")},
      {"bend -2147483648", "file bank\nvoice Tone Wv -2147483648\n",
       opened + error_line(2, "Bend must be >= 0 and < 128.")},
      {"bend -2147483649", "file bank\nvoice Tone Wv -2147483649\n",
       opened + error_line(2, "Bend bad number.")},
      {"level 1e308", in_voice + "harmonic 1 1e308\n",
       opened + error_line(5, "Level must be between -90.0 and 0.0 (dba).")},
      {"level 1e309", in_voice + "harmonic 1 1e309\n", opened + error_line(5, "Level bad number.")},
      {"level -1e309", in_voice + "harmonic 1 -1e309\n",
       opened + error_line(5, "Level bad number.")},
      {"level -inf", in_voice + "harmonic 1 -inf\n",
       opened + error_line(5, "Level must be between -90.0 and 0.0 (dba).")},
      {"level nan", in_voice + "harmonic 1 nan\n", opened + error_line(5, "Level bad number.")},
      {"level NaN", in_voice + "harmonic 1 NaN\n", opened + error_line(5, "Level bad number.")},
      {"level -NAN", in_voice + "harmonic 1 -NAN\n", opened + error_line(5, "Level bad number.")},
      {"phase inf", in_voice + "harmonic 1 0 inf\n",
       opened + error_line(5, "Phase must be >= 0.0 and < 1.0 .")},
      {"phase 0x1p0 is 1", in_voice + "harmonic 1 0 0x1p0\n",
       opened + error_line(5, "Phase must be >= 0.0 and < 1.0 .")},
      {"phase nan", in_voice + "harmonic 1 0 nan\n", opened + error_line(5, "Phase bad number.")},
      {"frequency 1e309", sample_in + "sample 69 69 69 1e309\n",
       opened + error_line(4, "Frequency bad number.")},
      {"frequency inf", sample_in + "sample 69 69 69 inf\n",
       opened + error_line(4, "Frequency out of range\n")},
      {"frequency -inf", sample_in + "sample 69 69 69 -inf\n",
       opened + error_line(4, "Frequency out of range\n")},
      {"frequency just below the lowest allowed",
       "file bank\noption lowfreq 0.01\nvoice Deep Ba\nwave\nsample 0 0 0 0.0099\n",
       opened + error_line(5, "Frequency out of range\n")},
      {"a centre of 101 digits", sample_in + "sample " + hundred_digits + " 0 127\n",
       opened + error_line(4, "Center bad number.")},
      {"lowfreq inf", "file bank\noption lowfreq inf\n", error_line(2, "Lowfreq must be <= 8")},
      {"lowfreq -inf", "file bank\noption lowfreq -inf\n",
       error_line(2, "Lowfreq must be >= 0.01")},
      {"lowfreq nan", "file bank\noption lowfreq nan\n", error_line(2, "Lowfreq bad number.")},
      {"lowfreq 1e309", "file bank\noption lowfreq 1e309\n", error_line(2, "Lowfreq bad number.")},
      {"mindba inf", "file bank\noption mindba inf\n", error_line(2, "Mindba must be <= -40")},
      {"mindba -1e309", "file bank\noption mindba -1e309\n", error_line(2, "Mindba bad number.")},
      {"mindba nan", "file bank\noption mindba nan\n", error_line(2, "Mindba bad number.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    expect_refused_run(c.description, "", c.log);
  }
}

// A number too small for a double is a range error where the C library
// reports one (glibc does), and then the statement's bad number.
TEST(HostileInput, UnderflowIsABadNumberWhereTheLibraryCallsItARangeError) {
  // errno is cleared first, because strtod sets it only when something goes wrong; the probe shows
  // how this C library treats a value below the smallest normal double.
  errno = 0;
  std::strtod("1e-320", nullptr);
  const bool range_error = errno == ERANGE;
  const std::string description =
      "file bank\noption debug\nvoice Tone Wv\nwave\nsample 69 69 69 441\nharmonic 1 0 1e-320\n";
  if (range_error) {
    expect_refused_run(description, "", opened + error_line(6, "Phase bad number."));
  } else {
    temp_dir dir;
    run_result r = run_over_earlier_bank(dir, description);
    expect_whole_bank(dir, r, 1, 1, 204);
  }
}

// Words written differently that mean the same number make the same bank.
TEST(HostileInput, NumbersThatMeanTheSame) {
  const std::string head = "file bank\noption debug\n";
  auto two_harmonics = [&](const std::string& sample, const std::string& second) {
    return head + "voice Tone Wv\nwave\n" + sample + "\nharmonic 1 0\n" + second + "\n";
  };
  const std::string plain_sample = "sample 60 48 72";
  struct {
    const char* what;
    std::string written;
    std::string plain;
  } const cases[] = {
      {"a plus sign", two_harmonics(plain_sample, "harmonic +7 -6"),
       two_harmonics(plain_sample, "harmonic 7 -6")},
      {"leading zeros are not octal", two_harmonics("sample 060 048 072", "harmonic 010 -6"),
       two_harmonics(plain_sample, "harmonic 10 -6")},
      {"a harmonic number of 101 digits, most of them zeros",
       two_harmonics(plain_sample, "harmonic " + std::string(100, '0') + "3 -6"),
       two_harmonics(plain_sample, "harmonic 3 -6")},
      {"a hexadecimal phase", two_harmonics(plain_sample, "harmonic 2 -6 0x1p-2"),
       two_harmonics(plain_sample, "harmonic 2 -6 0.25")},
      {"a phase of 100 digits", two_harmonics(plain_sample, "harmonic 2 -6 0.25" + std::string(97, '0')),
       two_harmonics(plain_sample, "harmonic 2 -6 0.25")},
      {"a tiny phase of 102 digits",
       two_harmonics(plain_sample, "harmonic 2 -6 0." + std::string(100, '0') + "1"),
       two_harmonics(plain_sample, "harmonic 2 -6 0")},
      {"a frequency of 100 digits",
       two_harmonics("sample 69 69 69 441." + std::string(97, '0'), "harmonic 2 -6"),
       two_harmonics("sample 69 69 69 441", "harmonic 2 -6")},
      {"a level of -0", two_harmonics(plain_sample, "harmonic 2 -0"),
       two_harmonics(plain_sample, "harmonic 2 0")},
      {"mindba -inf has no lower bound",
       "file bank\noption debug\noption mindba -inf\n" + tone_voice, head + tone_voice},
      {"a hexadecimal lowfreq at its upper bound",
       "file bank\noption debug\noption lowfreq 0x1p3\nvoice Low Ba\nwave\n"
       "sample 0 0 0 8\nharmonic 1 0\n",
       "file bank\noption debug\noption lowfreq 8\nvoice Low Ba\nwave\n"
       "sample 0 0 0 8\nharmonic 1 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Any line longer than this could have a number cut between two reads, and the comparison
    // would then test the reading and not the spelling.
    ASSERT_LE(longest_line(c.written), 118u) << "every word must stay within one read";
    run_result written = run_description(c.written);
    // The plain form is run on its own, so the two banks must match byte for byte and not just in
    // their sizes.
    run_result plain = run_description(c.plain);
    EXPECT_EQ(written.status, 0) << written.log;
    // Even the alternate spellings must run silently, with no message on standard output.
    EXPECT_EQ(written.stdout_text, "");
    expect_released(written);
    ASSERT_EQ(plain.status, 0) << plain.log;
    expect_released(plain);
    EXPECT_FALSE(written.bank.empty());
    // Comparing whole byte vectors covers the header as well as the sample data, and checks that
    // nothing was read differently.
    EXPECT_TRUE(written.bank == plain.bank);
  }
}

// The largest harmonic number is a harmonic like any other, far above
// 22,050 Hz: stored, with its warning.
TEST(HostileInput, LargestHarmonicNumberIsStoredWithAWarning) {
  temp_dir dir;
  // 2147483647 is the largest 32-bit int; as a harmonic of 441 Hz it is far above any audible
  // frequency, yet it is stored like any other harmonic.
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\nvoice Tone Wv\nwave\nsample 69 69 69 441\n"
           "harmonic 2147483647 0\n");
  // It still makes one wave, one sample and 204 bytes, so the warning does not stop the bank.
  expect_whole_bank(dir, r, 1, 1, 204);
  EXPECT_NE(r.log.find("Warning (line 6):  Harmonic too high, may alias.\n"), std::string::npos)
      << r.log;
}

// ---------------------------------------------------------------------------
// Templates.

// kalvox desc.txt tmpl, stopped should it ever wait for a template that
// never ends (a pipe with no writer).
run_result run_with_template(const temp_dir& dir) {
  // The template is always passed as tmpl; timeout bounds the run to 30 seconds, so a test fails
  // where it would otherwise hang.
  return run_in(dir, {"30", KALVOX_BIN, "desc.txt", "tmpl"}, "bank", "", "timeout");
}

TEST(HostileInput, TemplatesThatAreNoFile) {
  const std::string no_template = opened + "Error:  Cannot open init.s1m for reading.\n";
  struct {
    const char* what;
    // Each case's make puts something at tmpl, or, for the missing case, nothing at all.
    std::function<void(const temp_dir&)> make;
  } const cases[] = {
      {"missing", [](const temp_dir&) {}},
      {"a pipe with no writer", [](const temp_dir& d) { ASSERT_EQ(mkfifo(d.file("tmpl").c_str(), 0600), 0); }},
      {"a device", [](const temp_dir& d) { fs::create_symlink("/dev/zero", d.file("tmpl")); }},
      {"a link to nowhere", [](const temp_dir& d) { fs::create_symlink("absent.s1m", d.file("tmpl")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    temp_dir dir;
    dir.write("desc.txt", minimal_bank_description);
    dir.write("bank.s1m", earlier_bank);
    // make runs after the description and the earlier bank are in place, so the link cases point
    // into a folder that is already complete.
    c.make(dir);
    run_result r = run_with_template(dir);
    // Every case is refused with the same message in the log, and with nothing on standard output.
    expect_refusal(dir, r, "", no_template);
  }
}

// A folder opens as a stream and then fails to read.
TEST(HostileInput, TemplateThatIsAFolder) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  dir.write("bank.s1m", earlier_bank);
  fs::create_directory(dir.file("tmpl"));
  run_result r = run_with_template(dir);
  expect_refusal(dir, r, "", opened + "Error:  Failed to read init.s1m.\n");
}

TEST(HostileInput, TemplateThatCannotBeRead) {
  if (!can_run_as_a_user()) GTEST_SKIP() << "root, and no setpriv to run kalvox as another user";
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  dir.write("bank.s1m", earlier_bank);
  dir.write("tmpl", std::vector<unsigned char>(header_size, 0));
  // The folder is opened up first, so that once the template loses its modes it is the only thing
  // the user cannot read.
  open_to_a_user(dir);
  // Mode 0 closes the template to anyone but root; as root, the run goes through setpriv as uid
  // 65534, for whom the mode applies.
  ASSERT_EQ(chmod(dir.file("tmpl").c_str(), 0), 0);
  run_result r = run_as_a_user(dir, {"desc.txt", "tmpl"});
  expect_refusal(dir, r, "", opened + "Error:  Cannot open init.s1m for reading.\n");
}

// The bank of the one-tone description on a template of these bytes.
std::vector<unsigned char> bank_on_template(const std::vector<unsigned char>& tmpl) {
  // A fresh folder with the earlier bank in place, so the run has to replace it whole.
  temp_dir dir;
  dir.write("desc.txt", "file bank\noption debug\n" + tone_voice);
  dir.write("tmpl", tmpl);
  dir.write("bank.s1m", earlier_bank);
  run_result r = run_with_template(dir);
  // Any template must still give one wave, one sample and 204 bytes.
  expect_whole_bank(dir, r, 1, 1, 204);
  return r.bank;
}

TEST(HostileInput, ShortTemplatesCountTheirMissingBytesAsZero) {
  // The reference bank, made on a template of zeros at the full header size.
  const std::vector<unsigned char> blank = bank_on_template(std::vector<unsigned char>(header_size, 0));
  ASSERT_EQ(blank.size(), 70016u);
  {
    SCOPED_TRACE("empty");
    // An empty template is read as a header of zeros, so its bank is the same as the reference.
    EXPECT_TRUE(bank_on_template({}) == blank);
  }
  {
    SCOPED_TRACE("1000 bytes");
    // Starting from the reference keeps every byte from 1000 on, and the bytes the run writes
    // itself, at the reference's values.
    std::vector<unsigned char> expected = blank;
    for (std::size_t i = 0; i < 1000; ++i) {
      // The area size (130, 131) and wave 1's slot (134..137) are the run's.
      bool written = (i >= 130 && i < 132) || (i >= 134 && i < 138);
      // Every other byte of the first 1000 comes from the template, so it stays at 0xA5 in the
      // bank.
      if (!written) expected[i] = 0xA5;
    }
    EXPECT_TRUE(bank_on_template(std::vector<unsigned char>(1000, 0xA5)) == expected);
  }
  {
    SCOPED_TRACE("longer than a header: the rest stays out of the bank");
    std::vector<unsigned char> tmpl(header_size + 500, 0);
    // Only the bytes beyond the header are 0x5A, so they show up if they reach the bank.
    for (std::size_t i = header_size; i < tmpl.size(); ++i) tmpl[i] = 0x5A;
    // The 500 extra bytes must not appear anywhere: the bank is byte for byte the reference.
    EXPECT_TRUE(bank_on_template(tmpl) == blank);
  }
}

// ---------------------------------------------------------------------------
// Folders, and files that a bank or log must not replace.

TEST(HostileInput, FolderThatCannotBeWritten) {
  if (!can_run_as_a_user()) GTEST_SKIP() << "root, and no setpriv to run kalvox as another user";
  temp_dir dir;
  write_description_and_template(dir, minimal_bank_description);
  dir.write("bank.s1m", earlier_bank);
  open_to_a_user(dir);
  // 0555 takes away write permission on the folder, so no file can be created in it, not even the
  // log.
  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  run_result r = run_as_a_user(dir, {"desc.txt"});
  // Write permission is given back as soon as the run ends, before any check, since without it no
  // file in the folder could be removed afterwards.
  chmod(dir.path().c_str(), 0755);
  expect_refusal(dir, r, error_line(1, "Cannot open log file."), "");
}

TEST(HostileInput, ReadOnlyEarlierBank) {
  temp_dir dir;
  write_description_and_template(dir, "file bank\noption debug\n" + tone_voice);
  dir.write("bank.s1m", earlier_bank);
  // The earlier bank itself is read-only; the folder is still writable.
  ASSERT_EQ(chmod(dir.file("bank.s1m").c_str(), 0444), 0);
  run_result r = run_in(dir, {"desc.txt"});
  if (running_as_root()) {
    // Nothing stops root from replacing it: a complete bank.
    expect_whole_bank(dir, r, 1, 1, 204);
  } else {
    expect_refusal(dir, r, "", opened + error_line(3, "Cannot open outputfile (s1m)."));
  }
}

TEST(HostileInput, FolderNamedLikeTheBank) {
  temp_dir dir;
  write_description_and_template(dir, "file bank\n# first voice next\n" + tone_voice);
  fs::create_directory(dir.file("bank.s1m"));
  // There is no earlier bank to protect here, so the checks are written out in full rather than
  // through expect_refusal.
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, opened + error_line(3, "Cannot open outputfile (s1m)."));
  // The folder where the bank would go must survive the run.
  EXPECT_TRUE(fs::is_directory(dir.file("bank.s1m")));
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(HostileInput, FolderNamedLikeTheLog) {
  temp_dir dir;
  fs::create_directory(dir.file("bank.log"));
  run_result r = run_over_earlier_bank(dir, minimal_bank_description);
  expect_refusal(dir, r, error_line(1, "Cannot open log file."), "");
  EXPECT_TRUE(fs::is_directory(dir.file("bank.log")));
}

// The description and the template are the user's: neither the log nor the
// bank may replace them, whatever they are called or linked as.
TEST(HostileInput, DescriptionNamedLikeTheLog) {
  temp_dir dir;
  const std::string description = "file bank\n" + tone_voice;
  // The description itself is bank.log, the very log that "file bank" names, so opening the log
  // would overwrite the input being read.
  dir.write("bank.log", description);
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
  dir.write("bank.s1m", earlier_bank);
  run_result r = run_in(dir, {"bank.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  // The description must be byte for byte as it was, and the earlier bank too.
  EXPECT_EQ(dir.read_text("bank.log"), description);
  EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(HostileInput, DescriptionNamedLikeTheBank) {
  temp_dir dir;
  const std::string description = "file bank\n\n" + tone_voice;
  dir.write("bank.s1m", description);
  dir.write("init.s1m", std::vector<unsigned char>(header_size, 0));
  run_result r = run_in(dir, {"bank.s1m"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, opened + error_line(3, "Cannot open outputfile (s1m)."));
  EXPECT_EQ(dir.read_text("bank.s1m"), description);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(HostileInput, TemplateNamedLikeTheBank) {
  temp_dir dir;
  dir.write("desc.txt", "file bank\noption debug\n" + tone_voice);
  // Passing the earlier bank as the template means the run reads from the file it would write to;
  // expect_refusal checks that it stays unchanged.
  dir.write("bank.s1m", earlier_bank);  // the template itself
  run_result r = run_in(dir, {"desc.txt", "bank.s1m"});
  expect_refusal(dir, r, "", opened + error_line(3, "Cannot open outputfile (s1m)."));
}

TEST(HostileInput, TemplateNamedLikeTheLog) {
  temp_dir dir;
  dir.write("desc.txt", minimal_bank_description);
  // The template is the log that "file bank" names, so the log may not be opened, and the refusal
  // goes to standard output.
  dir.write("bank.log", earlier_bank);  // the template
  dir.write("bank.s1m", earlier_bank);
  run_result r = run_in(dir, {"desc.txt", "bank.log"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  EXPECT_EQ(dir.read_text("bank.log"), earlier_bank);
  EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(HostileInput, LogThatIsALinkToTheDescription) {
  temp_dir dir;
  write_description_and_template(dir, minimal_bank_description);
  dir.write("bank.s1m", earlier_bank);
  // bank.log is a link, so opening the log through it would write into desc.txt.
  fs::create_symlink("desc.txt", dir.file("bank.log"));
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, error_line(1, "Cannot open log file."));
  // The description is read through its own name, showing the link led to no write.
  EXPECT_EQ(dir.read_text("desc.txt"), minimal_bank_description);
  EXPECT_EQ(dir.read_text("bank.s1m"), earlier_bank);
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

TEST(HostileInput, BankThatIsALinkToTheTemplate) {
  temp_dir dir;
  write_description_and_template(dir, minimal_bank_description);
  // bank.s1m is a link to the template, so writing the bank would overwrite init.s1m.
  fs::create_symlink("init.s1m", dir.file("bank.s1m"));
  run_result r = run_in(dir, {"desc.txt"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.stdout_text, "");
  EXPECT_EQ(r.log, opened + error_line(2, "Cannot open outputfile (s1m)."));
  // The link itself must remain a link, and the template behind it all zeros.
  EXPECT_TRUE(fs::is_symlink(dir.file("bank.s1m")));
  EXPECT_TRUE(dir.read_bytes("init.s1m") == std::vector<unsigned char>(header_size, 0));
  EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
}

// The log and bank stay in the working folder or a folder below it.
TEST(HostileInput, FileNamesOutsideTheFolderAreRefused) {
  for (const char* name : {"../x", "./../x", "sub/../x", "/tmp/x"}) {
    SCOPED_TRACE(name);
    temp_dir outer;
    // sub exists so that sub/../x leads somewhere real, inside work, and is still refused.
    fs::create_directories(outer.file("work/sub"));
    const std::string description = "file "s + name + "\n" + tone_voice;
    outer.write("work/desc.txt", description);
    outer.write("work/init.s1m", std::vector<unsigned char>(header_size, 0));
    outer.write("work/bank.s1m", earlier_bank);
    // Notes whether /tmp/x.log and /tmp/x.s1m were there before, so the test neither blames this
    // run for them nor removes another's files.
    const bool tmp_log_before = fs::exists("/tmp/x.log"), tmp_bank_before = fs::exists("/tmp/x.s1m");
    // The run works inside work while the checks look at outer, so a file written to ../x would
    // show up beside work.
    run_result r = run_in(outer, {"desc.txt"}, "work/bank", "cd work");
    expect_refusal(outer, r, error_line(1, "Cannot open log file."), "", "work/bank.s1m");
    // Nothing may appear next to work, where ../x would point.
    EXPECT_EQ(outer.list(), std::vector<std::string>{"work"});
    EXPECT_FALSE(outer.exists("work/x.log"));
    EXPECT_EQ(fs::exists("/tmp/x.log"), tmp_log_before);
    EXPECT_EQ(fs::exists("/tmp/x.s1m"), tmp_bank_before);
    // Whatever a wrong run left in the shared folder goes again.
    if (!tmp_log_before) fs::remove("/tmp/x.log");
    if (!tmp_bank_before) fs::remove("/tmp/x.s1m");
  }
}

TEST(HostileInput, BankInASubfolder) {
  // The bank and log named sub/x live one folder down, so the top folder holds neither bank.log
  // nor bank.s1m.
  const std::string description = "file sub/x\noption debug\n" + tone_voice;
  {
    SCOPED_TRACE("the subfolder exists");
    temp_dir dir;
    write_description_and_template(dir, description);
    fs::create_directory(dir.file("sub"));
    dir.write("sub/x.s1m", earlier_bank);
    run_result r = run_in(dir, {"desc.txt"}, "sub/x");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.stdout_text, "");
    // rfind with a start of 0 only matches at the very beginning, so this checks that the log
    // opens with the subfolder's output line.
    EXPECT_EQ(r.log.rfind("Output File:  sub/x.s1m\n", 0), 0u) << r.log;
    EXPECT_EQ(r.log.find("Error"), std::string::npos) << r.log;
    expect_released(r);
    const std::string tail = summary(1, 1, 204);
    ASSERT_GE(r.log.size(), tail.size());
    // The log must end with the summary for one wave, one sample and 204 bytes.
    EXPECT_EQ(r.log.substr(r.log.size() - tail.size()), tail);
    EXPECT_EQ(r.bank.size(), 70016u);
    EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1)), "Tone1   ");
    // The log and bank are both in sub; the top folder gains nothing.
    EXPECT_EQ(r.files, (std::vector<std::string>{"desc.txt", "init.s1m", "sub"}));
    EXPECT_EQ(temporaries(dir), std::vector<std::string>{});
  }
  {
    SCOPED_TRACE("no subfolder");
    temp_dir dir;
    write_description_and_template(dir, description);
    dir.write("bank.s1m", earlier_bank);
    run_result r = run_in(dir, {"desc.txt"}, "sub/x");
    expect_refusal(dir, r, error_line(1, "Cannot open log file."), "");
    EXPECT_EQ(r.files, (std::vector<std::string>{"bank.s1m", "desc.txt", "init.s1m"}));
  }
  {
    SCOPED_TRACE("sub is a file");
    temp_dir dir;
    write_description_and_template(dir, description);
    dir.write("bank.s1m", earlier_bank);
    dir.write("sub", std::string("not a folder"));
    run_result r = run_in(dir, {"desc.txt"}, "sub/x");
    expect_refusal(dir, r, error_line(1, "Cannot open log file."), "");
    // The file that stands where sub would be must keep its content.
    EXPECT_EQ(dir.read_text("sub"), "not a folder");
  }
}

// ---------------------------------------------------------------------------
// The bank's limits: 1024 waves, 1024 samples, 4 waves a voice, 128 samples
// a wave, and the longest cycle.

// Explicit waves of the given numbers of samples, four to a voice (V001,
// V002, ...); every sample a 441 Hz tone at its position in the wave.
std::string explicit_waves(const std::vector<int>& wave_sizes) {
  // Voice names are V followed by three digits of (w / 4) + 1: waves 0 to 3 go in V001, and 1024
  // waves make V001 to V256.
  std::string d;
  for (std::size_t w = 0; w < wave_sizes.size(); ++w) {
    if (w % 4 == 0) {
      // 24 bytes hold "V", every digit a size_t can have, and the NUL.
      char name[24];
      std::snprintf(name, sizeof name, "V%03zu", w / 4 + 1);
      d += "voice "s + name + " Wv\n";
    }
    d += "wave\n";
    for (int s = 0; s < wave_sizes[w]; ++s) {
      const std::string note = std::to_string(s);
      // Sample s takes the numbers s s s, so its keys run from s to s; two lines for each sample.
      d += "sample " + note + " " + note + " " + note + " 441\nharmonic 1 0\n";
    }
  }
  return d;
}

TEST(HostileInput, AThousandAndTwentyFourWavesAndSamples) {
  temp_dir dir;
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\n" + explicit_waves(std::vector<int>(1024, 1)));
  // 1024 waves of one sample each: 1024 samples, 204 bytes apiece.
  expect_whole_bank(dir, r, 1024, 1024, 1024 * 204);
  ASSERT_EQ(r.bank.size(), bank_size(1024 * 204));
  // The wave/layer area is exactly full.
  EXPECT_EQ(be16(r.bank, wave_table_at), static_cast<unsigned>(wave_area_size));
  // Each earlier wave took one wave entry and one layer entry, so the 1024th starts after 1023
  // such pairs.
  EXPECT_EQ(wave_entry_at(r.bank, 1024), wave_area_at + 1023u * (wave_entry_size + layer_entry_size));
  // The 1024th wave is the fourth of voice V256, so its name is V2564 padded to 8 bytes.
  EXPECT_EQ(name_at(r.bank, wave_entry_at(r.bank, 1024)), "V2564   ");
  EXPECT_EQ(be16(r.bank, layer_entry_at(r.bank, 1024, 1)), 0x43FFu);
  // The last layer entry ends exactly where the area does.
  EXPECT_EQ(layer_entry_at(r.bank, 1024, 1) + layer_entry_size, static_cast<std::size_t>(wave_area_at + wave_area_size));
  // The last sample entry and size slot, the last bytes of the header.
  EXPECT_EQ(sample_name(r.bank, 1024), "V256400 ");
  // The index in the sample entry counts from 0, so sample 1024 stores 1023.
  EXPECT_EQ(be16(r.bank, sample_entry_at(1024) + sample_index_at), 1023u);
  EXPECT_EQ(sample_bytes(r.bank, 1024), 204u);
  // The 1025 size slots end exactly at the end of the header.
  EXPECT_EQ(size_table_at + size_slot_size * 1025, s1m_header_size);
}

TEST(HostileInput, AThousandAndTwentyFourSamplesInEightWaves) {
  temp_dir dir;
  // Eight waves of 128 samples each, in voices V001 and V002, make 1024 samples.
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\n" + explicit_waves(std::vector<int>(8, 128)));
  expect_whole_bank(dir, r, 8, 1024, 1024 * 204);
  ASSERT_EQ(r.bank.size(), bank_size(1024 * 204));
  // The area holds eight wave entries and one layer for every sample.
  EXPECT_EQ(be16(r.bank, wave_table_at), 8u * wave_entry_size + 1024u * layer_entry_size);
  const std::vector<wave_entry> waves = wave_entries(r.bank, 8);
  EXPECT_EQ(waves[0].layers, 128);
  // The 128th layer of the last wave: sample 1024, keys 127..127.
  EXPECT_EQ(waves[7].samples.back(), 1024u);
  // Sample 1024 is index 127 of its wave, so its keys run from 127 to 127.
  EXPECT_EQ(waves[7].keys.back(), std::make_pair(127, 127));
  // V002's fourth wave followed by 7f, the hex for index 127.
  EXPECT_EQ(sample_name(r.bank, 1024), "V00247f ");
}

TEST(HostileInput, OneMoreThanTheLimitIsRefused) {
  const std::string head = "file bank\n";
  // 1023 waves of one sample, 1023 samples in eight waves.
  const std::string waves_1023 = head + explicit_waves(std::vector<int>(1023, 1));
  std::vector<int> sizes(8, 128);
  sizes.back() = 127;
  const std::string samples_1023 = head + explicit_waves(sizes);
  const std::string waves_1024 = head + explicit_waves(std::vector<int>(1024, 1));
  const std::string samples_1024 = head + explicit_waves(std::vector<int>(8, 128));
  // In the generated cases each split adds one wave: 1023 written waves and two splits come to
  // 1025.
  const std::string one_split = "split 1\ncondition <= 1\n";
  struct {
    const char* what;
    std::string description;
    // The line numbers are counted from the text itself: the written 1025th wave is two lines past
    // waves_1024, one for the voice and one for the wave.
    std::string error;
  } const cases[] = {
      {"the 1025th wave, written", waves_1024 + "voice Last Wv\nwave\n",
       error_line(lines_in(waves_1024) + 2, "Too many waves in file.")},
      {"the 1025th wave, generated",
       waves_1023 + "voice Gen Wv 0 60 60\nset\n" + one_split + one_split,
       "Error (wave Gen1):  Too many waves in file.\n"},
      {"the 1025th sample, written", samples_1024 + "voice Last Wv\nwave\nsample 69 69 69 441\n",
       error_line(lines_in(samples_1024) + 3, "Too many samples in file.")},
      {"the 1025th sample, generated", samples_1023 + "voice Gen Wv 0 60 61\nset\n" + one_split,
       "Error (wave Gen1):  Too many samples in file.\n"},
      {"the 129th sample of a wave",
       head + explicit_waves({128}) + "sample 69 69 69 441\n",
       error_line(lines_in(head + explicit_waves({128})) + 1, "Too many samples in wave.")},
      {"the 5th wave of a voice, written", head + explicit_waves({1, 1, 1, 1}) + "wave\n",
       error_line(lines_in(head + explicit_waves({1, 1, 1, 1})) + 1, "Too many waves in voice.")},
      {"the 5th wave of a voice, generated",
       head + "voice Gen Wv 0 60 60\nset\n" + repeated(one_split, 5),
       "Error (wave Gen4):  Too many waves in voice.\n"},
      {"a written 5th wave after 4 generated ones",
       head + "voice Gen Wv 0 60 60\nset\n" + repeated(one_split, 4) + "wave\n",
       error_line(3 + 2 * 4 + 1, "Too many waves in voice.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Every limit is met after the bank is opened, so each message follows the opened line in the
    // log.
    expect_refused_run(c.description, "", opened + c.error);
  }
}

TEST(HostileInput, FourWavesOfAVoiceAndAHundredAndTwentyEightSamplesOfAWave) {
  temp_dir dir;
  run_result r = run_over_earlier_bank(
      dir, "file bank\noption debug\n" + explicit_waves({128, 1, 1, 1}) +
               "voice Gen Wv 0 60 60\nset\n" + repeated("split 1\ncondition <= 1\n", 4));
  // Gen's four samples at 261.6 Hz: 171 points each.
  expect_whole_bank(dir, r, 8, 135, 131 * 204 + 4 * 342);
  ASSERT_EQ(r.bank.size(), bank_size(131 * 204 + 4 * 342));
  const std::vector<wave_entry> waves = wave_entries(r.bank, 8);
  EXPECT_EQ(waves[0].layers, 128);
  // Gen4 follows 7 waves and their 134 layers.
  EXPECT_EQ(wave_entry_at(r.bank, 8), wave_area_at + 7u * wave_entry_size + 134 * layer_entry_size);
  EXPECT_EQ(waves[7].name, "Gen4    ");
}

// At "option lowfreq 0.01" a sample of 0.01 Hz is one cycle of 4,410,000
// points: the longest a bank can hold.
TEST(HostileInput, TheLongestCycle) {
  temp_dir dir;
  run_result r = run_over_earlier_bank(dir,
                                       "file bank\noption debug\noption lowfreq 0.01\n"
                                       "voice Deep Ba\nwave\nsample 0 0 0 0.01\nharmonic 1 0\n");
  // Two bytes a point: the cycle's 4,410,000 points plus the 2 extra points checked below.
  const long bytes = 2L * (4'410'000 + 2);
  expect_whole_bank(dir, r, 1, 1, bytes);
  ASSERT_EQ(r.bank.size(), bank_size(bytes));
  const std::size_t entry = sample_entry_at(1);
  // 4,410,000 points for 0.01 Hz is 44,100 points a second, over a cycle of 100 seconds.
  EXPECT_EQ(be24(r.bank, entry + sample_cycle_at), 4'410'000u);
  // 4,410,000 points is a whole number, so there is nothing left over for the fine tune.
  EXPECT_EQ(r.bank.at(entry + sample_tune_at), 0);  // no fine tune: the period is whole
  EXPECT_EQ(be24(r.bank, entry + sample_extra_points_at), 2u);
  EXPECT_EQ(sample_bytes(r.bank, 1), static_cast<std::uint32_t>(bytes));
  // A quarter of the way round, the sine's peak.
  EXPECT_EQ(sample_point(r.bank, header_size + 2 * 1'102'500), 32767);
}

}  // namespace
