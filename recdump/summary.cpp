#include "summary.h"

#include "tally_text.h"
#include "text.h"

namespace {

constexpr int SHOWN_CODES = 5;

// The commonest codes of `t`, most first, and of two equally common the lower.
int commonest(const code_table& t, unsigned (&codes)[SHOWN_CODES]) {
  int n = 0;
  auto before = [&t](unsigned a, unsigned b) {
    return t.count[a] > t.count[b] || (t.count[a] == t.count[b] && a < b);
  };
  for (std::uint32_t i = 0; i < t.seen_count; ++i) {
    unsigned c = t.seen[i];
    if (n == SHOWN_CODES && !before(c, codes[n - 1])) continue;
    int at = n < SHOWN_CODES ? n++ : n - 1;
    while (at > 0 && before(c, codes[at - 1])) {
      codes[at] = codes[at - 1];
      --at;
    }
    codes[at] = c;
  }
  return n;
}

// The lines under a counts line wrap after four spaces.
constexpr std::size_t INDENT = 4;

// Text built up to be added as a unit.
struct unit_text {
  line_text u;
  void flush_into(line_text& l) {
    add_unit(l, std::string_view(u.text, u.len));
    u.len = 0;
  }
};

void records_line(text_stream& out, const tally& t, const code_table& codes, std::size_t width) {
  line_text l;
  unit_text u;
  add(l, "  ");
  add(u.u, "records:");
  for (int i = 0; i < COMMAND_KINDS; ++i) {
    if (i > 0) add(l, ", ");
    if (i == 0) add_char(u.u, ' ');
    add(u.u, COMMAND_NAMES[i]);
    add_char(u.u, ' ');
    add_count(u.u, t.by_kind[i]);
    u.flush_into(l);
  }
  if (codes.seen_count > 0) {
    unsigned shown[SHOWN_CODES];
    int n = commonest(codes, shown);
    bool some = n < static_cast<int>(codes.seen_count);
    add(l, " ");
    add_char(u.u, '(');
    add_count(u.u, codes.seen_count);
    add(u.u, codes.seen_count == 1 ? " code" : " codes");
    add(u.u, some ? ";" : ":");
    u.flush_into(l);
    add(l, " ");
    if (some) add(u.u, "commonest ");
    for (int i = 0; i < n; ++i) {
      const unsigned char code[2] = {static_cast<unsigned char>(shown[i] & 0xFF),
                                     static_cast<unsigned char>(shown[i] >> 8)};
      if (i > 0) add(l, ", ");
      add_quoted(u.u, code, 2);
      add_char(u.u, ' ');
      add_count(u.u, codes.count[shown[i]]);
      if (i + 1 == n) add_char(u.u, ')');
      u.flush_into(l);
    }
  }
  put_wrapped(out, l, INDENT, width);
}

// "NAME LEAST to GREATEST" as one unit of the line.
void add_range(line_text& l, unit_text& u, std::string_view name, double least, double greatest) {
  add(u.u, name);
  add_coordinate(u.u, least);
  add(u.u, " to ");
  add_coordinate(u.u, greatest);
  u.flush_into(l);
}

void pen_line(text_stream& out, const tally& t, std::size_t width) {
  line_text l;
  unit_text u;
  add(l, "  ");
  add_range(l, u, "pen: x ", t.least_x, t.greatest_x);
  add(l, ", ");
  add_range(l, u, "y ", t.least_y, t.greatest_y);
  put_wrapped(out, l, INDENT, width);
}

void notes_line(text_stream& out, const tally& t, std::size_t width) {
  line_text l;
  add(l, "  ");
  add_note_counts(l, t, "notes:");
  put_wrapped(out, l, INDENT, width);
}

void block(text_stream& out, const tally& t, const code_table& codes, std::size_t width) {
  records_line(out, t, codes, width);
  pen_line(out, t, width);
  notes_line(out, t, width);
}

}  // namespace

void summary_end_file(text_stream& out, std::string_view name, const tally& t,
                      const code_table& codes, std::size_t width) {
  counts_line(out, name, t, false, width);
  block(out, t, codes, width);
}

void summary_end_run(text_stream& out, const tally& run, const code_table& codes,
                     std::uint64_t skipped, std::size_t width) {
  line_text l;
  add(l, "run, ");
  add_count(l, run.files);
  add(l, run.files == 1 ? " file" : " files");
  if (skipped > 0) {
    add(l, " and ");
    add_count(l, skipped);
    add(l, " passed over");
  }
  counts_line(out, std::string_view(l.text, l.len), run, false, width);
  block(out, run, codes, width);
}

void summary_skipped(text_stream& out, std::string_view name, const char* reason,
                     std::size_t width) {
  skipped_line(out, name, reason, width);
}
