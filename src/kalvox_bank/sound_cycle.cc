/*
 * Reads one sound file as the cycle that describe works from. It opens the path as a held regular
 * file, checks RIFF, RIFX and AIFF chunk sizes against the file's size, and then has libsndfile
 * decode from the same descriptor. It records the rate, channel count, point format and that
 * format's rounding step. When the file carries a loop, only the first loop's points are kept. The
 * points are averaged over all channels or taken from one chosen channel. Every refusal throws
 * describe_failure naming the path.
 */
#include "kalvox_bank/sound_cycle.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "core/byte_order.h"
#include "core/file_io.h"
#include "core/sampler_units.h"
#include "kalvox_bank/bank_reader.h"
#include "kalvox_bank/description_lines.h"

namespace {

[[noreturn]] void refuse(const std::string& path, const std::string& what) {
  throw describe_failure(path, what);
}

// How a file's points are stored, and the step their rounding leaves: a
// float's, near full scale, is its last bit's.
struct point_format {
  int subtype;
  const char* name;
  double step;
};
const point_format formats[] = {
    {SF_FORMAT_PCM_S8, "8-bit", 0x1p-7},         {SF_FORMAT_PCM_U8, "8-bit", 0x1p-7},
    {SF_FORMAT_PCM_16, "16-bit", 0x1p-15},       {SF_FORMAT_PCM_24, "24-bit", 0x1p-23},
    {SF_FORMAT_PCM_32, "32-bit", 0x1p-31},       {SF_FORMAT_FLOAT, "32-bit float", 0x1p-24},
    {SF_FORMAT_DOUBLE, "64-bit float", 0x1p-53},
};
// Any other encoding, at the step of the 16 bits that most of them stand
// for.
const point_format encoded = {0, "encoded", 0x1p-15};

// Only the subtype bits are compared, so the container does not matter. Any subtype missing from
// the table falls back to encoded.
const point_format& format_of(int format) {
  for (const point_format& f : formats)
    if ((format & SF_FORMAT_SUBMASK) == f.subtype) return f;
  return encoded;
}

// A RIFF (little-endian sizes), RIFX or AIFF file (big-endian) whose last
// chunk runs past the file's end was cut short; libsndfile would read what
// is left of it without a word.
void check_chunks(int fd, std::int64_t size, const std::string& path) {
  unsigned char head[12];
  // A file under 12 bytes, or one whose head cannot be read, is left for libsndfile to judge.
  if (size < 12 || pread(fd, head, sizeof head, 0) != 12) return;
  const std::string kind(reinterpret_cast<const char*>(head), 4);
  const bool little = kind == "RIFF";
  // FORM is the AIFF container. Any other kind of file skips this check.
  if (!little && kind != "RIFX" && kind != "FORM") return;
  // The walk goes through the top-level chunks after the 12-byte header. A tail shorter than a
  // chunk header ends the walk without a refusal.
  for (std::int64_t at = 12; at + 8 <= size;) {
    unsigned char chunk[8];
    if (pread(fd, chunk, sizeof chunk, static_cast<off_t>(at)) != 8) return;
    const std::uint32_t length = little ? get_le32(chunk + 4) : get_be32(chunk + 4);
    const std::int64_t end = at + 8 + length;
    if (end > size)
      refuse(path, "truncated: its " + std::string(reinterpret_cast<const char*>(chunk), 4) +
                       " chunk needs " + std::to_string(end) + " bytes, the file has " +
                       std::to_string(size));
    // An odd-length chunk is followed by a pad byte. A 7-byte chunk at 12 ends at 27, so the next
    // chunk is read at 28.
    at = end + (length & 1);
  }
}

// The held file, refused when it is no file or empty.
std::shared_ptr<held_file> open_held(const std::string& path, std::int64_t& size) {
  // O_NONBLOCK lets a FIFO open at once instead of waiting for a writer, so the S_ISREG test can
  // refuse it.
  const int fd = io_open_at(AT_FDCWD, path.c_str(), O_RDONLY | O_NONBLOCK);
  if (fd < 0) refuse(path, "cannot open it");
  std::shared_ptr<held_file> f = std::make_shared<held_file>(fd);
  struct stat kind;
  if (!io_fstat(fd, &kind)) refuse(path, "cannot open it");
  if (!S_ISREG(kind.st_mode)) refuse(path, "not a file");
  f->device = kind.st_dev;
  f->inode = kind.st_ino;
  size = kind.st_size;
  if (size == 0) refuse(path, "an empty file");
  return f;
}

class sound {
 public:
  // SF_FALSE keeps libsndfile from closing the descriptor on sf_close, so the descriptor stays
  // with the held file.
  sound(int fd, SF_INFO& info) : f_(sf_open_fd(fd, SFM_READ, &info, SF_FALSE)) {}
  ~sound() {
    if (f_ != nullptr) sf_close(f_);
  }
  sound(const sound&) = delete;
  sound& operator=(const sound&) = delete;
  SNDFILE* get() const { return f_; }

 private:
  SNDFILE* f_;
};

}  // namespace

sound_cycle read_sound_cycle(const std::string& path, const cycle_reading& how) {
  sound_cycle c;
  c.path = path;
  std::int64_t size = 0;
  c.file = open_held(path, size);
  check_chunks(c.file->fd, size, path);
  SF_INFO info;
  std::memset(&info, 0, sizeof info);
  // libsndfile reads from the descriptor's current offset, so the offset is set to 0 first.
  if (lseek(c.file->fd, 0, SEEK_SET) != 0) refuse(path, "cannot read it");
  sound s(c.file->fd, info);
  if (s.get() == nullptr) refuse(path, "not a bank, nor a sound file that libsndfile reads");
  c.rate = info.samplerate;
  c.channels = info.channels;
  c.format = format_of(info.format).name;
  c.step = format_of(info.format).step;
  c.frames = info.frames;
  if (c.frames <= 0) refuse(path, "holds no points");
  // Channel 0 means the average of all channels, while 1 to channels picks a single channel.
  if (how.channel > c.channels)
    refuse(path, "has " + std::to_string(c.channels) +
                     (c.channels == 1 ? " channel" : " channels") + ": there is no channel " +
                     std::to_string(how.channel));

  std::int64_t length = c.frames;
  SF_INSTRUMENT instrument;
  std::memset(&instrument, 0, sizeof instrument);
  if (sf_command(s.get(), SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE &&
      instrument.loop_count > 0) {
    // libsndfile gives the loop's end as the point after its last.
    const std::int64_t start = instrument.loops[0].start, end = instrument.loops[0].end;
    // This refuses an empty or reversed loop, or one past the last frame. A loop from 100 to 200
    // in 1000 frames keeps 100 points starting at point 100.
    if (start >= end || end > c.frames)
      refuse(path, "its loop, points " + std::to_string(start) + " to " + std::to_string(end - 1) +
                       ", does not lie within its " + std::to_string(c.frames) + " points");
    c.looped = true;
    c.first = start;
    length = end - start;
  }
  // A count of zero or less means one cycle.
  c.cycles = how.cycles > 0 ? how.cycles : 1;
  // Each cycle needs at least 2 points, so 5 points cannot hold 3 cycles.
  if (length < 2 * static_cast<std::int64_t>(c.cycles))
    refuse(path, std::to_string(length) + (length == 1 ? " point" : " points") + " cannot hold " +
                     std::to_string(c.cycles) + (c.cycles == 1 ? " cycle" : " cycles") +
                     " of at least 2 points");
  // For example, 480 points at 48000 Hz with 1 cycle make 100 Hz. The negated comparison also
  // refuses a NaN.
  const double hz = static_cast<double>(c.rate) * c.cycles / static_cast<double>(length);
  if (!(hz >= lowest_hz))
    refuse(path,
           "too long to be one cycle: " + decimal("%.6g", static_cast<double>(length) / c.cycles) +
               " points at " + std::to_string(c.rate) + " Hz make " + decimal("%.6g", hz) +
               " Hz, below the 0.01 Hz of the longest cycle a bank holds");

  std::vector<double> frames(static_cast<std::size_t>(length * c.channels));
  // The read seeks to the loop's first point, which is 0 when there is no loop. Any short read
  // counts as truncation.
  if (sf_seek(s.get(), c.first, SEEK_SET) != c.first ||
      sf_readf_double(s.get(), frames.data(), length) != length)
    refuse(path, "truncated: its points cannot all be read");
  c.points.resize(static_cast<std::size_t>(length));
  for (std::int64_t i = 0; i < length; ++i) {
    double v = 0;
    // Every channel is checked for NaN and infinity, even when only one channel is kept. Refusals
    // give the point's number counted from the file's start.
    for (int ch = 0; ch < c.channels; ++ch) {
      const double x = frames[static_cast<std::size_t>(i * c.channels + ch)];
      if (std::isnan(x)) refuse(path, "point " + std::to_string(c.first + i) + " is not a number");
      if (std::isinf(x)) refuse(path, "point " + std::to_string(c.first + i) + " is infinite");
      if (how.channel == 0 || how.channel == ch + 1) v += x;
    }
    // Mixing takes the mean, so stereo points of 0.5 and -0.1 become 0.2.
    c.points[static_cast<std::size_t>(i)] = how.channel == 0 ? v / c.channels : v;
  }
  return c;
}
