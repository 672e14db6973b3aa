// The text layer: the words of a page, recognised from its dots, for the
// PDF's invisible text and the plain-text sidecar.
//
// The words are recognised, not read from the stream: the stream holds only
// dots, and the picture stays the record. Recognition runs on the page
// threads, one engine a thread, taken on the thread's first page from those
// the program keeps (text_engines); a blank page is not looked at. Builds
// without the recognition library (REC2JOB_HAVE_TESSERACT unset: the
// Windows, WebAssembly and cross builds) have no text layer:
// text_layer_built() says so, and nothing else is called.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "render/page_raster.h"

// One recognised word: its UTF-8 text in page_text::chars, its box on the
// sheet in dots (rows from the top edge, the box [left, right) x [top,
// bottom)), and the box of its line, which every word of the line shares in
// height so that a viewer sees one line.
struct text_word {
  std::uint32_t begin = 0;  // into page_text::chars
  std::uint32_t size = 0;
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int line_top = 0;
  int line_bottom = 0;
  bool line_end = false;       // the last word of its line
  bool paragraph_end = false;  // the last word of its paragraph
};

// A page's words in reading order; empty for a page with none.
struct page_text {
  std::string chars;
  std::vector<text_word> words;
};

// The languages of --text: names such as "eng" or "deu+eng".
inline constexpr const char* TEXT_DEFAULT_LANGUAGES = "eng";

// True when this build can recognise text.
bool text_layer_built();

// True when `languages` is language names joined by '+', each of letters,
// digits and '_'.
bool text_languages_ok(const char* languages);

struct text_engine;

// Engines for one set of languages, kept from the pages of one file to the
// next and from thread to thread: each thread takes one for its first page
// and gives it back when it ends, so that a run loads the language data once
// a thread at most, not once a file and thread. Owned by the program, freed
// with it.
struct text_engines {
  std::mutex lock;
  std::vector<text_engine*> idle;

  text_engines() = default;
  text_engines(const text_engines&) = delete;
  text_engines& operator=(const text_engines&) = delete;
  ~text_engines();
};

// Empty when every language of `languages` can be loaded; otherwise the
// message that says which cannot, and how to install it. The engine that
// loaded them goes into `keep`, to read the first page.
std::string text_languages_missing(const char* languages, text_engines& keep);

// One engine a thread, each on one core: the engine's own threads would only
// contend with the page threads. Its OpenMP runtime reads OMP_THREAD_LIMIT
// once, as the program starts, so a program that will recognise pages calls
// this first, with its arguments: when the variable is unset it sets it to 1
// and starts the program again with the same arguments; it returns when the
// variable was set, or when the program cannot be started again.
void limit_engine_threads(char** argv);

// What a thread keeps from page to page: its engine, taken from `pool` (or
// made) on its first page and given back to it at the end, and the grey
// picture handed to it.
struct text_scratch {
  text_engines* pool = nullptr;
  text_engine* engine = nullptr;
  std::vector<unsigned char> grey;
};

// Recognises the words of `page` into `out` (cleared first; a blank page gives
// none and is not looked at). False when the engine cannot start, with the
// reason in `error`.
bool recognise_page(text_scratch& s, const char* languages, const page_raster& page, page_text& out,
                    std::string& error);
void text_scratch_free(text_scratch& s);

// The page's words as plain text: one line a line of the page, a blank line
// after each paragraph.
void append_plain_text(const page_text& text, std::string& out);

// A printer's bitmap font draws every copy of a character with the same
// dots, so the page's own readings outvote the engine's slips: each word's
// glyphs (its runs of inked columns, each cut to its own ink) are matched to
// its characters where the counts agree, every glyph is then read as most of
// its copies were (two or more, over half), and a word of ASCII letters,
// digits and punctuation whose every glyph is so known is spelled by them.
// Only letters and digits change; a word of another font, whose glyphs touch
// or differ from copy to copy, stays as the engine read it.
void agree_glyphs(const page_raster& page, page_text& text);

// The PDF side of the layer, which the PDF writer uses.
//
// The font of the invisible text: a TrueType font of one empty glyph (and
// .notdef), 500 units wide on an em of 1000, which every character code
// draws, made here. The PDF names it as a Type0 font, Identity-H, over a
// CIDFontType2 whose CIDToGIDMap sends every CID to that glyph; a character
// code is its character's UTF-16 code unit (outside the surrogates), and
// the ToUnicode map gives it back.
std::vector<unsigned char> glyphless_font();
// The ToUnicode CMap: every code to the same code point, the surrogates'
// codes left out.
std::string text_unicode_cmap();
// The CIDToGIDMap: every CID of 0 to 0xFFFF to glyph 1.
std::vector<unsigned char> text_cid_to_gid();
// The operators that draw the page's words in text render mode 3 with the
// font named /`font`: each word on its line's baseline, as tall as its line,
// stretched to its box, in reading order.
void append_text_content(const page_text& text, std::string_view font, std::string& out);
