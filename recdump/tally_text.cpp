#include "tally_text.h"

void add_note_counts(line_text& l, const tally& t) {
  bool any = false;
  for (int i = 0; i < NOTE_KINDS; ++i) {
    if (t.notes[i] == 0) continue;
    add(l, any ? ", " : " ");
    add(l, NOTE_TAGS[i]);
    add_char(l, ' ');
    add_count(l, t.notes[i]);
    any = true;
  }
  if (!any) add(l, " none");
}

void counts_line(text_stream& out, std::string_view name, const tally& t, bool with_notes) {
  line_text l;
  put(out, name);
  add(l, ": ");
  add_count(l, t.bytes);
  add(l, t.bytes == 1 ? " byte, " : " bytes, ");
  add_count(l, record_count(t));
  add(l, record_count(t) == 1 ? " record, " : " records, ");
  add_count(l, t.pages);
  add(l, t.pages == 1 ? " page, " : " pages, ");
  if (t.bands == 0) {
    add(l, "no bands");
  } else {
    add_count(l, t.bands);
    add(l, t.bands == 1 ? " band of " : " bands of ");
    add_count(l, t.band_bytes);
    add(l, t.band_bytes == 1 ? " byte" : " bytes");
  }
  if (with_notes) {
    add(l, "; notes:");
    add_note_counts(l, t);
  }
  put_line(out, l);
}
