// The record scanner: a command record stream read one record at a time,
// exactly as rec2job reads it, with everything rec2job does in silence noted.
//
// rec2job's command loop is fused for speed; this one is written for what
// it notes. Both read through the same input stream, the same record buffer
// rules and the same field conversion: a record is read into bytes 0 to 2 of the record buffer
// and byte 2 is cleared, a field into bytes 0 to 4 with byte 5 cleared, a band
// from byte 0 on. A read cut short by the end of the data leaves the positions
// it did not reach as they were, from this file or an earlier one. The scanner
// also keeps where each of the buffer's bytes came from, so that a record or
// field made up from earlier reads can say which.
//
// One `scanner` is one run: the record buffer and the saved pen carry from
// file to file, the pen and the page number start afresh with each file.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "geometry.h"
#include "input_stream.h"
#include "record_buffer.h"

// The records rec2job acts on, and the rest.
enum class command : std::uint8_t { dw, lf, ff, ss, is, ie, other };
inline constexpr int COMMAND_KINDS = 7;
// The codes of the kinds rec2job acts on, in the order of `command`, and
// "unknown" for the rest.
inline constexpr const char* COMMAND_NAMES[COMMAND_KINDS] = {"DW", "LF", "FF",     "SS",
                                                             "IS", "IE", "unknown"};

// The kind of a code, byte 0 lowest. The commonest codes first, tested in
// turn: the fast path's loop tells them apart by this and then acts on the
// kind, and a switch here is slower there (hot: measure with bench/run
// --callgrind and --summary's wall time before changing the order).
constexpr command kind_of_code(std::uint16_t code) {
  if (code == code_of("SS")) return command::ss;
  if (code == code_of("LF")) return command::lf;
  if (code == code_of("DW")) return command::dw;
  if (code == code_of("FF")) return command::ff;
  if (code == code_of("IE")) return command::ie;
  if (code == code_of("IS")) return command::is;
  return command::other;
}

// What rec2job does without a word, one bit each; `NOTE_TAGS` names them.
enum note : std::uint32_t {
  NOTE_UNKNOWN = 1u << 0,                // a code rec2job passes over
  NOTE_LOOK_ALIKE = 1u << 1,             // ... that differs from a known code in case only
  NOTE_ZERO_BYTE = 1u << 2,              // ... that holds a zero byte
  NOTE_SHORT_RECORD = 1u << 3,           // the data ended inside the record
  NOTE_SHORT_FIELD = 1u << 4,            // ... inside its numeric field
  NOTE_SHORT_BAND = 1u << 5,             // ... inside its band
  NOTE_LONG_BAND = 1u << 6,              // a band asks for more than BAND_CAPACITY bytes
  NOTE_NEGATIVE_LENGTH = 1u << 7,        // a band's length field is negative
  NOTE_CARRIED = 1u << 8,                // the code or field holds bytes of earlier reads
  NOTE_BAND_END_BEFORE_START = 1u << 9,  // IE before this file's first IS
  NOTE_READ_ERROR = 1u << 10,            // reading failed: rec2job takes it for the end
  NOTE_ODD_FIELD = 1u << 11,             // a field that is not well formed
};
inline constexpr int NOTE_KINDS = 12;
// The place of a note's bit, its index in counts and in NOTE_TAGS.
constexpr int note_index(note n) {
  return std::countr_zero(static_cast<std::uint32_t>(n));
}
// The tags of the notes, bit 0 first: "unknown", "look-alike", ...
extern const char* const NOTE_TAGS[NOTE_KINDS];

// The most band bytes the stream format provides for (the capacity of its
// record buffer); a band that asks for more is noted as long.
inline constexpr std::uint32_t BAND_CAPACITY = 4096;

// Where a byte of the record buffer came from.
struct byte_origin {
  std::uint64_t offset = 0;  // in its file
  std::int32_t file = -1;    // index of its file; -1: never read, zero since the start
  bool cleared = false;      // byte 2, set to zero after the record at `offset`
};

struct scanner {
  // Carried through the whole run.
  record_buffer record;
  byte_origin origin[FIELD_SIZE];
  pen_position saved_pen;
  byte_origin saved_by;            // the band start that saved the pen; file -1: none yet
  std::int32_t earlier_pages = 0;  // the pages of the run's earlier files
  // The current file.
  std::int32_t file = -1;
  std::uint64_t offset = 0;  // of the next byte
  pen_position pen;
  std::int32_t page = 0;
  bool band_started = false;  // an IS has been read in this file
};

// One record with its operands, as read.
struct record_view {
  std::uint64_t offset = 0;  // of the record in its file
  unsigned char code[2] = {};
  command kind = command::other;
  std::uint8_t got = 0;     // bytes of the record delivered, 1 to 3
  unsigned char third = 0;  // its third byte, when delivered: rec2job clears it unread
  std::uint32_t notes = 0;  // NOTE_ bits
  pen_position pen;         // after the record
  std::int32_t page = 0;    // after the record: the new page at a form feed
  // SS and IS: the field's five bytes as converted, and the value.
  unsigned char field[FIELD_SIZE] = {};
  std::uint8_t field_got = 0;  // bytes of the field delivered
  std::int32_t value = 0;
  // IS: the count asked for (the length's low 16 bits), the count delivered,
  // and where the image line goes.
  std::uint32_t asked = 0;
  std::uint32_t count = 0;
  pen_position band_at;
  // IS: the band's first bytes, up to BAND_HEAD of them.
  static constexpr std::size_t BAND_HEAD = 8;
  unsigned char band_head[BAND_HEAD] = {};
  std::uint8_t band_head_len = 0;
  // NOTE_CARRIED: where the code's and the field's bytes came from (filled
  // only for a record or field cut short).
  byte_origin code_from[2];
  byte_origin field_from[FIELD_SIZE];
  // NOTE_BAND_END_BEFORE_START: the band start whose pen comes back.
  byte_origin restored_from;
};

// The bytes the record and its operands took from its file. (A view that is
// read into again keeps the operands of the last record that had them.)
inline std::uint64_t record_extent(const record_view& r) {
  std::uint64_t n = r.got;
  if (r.kind == command::ss || r.kind == command::is) n += r.field_got;
  if (r.kind == command::is) n += r.count;
  return n;
}

// Starts file number `file` (its index in the caller's list of names).
void begin_file(scanner& s, std::int32_t file);

// Reads the next record and its operands into `r`. False at the end of the
// data, when the record read delivers nothing.
bool next_record(scanner& s, input_stream& in, record_view& r);

// The kind of a two-byte code, and its notes when it is none of the six.
inline command command_of(const unsigned char* code) {
  return kind_of_code(static_cast<std::uint16_t>(code[0] | code[1] << 8));
}
std::uint32_t code_notes(const unsigned char* code);
// The notes code_notes can give, which depend on the code alone.
inline constexpr std::uint32_t CODE_NOTES = NOTE_UNKNOWN | NOTE_LOOK_ALIKE | NOTE_ZERO_BYTE;
