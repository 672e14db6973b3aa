#include "tally_text.h"

#include "platform.h"

namespace {

// "N things" (or "1 thing") as a unit.
void add_counted(line_text& l, std::uint64_t n, std::string_view one, std::string_view many) {
  line_text u;
  add_count(u, n);
  add_char(u, ' ');
  add(u, n == 1 ? one : many);
  add_unit(l, std::string_view(u.text, u.len));
}

}  // namespace

void add_note_counts(line_text& l, const tally& t, std::string_view label) {
  line_text u;
  add(u, label);
  bool any = false;
  for (int i = 0; i < NOTE_KINDS; ++i) {
    if (t.notes[i] == 0) continue;
    if (any) {
      add_unit(l, std::string_view(u.text, u.len));
      add(l, ", ");
      u.len = 0;
    } else {
      add_char(u, ' ');
    }
    add(u, NOTE_TAGS[i]);
    add_char(u, ' ');
    add_count(u, t.notes[i]);
    any = true;
  }
  if (!any) add(u, " none");
  add_unit(l, std::string_view(u.text, u.len));
}

void counts_line(text_stream& out, std::string_view name, const tally& t, bool with_notes,
                 std::size_t width, long long stated_size) {
  constexpr std::size_t INDENT = 2;
  line_text l;
  add_name(out, l, name, INDENT, width);
  add(l, ": ");
  if (stated_size >= 0 && static_cast<std::uint64_t>(stated_size) != t.bytes) {
    line_text u;
    add_count(u, t.bytes);
    add(u, t.bytes == 1 ? " byte (its size said " : " bytes (its size said ");
    add_count(u, static_cast<std::uint64_t>(stated_size));
    add_char(u, ')');
    add_unit(l, std::string_view(u.text, u.len));
  } else {
    add_counted(l, t.bytes, "byte", "bytes");
  }
  add(l, ", ");
  add_counted(l, record_count(t), "record", "records");
  add(l, ", ");
  add_counted(l, t.pages, "page", "pages");
  add(l, ", ");
  if (t.bands == 0) {
    add_unit(l, "no bands");
  } else {
    line_text u;
    add_count(u, t.bands);
    add(u, t.bands == 1 ? " band of " : " bands of ");
    add_count(u, t.band_bytes);
    add(u, t.band_bytes == 1 ? " byte" : " bytes");
    add_unit(l, std::string_view(u.text, u.len));
  }
  if (with_notes) {
    add(l, "; ");
    add_note_counts(l, t, "notes:");
  }
  put_wrapped(out, l, INDENT, width);
}

void skipped_line(text_stream& out, std::string_view name, const char* reason, std::size_t width) {
  constexpr std::size_t INDENT = 2;
  line_text l;
  add_name(out, l, name, INDENT, width);
  add(l, ": passed over by rec2job: ");
  add(l, reason);
  if (name == "-") {
    add(l, "; ");
    line_text u;
    if (STANDARD_INPUT_NAME != nullptr) {
      add(u, "standard input is ");
      add(u, STANDARD_INPUT_NAME);
    } else {
      add(u, "standard input has no name here");
    }
    add_unit(l, std::string_view(u.text, u.len));
  }
  put_wrapped(out, l, INDENT, width);
}
