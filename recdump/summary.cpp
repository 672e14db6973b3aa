#include "summary.h"

#include "tally_text.h"
#include "text.h"

namespace {

constexpr int SHOWN_CODES = 5;
constexpr const char* KIND_NAMES[COMMAND_KINDS] = {"DW", "LF", "FF", "SS", "IS", "IE", "unknown"};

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

void records_line(text_stream& out, const tally& t, const code_table& codes) {
  line_text l;
  add(l, "  records:");
  for (int i = 0; i < COMMAND_KINDS; ++i) {
    add(l, i == 0 ? " " : ", ");
    add(l, KIND_NAMES[i]);
    add_char(l, ' ');
    add_count(l, t.by_kind[i]);
  }
  if (codes.seen_count > 0) {
    unsigned shown[SHOWN_CODES];
    int n = commonest(codes, shown);
    add(l, " (");
    add_count(l, codes.seen_count);
    add(l, codes.seen_count == 1 ? " code" : " codes");
    add(l, n < static_cast<int>(codes.seen_count) ? "; commonest " : ": ");
    for (int i = 0; i < n; ++i) {
      const unsigned char code[2] = {static_cast<unsigned char>(shown[i] & 0xFF),
                                     static_cast<unsigned char>(shown[i] >> 8)};
      if (i > 0) add(l, ", ");
      add_quoted(l, code, 2);
      add_char(l, ' ');
      add_count(l, codes.count[shown[i]]);
    }
    add_char(l, ')');
  }
  put_line(out, l);
}

void pen_line(text_stream& out, const tally& t) {
  line_text l;
  add(l, "  pen: x ");
  add_coordinate(l, t.least_x);
  add(l, " to ");
  add_coordinate(l, t.greatest_x);
  add(l, ", y ");
  add_coordinate(l, t.least_y);
  add(l, " to ");
  add_coordinate(l, t.greatest_y);
  put_line(out, l);
}

void notes_line(text_stream& out, const tally& t) {
  line_text l;
  add(l, "  notes:");
  add_note_counts(l, t);
  put_line(out, l);
}

void block(text_stream& out, const tally& t, const code_table& codes) {
  records_line(out, t, codes);
  pen_line(out, t);
  notes_line(out, t);
}

}  // namespace

void summary_end_file(text_stream& out, std::string_view name, const tally& t,
                      const code_table& codes) {
  counts_line(out, name, t, false);
  block(out, t, codes);
}

void summary_end_run(text_stream& out, const tally& run, const code_table& codes,
                     std::uint64_t skipped) {
  line_text l;
  add(l, "run, ");
  add_count(l, run.files);
  add(l, run.files == 1 ? " file" : " files");
  if (skipped > 0) {
    add(l, " and ");
    add_count(l, skipped);
    add(l, " passed over");
  }
  counts_line(out, std::string_view(l.text, l.len), run, false);
  block(out, run, codes);
}

void summary_skipped(text_stream& out, std::string_view name, const char* reason) {
  put(out, name);
  put(out, ": passed over by rec2job: ");
  put(out, reason);
  put(out, "\n");
}
