// The form: a page of a PDF file drawn under each page of the output, the
// stream's marks on top, as they were printed on pre-printed paper.
//
// qpdf reads the form file. Each form page that the rule can choose becomes a
// Form XObject, copied with every object it uses into a fresh document, and
// those objects are turned into PDF text, numbered from FORM_FIRST_OBJECT, once:
// the PDF writer puts them out after its own first objects, and each page
// names the one the rule picks in its resources and draws it before its image
// mask. The form costs its size once and a few bytes a page.
//
// A form page of another size than the output's A4 is scaled to fit, the same
// in both directions, and centred. --offset moves the marks, not the form.
//
// For PDF/A-1b the form is checked when it is read, and refused with the
// reason: partial transparency, soft masks, blend modes, fonts not embedded,
// CMYK device colour, LZW is decoded and JPEG 2000 refused. A transparency
// group on an otherwise opaque form is dropped, and a form in RGB colour
// makes the writer take an sRGB output intent in place of the grey one.
// Without PDF/A (`pdfa` false) the form is copied as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The object number of the form's first object in the PDF: the first the
// writer leaves free (see pdf_writer.h).
inline constexpr std::size_t FORM_FIRST_OBJECT = 6;

// The largest form file read: a letterhead or a statement's boxes take far
// less, and the whole file is held in memory while it is read.
inline constexpr std::uint64_t FORM_MAX_FILE = std::uint64_t{32} << 20;

// Which form page goes under which page of the output (--form-pages):
//   first (or a number N)  page 1 (N) of the form under every page
//   A,B                    page A under the first page, B under every later one
//   odd-even               page 1 under odd pages, page 2 under even ones
//   cycle                  the form's pages in turn: 1, 2, ..., 1, 2, ...
enum class form_rule_kind { every, first_rest, odd_even, cycle };

struct form_rule {
  form_rule_kind kind = form_rule_kind::every;
  std::int64_t a = 1;  // the form page of every page, or of the first (from 1)
  std::int64_t b = 2;  // of the later pages with first_rest
};

// False when `text` is none of the forms above.
bool parse_form_rule(std::string_view text, form_rule& out);
// The offset of --offset, "DX,DY" in millimetres (decimal numbers, either
// sign, at most 100 mm each way): DX to the right, DY down. False otherwise.
bool parse_form_offset(std::string_view text, double& dx_mm, double& dy_mm);

// What the form page `fp` (0-based, of those the rule uses) draws: its
// object and the operators that place it on the page.
struct form_placement {
  std::size_t object = 0;  // the Form XObject's number
  std::string draw;        // "q A 0 0 D E F cm /F Do Q ", drawn before the mask
};

struct pdf_form {
  std::vector<std::string> objects;   // object FORM_FIRST_OBJECT + i, from "<<" to before "endobj"
  std::vector<form_placement> pages;  // by form page, 0 for page 1: those the rule uses
  form_rule rule;
  std::int64_t form_pages = 0;  // in the file
  bool color = false;           // RGB colour: the output intent must be sRGB
  bool pdfa = true;             // checked for PDF/A-1b; false: copied as it is
  // How each page draws its mask /M, after the form: over the whole sheet,
  // moved by --offset (form_offset).
  std::string mask = "q 595.2 0 0 841.8 0 0 cm /M Do Q";
  // The same move alone, as a matrix and "cm" ("" for none), for what else
  // is drawn with the marks (the text layer's words).
  std::string shift;
};

// Moves the marks `dx_mm` to the right and `dy_mm` down, against the form.
void form_offset(pdf_form& form, double dx_mm, double dy_mm);

// Reads the form file at `path` (named `name` in messages) and makes `form`,
// for `rule`, checked for PDF/A-1b when `pdfa`. On failure returns false and
// sets `error` ("FORM.pdf: is encrypted; ..."); `warnings` gets what qpdf
// repaired in a damaged file, each a line to say.
bool read_form(const char* path, std::string_view name, const form_rule& rule, bool pdfa,
               pdf_form& form, std::string& error, std::vector<std::string>& warnings);
// The same for a form already in memory: the fuzz target's way in.
bool read_form_bytes(const unsigned char* data, std::size_t size, std::string_view name,
                     const form_rule& rule, bool pdfa, pdf_form& form, std::string& error,
                     std::vector<std::string>& warnings);

// The form page (index into form.pages) under the output's page `page`,
// counted from 0.
std::size_t form_page_for(const pdf_form& form, std::int64_t page);
