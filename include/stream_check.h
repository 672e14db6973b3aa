// Whether a file looks like a command record stream. A stream has no magic
// number, and .DAT names many formats, so every program that takes a file
// for a stream on its own judgement (rather than because it was told to) asks
// this one rule: a text or another binary file is then refused, not turned
// into blank pages.
//
// The rule reads the file's first bytes as records, in step from offset 0, up
// to STREAM_LOOK_RECORDS of them: each must carry one of the six codes, an SS
// record's field and an IS record's length field must be well-formed numbers
// (blanks, a sign, digits; a length not negative), and a band's bytes are
// stepped over. The file may end anywhere after the first record's code, a
// record, field or band cut short included; what lies beyond the bytes looked
// at is not judged. An empty file, or one that ends inside its first code, is
// not a stream.
#pragma once

#include <cstddef>
#include <cstdint>

// How many bytes of a file's start the rule wants at most, and how many
// records it reads.
inline constexpr std::size_t STREAM_LOOK_BYTES = 4096;
inline constexpr int STREAM_LOOK_RECORDS = 16;

enum class stream_verdict {
  stream,        // its first records are in step
  empty,         // no record: nothing, or less than a code
  unknown_code,  // a record whose code is none of the six
  odd_field,     // an SS or IS field that is not a number as it seems to be
};

struct stream_look {
  stream_verdict verdict = stream_verdict::empty;
  std::uint64_t offset = 0;  // of the record that is out of step
};

// Judges the `n` bytes at `data`: the start of a file, or all of it when it
// is shorter than STREAM_LOOK_BYTES.
stream_look look_at_stream(const unsigned char* data, std::size_t n);

// "no record", "an unknown code at offset N", "a field that is not a number
// at offset N", for a message after "not a command record stream: ".
// Writes at most `size` bytes, a zero included, to `text`.
void stream_look_text(const stream_look& look, char* text, std::size_t size);
