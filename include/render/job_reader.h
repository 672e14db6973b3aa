// The job reader: the page-description text that rec2job writes, read page by
// page onto a dot raster.
//
// A job is a sequence of words separated by spaces and line ends (LF or CR
// LF). A word is a command and its fixed number of operands:
//
//   sttjob c           a job starts
//   sttpage p a4       a portrait A4 page starts; the origin is the sheet's
//                      bottom-left corner and no unit is defined yet
//   unitdef i          the unit is 1/7200 inch (a dot is 30 units)
//   trnsl X Y          the origin moves to (X, Y) from that corner; y grows up
//   setcp X Y          the current point; draws nothing
//   image X Y DX DY W H <HEX>
//                      W columns of |H| dots each DX x DY units, the image's
//                      top-left corner at (X, Y) from the origin, rows running
//                      down (H negative). Each column is ceil(|H| / 8) bytes as
//                      hexadecimal digit pairs (either case), the most
//                      significant bit the upper dot; a set bit is black. Bits
//                      below the last row of a column are padding.
//   endpage 1          the page ends
//   endjob             the job ends; another may follow
//
// Nothing else is read: an unknown word, a missing or malformed operand,
// another page size or orientation, a dot size other than 30 x 30, an image
// off the 30-unit dot grid, hexadecimal text of the wrong length or with other
// characters, a page or job that does not end, a command outside its page or
// job: each stops the reading with a message naming the line. Dots off the
// sheet are clipped and counted per band.
//
// The reader reads through an input_stream and holds the state of the current
// job and page; memory does not grow with the input. A read error stops the
// reading with "FILE: cannot read: REASON".
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "input_stream.h"
#include "render/page_raster.h"

// The longest word, the hexadecimal text of an image with its brackets: as
// much as the stream's buffer holds.
inline constexpr std::size_t MAX_WORD = INPUT_BUFFER_SIZE;
// The buffer a reader is given: one byte before the stream's own, where a
// word that fills the stream's buffer moves its first byte to make room for
// the byte that shows where it ends.
inline constexpr std::size_t JOB_BUFFER_SIZE = INPUT_BUFFER_SIZE + 1;

struct job_reader {
  std::string_view name;  // for messages
  input_stream in;
  char* buf = nullptr;         // JOB_BUFFER_SIZE bytes; the stream's buffer from buf + 1
  std::int64_t line = 1;       // line of the next unread byte
  std::int64_t word_line = 1;  // line of the last word read
  bool in_job = false;
  bool in_page = false;
  bool unit_defined = false;
  std::int64_t origin_x = 0;
  std::int64_t origin_y = 0;
  std::string error;  // "FILE:LINE: what", once reading has failed
};

// A reader of the open descriptor `fd`, which stays the caller's; the first
// `size` bytes are those at `first`, read from it before (input_stream.h).
job_reader fd_job_reader(std::string_view name, int fd, char* buf, const char* first = nullptr,
                         std::size_t size = 0);
// A reader of `size` bytes of memory, used in place (chunk 0) or handed over
// at most `chunk` bytes at a time, as from a pipe.
job_reader memory_job_reader(std::string_view name, const char* data, std::size_t size, char* buf,
                             std::size_t chunk = 0);

enum class read_status { page, end, error };

// Reads up to the end of the next page and draws it on `page` (cleared first).
// Returns page when one has ended, end when the input ends between jobs, and
// error (with r.error set) otherwise; after an error it keeps returning error.
read_status read_page(job_reader& r, page_raster& page);

// Where the pages of a job end, found without reading them, so that each can
// be read apart: by a reader of its bytes alone (from the end of the page
// before it), started where the scan stood there (resume_at). Between pages
// the scan passes the words as read_page does, a command and its fixed number
// of operands, but never looks into an operand; inside a page it passes
// every word up to the next "endpage" unread, counting the lines. No operand
// is "endpage", so whatever read_page refuses in a page's bytes it refuses
// there as it would in the whole input. Anything else read_page could fail on
// between pages (a word out of its place, a carriage return without its line
// feed, a word too long, the end of the input) stops the scan, as does an
// input that ends inside a page, and the input is read with read_page from
// the start of the page's bytes on.
struct job_scan {
  std::int64_t line = 1;       // as job_reader's, at the scan's position
  std::int64_t word_line = 1;  // as job_reader's, at the end of a page
  bool in_job = false;
  bool in_page = false;
  int command = 0;   // the command whose operands are being passed
  int operands = 0;  // of them, still to pass
};

enum class scan_status {
  page,  // a page has ended at `at`
  more,  // the bytes end before a page does: more are wanted, from `at` on
  stop,  // read the rest with read_page
};

// Scans data[at, size) on from `s`, which stands at `at`; `at_end` when no
// more bytes follow. On `page`, `s` is where the page's reader ends.
scan_status scan_job(job_scan& s, const char* data, std::size_t size, bool at_end, std::size_t& at);

// Starts `r` where a scan stands between pages.
void resume_at(job_reader& r, const job_scan& s);
