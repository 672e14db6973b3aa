// Generates command record streams for the tests that compare the program
// with the model: mostly well-formed records with every kind of damage mixed
// in (unknown and look-alike codes, stray third bytes, fields of any bytes,
// bands cut short, files that end inside a record).
#pragma once

#include <cstdint>
#include <random>
#include <string>

inline std::string generate_stream(std::mt19937_64& rng) {
  auto pick = [&](std::uint64_t n) { return static_cast<std::size_t>(rng() % n); };
  static const char* const codes[] = {"DW", "LF", "FF", "SS", "IS", "IE",  "dw",  "lf",  "ff",
                                      "ss", "is", "ie", "XY", "Lf", "\0F", "F\0", "\0\0"};
  static const char field_bytes[] = "0123456789      \t+-\r\nAbz";
  std::string s;
  std::size_t records = pick(4) == 0 ? pick(200) : pick(30);
  for (std::size_t r = 0; r < records; ++r) {
    const char* code = codes[pick(std::size(codes))];
    s.append(code, 2);
    s += pick(4) == 0 ? static_cast<char>(rng()) : ' ';
    bool is_band = code[0] == 'I' && code[1] == 'S';
    if (!(code[0] == 'S' && code[1] == 'S') && !is_band) continue;
    // The field: a plain number, or five bytes of anything.
    std::string field;
    long value = 0;
    switch (pick(5)) {
      case 0:
        for (int i = 0; i < 5; ++i)
          field += field_bytes[pick(sizeof field_bytes - 1)];
        break;
      case 1:
        for (int i = 0; i < 5; ++i)
          field += static_cast<char>(rng());
        break;
      default: {
        // Band lengths of every class; the long ones rarer, as they cost most.
        std::size_t cls = pick(50);
        if (!is_band || cls < 30)
          value = static_cast<long>(pick(100));
        else if (cls < 46)
          value = static_cast<long>(pick(4097));
        else if (cls < 48)
          value = 4097 + static_cast<long>(pick(65535 - 4097 + 1));
        else
          value = -1 - static_cast<long>(pick(9999));
        if (pick(3) == 0 && value >= 0 && value < 1000) value = -value;
        char text[16];
        std::snprintf(text, sizeof text, pick(2) != 0 ? "%5ld" : "%05ld", value);
        field.assign(text, 5);
      }
    }
    s += field;
    if (is_band) {
      std::size_t count = static_cast<std::uint16_t>(value);
      // Usually the bytes the field asks for; sometimes a few more or fewer.
      if (pick(8) == 0) count = pick(count + 8);
      for (std::size_t i = 0; i < count; ++i)
        s += static_cast<char>(pick(3) != 0 ? rng() : 'F');
    }
  }
  // Cut anywhere, or leave a stray byte or two.
  switch (pick(4)) {
    case 0:
      if (!s.empty()) s.resize(pick(s.size() + 1));
      break;
    case 1:
      s.append(1 + pick(2), "FLSI\0"[pick(5)]);
      break;
    default:
      break;
  }
  return s;
}
