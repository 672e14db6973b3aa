#include "render/pdf_writer.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include <libdeflate.h>

#include "gray_icc.h"
#include "platform.h"
#include "render/form.h"
#include "render/jbig2_encoder.h"
#include "render/text_layer.h"
#include "srgb_icc.h"

namespace {

// One image mask a page, not one a band: on the sample a mask a page makes
// a file a sixteenth the size of a mask a band (each band's object, stream
// and table entry outweigh its few compressed bytes), and on dense random
// bands a tenth smaller; a page-sized mask is also the form that renders dot
// for dot. Figures for the levels are in bench/README.md.
//
// libdeflate, each page in one call: it compresses a whole buffer at once,
// faster than zlib's stream and to fewer bytes at the same level. Level 6
// for --compress flate, 9 for flate-best; its output depends on nothing but
// the level and the input, so every target writes the same bytes.
constexpr int FLATE_LEVEL = 6;
constexpr int FLATE_BEST_LEVEL = 9;

constexpr std::string_view FLATE_FILTER = "/Filter /FlateDecode ";
constexpr std::string_view JBIG2_FILTER = "/Filter /JBIG2Decode ";
// A set bit of the raster is a black dot. Through FlateDecode the mask's
// samples are the raster's bits, and /Decode [1 0] paints where they are 1;
// JBIG2Decode turns a black dot into sample 0, which the default [0 1]
// paints.
constexpr std::string_view FLATE_DECODE = "/Decode [1 0] ";

// Compresses a whole raster, blank or not, in the compressor's mode. Throws
// std::bad_alloc when a buffer cannot grow.
bool compress_in_mode(page_compressor& c, const unsigned char* bits, page_stream& out) {
  switch (c.mode) {
    case compress_mode::flate:
    case compress_mode::flate_best: {
      int level = c.mode == compress_mode::flate_best ? FLATE_BEST_LEVEL : FLATE_LEVEL;
      if (c.deflate != nullptr && c.level != level) compressor_free(c);
      if (c.deflate == nullptr) {
        c.deflate = libdeflate_alloc_compressor(level);
        if (c.deflate == nullptr) return false;
        c.level = level;
      }
      std::size_t bound = libdeflate_zlib_compress_bound(c.deflate, RASTER_BYTES);
      if (c.buffer.size() < bound) c.buffer.resize(bound);
      std::size_t n =
          libdeflate_zlib_compress(c.deflate, bits, RASTER_BYTES, c.buffer.data(), c.buffer.size());
      if (n == 0) return false;
      out.data.assign(c.buffer.begin(), c.buffer.begin() + static_cast<std::ptrdiff_t>(n));
      out.decode = FLATE_DECODE;
      out.filter = FLATE_FILTER;
      return true;
    }
    case compress_mode::jbig2: {
      out.data.clear();
      jbig2_encode({bits, SHEET_DOTS_WIDE, SHEET_DOTS_HIGH, RASTER_STRIDE}, out.data);
      out.decode = {};
      out.filter = JBIG2_FILTER;
      return true;
    }
  }
  return false;
}

// compress_in_mode with the stream's digest, false when memory runs out.
bool compress_mask(page_compressor& c, const unsigned char* bits, page_stream& out) {
  try {
    if (!compress_in_mode(c, bits, out)) return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  md5_state m;
  md5_update(m, out.data.data(), out.data.size());
  out.digest = md5_final(m);
  return true;
}

// The stream every blank page shares; false when memory runs out.
bool compress_blank(page_compressor& c, page_stream& out) {
  std::vector<unsigned char> zeros;
  try {
    zeros.resize(RASTER_BYTES);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return compress_mask(c, zeros.data(), out);
}

// Every byte of the file goes through here: counted into the identifier's
// digest (a page's mask by its own, emit_mask), and dropped once the writer
// has stopped.
void emit(pdf_writer& w, const void* data, std::size_t n) {
  if (w.error != nullptr) return;
  md5_update(w.md5, data, n);
  out_put(*w.out, data, n);
}

void emit_mask(pdf_writer& w, const page_stream& s) {
  if (w.error != nullptr) return;
  md5_update(w.md5, s.digest.data(), s.digest.size());
  out_put(*w.out, s.data.data(), s.data.size());
}

void put(pdf_writer& w, std::string_view s) {
  emit(w, s.data(), s.size());
}

// A variadic function rather than a template, so that the compiler checks
// each format against its arguments: C99's formats, which MinGW's C++ library
// gives vsnprintf too, though GCC there takes "printf" for Microsoft's.
#if defined(__MINGW32__) && !defined(__clang__)
#define PDF_FORMAT_CHECK [[gnu::format(gnu_printf, 2, 3)]]
#else
#define PDF_FORMAT_CHECK [[gnu::format(printf, 2, 3)]]
#endif
PDF_FORMAT_CHECK void put_format(pdf_writer& w, const char* format, ...) {
  char line[256];
  std::va_list args;
  va_start(args, format);
  int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (n > 0) emit(w, line, std::min(static_cast<std::size_t>(n), sizeof line - 1));
}

void begin_object(pdf_writer& w, std::size_t number) {
  if (w.error != nullptr) return;
  if (w.out->offset > PDF_MAX_OFFSET) {
    w.error =
        "the next object would start past byte 9999999999, beyond the ten digits of the"
        " cross-reference table; write fewer pages a file (--pages)";
    return;
  }
  if (w.offsets.size() < number) w.offsets.resize(number, 0);
  w.offsets[number - 1] = w.out->offset;
  put_format(w, "%zu 0 obj\n", number);
}

// A stream object of `n` bytes, unfiltered unless `dictionary` says so; the
// end-of-line before "endstream" is not counted in its length.
void put_stream_head(pdf_writer& w, std::size_t number, std::string_view dictionary,
                     std::size_t n) {
  begin_object(w, number);
  put_format(w, "<< %.*s/Length %zu >>\nstream\n", static_cast<int>(dictionary.size()),
             dictionary.data(), n);
}

void put_stream(pdf_writer& w, std::size_t number, std::string_view dictionary, const void* data,
                std::size_t n) {
  put_stream_head(w, number, dictionary, n);
  emit(w, data, n);
  put(w, "\nendstream\nendobj\n");
}

constexpr std::size_t CATALOG = 1;
constexpr std::size_t PAGES = 2;
constexpr std::size_t INFO = 3;
constexpr std::size_t METADATA = 4;
constexpr std::size_t PROFILE = 5;
constexpr std::size_t FIRST_PAGE = 6;  // then its contents and its image: three a page
// With the text layer its font follows the form's objects, and the pages
// follow the font.
constexpr std::size_t TEXT_FONT_OBJECTS = 6;
constexpr std::string_view TEXT_FONT_NAME = "OCR";  // its name in a page's resources
static_assert(FORM_FIRST_OBJECT == FIRST_PAGE, "a form's objects take the first pages' numbers");

// The content stream of every page: the image mask over the whole page, in
// the default fill colour, DeviceGray black.
constexpr std::string_view PAGE_CONTENT = "q 595.2 0 0 841.8 0 0 cm /M Do Q";

// The code point at s[i] and its length in `len`; -1 (length 1) for a byte
// that does not start a well-formed UTF-8 sequence.
long decode_utf8(std::string_view s, std::size_t i, std::size_t& len) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  len = 1;
  if (b < 0x80) return b;
  std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 0;
  if (n == 0 || b > 0xF4 || i + n > s.size()) return -1;
  long cp = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return -1;
    cp = cp << 6 | (byte(i + k) & 0x3F);
  }
  constexpr long LEAST[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < LEAST[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return -1;
  len = n;
  return cp;
}

// A character XML can hold.
bool xml_char(long cp) {
  return cp >= 0x20 ? cp != 0xFFFE && cp != 0xFFFF : cp == '\t' || cp == '\n' || cp == '\r';
}

// A PDF text string: a literal one for printable ASCII, else UTF-16BE with
// its byte-order mark, in hexadecimal.
std::string pdf_text(std::string_view utf8) {
  bool plain = std::all_of(utf8.begin(), utf8.end(), [](char c) { return c >= 0x20 && c < 0x7F; });
  std::string out;
  if (plain) {
    out = "(";
    for (char c : utf8) {
      if (c == '(' || c == ')' || c == '\\') out += '\\';
      out += c;
    }
    return out + ")";
  }
  constexpr std::string_view HEX = "0123456789ABCDEF";
  auto unit = [&](unsigned long u) {
    for (int shift = 12; shift >= 0; shift -= 4)
      out += HEX[(u >> shift) & 0xF];
  };
  out = "<FEFF";
  for (std::size_t i = 0, len = 0; i < utf8.size(); i += len) {
    long cp = decode_utf8(utf8, i, len);
    if (cp < 0) cp = 0xFFFD;
    if (cp >= 0x10000) {
      unit(0xD800 + ((static_cast<unsigned long>(cp) - 0x10000) >> 10));
      unit(0xDC00 + (static_cast<unsigned long>(cp) & 0x3FF));
    } else {
      unit(static_cast<unsigned long>(cp));
    }
  }
  return out + ">";
}

std::string xml_text(std::string_view utf8) {
  std::string out;
  for (char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The information dictionary and its XMP copy, which PDF/A wants to agree
// entry for entry, the date in each one's form.
void put_info(pdf_writer& w, const pdf_info& info) {
  // Without PDF/A the packet leaves out the conformance it would claim.
  std::string_view pdfa_id =
      w.pdfa ? "<rdf:Description rdf:about=\"\" xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
               "<pdfaid:part>1</pdfaid:part>\n"
               "<pdfaid:conformance>B</pdfaid:conformance>\n"
               "</rdf:Description>\n"
             : "";
  std::tm t = utc_time(info.created);
  char pdf_date[80];
  char xmp_date[80];
  std::snprintf(pdf_date, sizeof pdf_date, "D:%04d%02d%02d%02d%02d%02dZ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
  std::snprintf(xmp_date, sizeof xmp_date, "%04d-%02d-%02dT%02d:%02d:%02dZ", t.tm_year + 1900,
                t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);

  std::string dict = "<< /Title " + pdf_text(info.title);
  std::string xmp =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n" +
      std::string(pdfa_id) +
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
      "<dc:format>application/pdf</dc:format>\n"
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" +
      xml_text(info.title) + "</rdf:li></rdf:Alt></dc:title>\n";
  if (!info.author.empty()) {
    dict += " /Author " + pdf_text(info.author);
    xmp += "<dc:creator><rdf:Seq><rdf:li>" + xml_text(info.author) +
           "</rdf:li></rdf:Seq></dc:creator>\n";
  }
  if (!info.subject.empty()) {
    dict += " /Subject " + pdf_text(info.subject);
    xmp += "<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + xml_text(info.subject) +
           "</rdf:li></rdf:Alt></dc:description>\n";
  }
  xmp +=
      "</rdf:Description>\n"
      "<rdf:Description rdf:about=\"\" xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\">\n"
      "<pdf:Producer>" +
      xml_text(info.producer) + "</pdf:Producer>\n";
  dict += " /Producer " + pdf_text(info.producer);
  if (!info.keywords.empty()) {
    dict += " /Keywords " + pdf_text(info.keywords);
    xmp += "<pdf:Keywords>" + xml_text(info.keywords) + "</pdf:Keywords>\n";
  }
  xmp +=
      "</rdf:Description>\n"
      "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\">\n";
  if (!info.creator.empty()) {
    dict += " /Creator " + pdf_text(info.creator);
    xmp += "<xmp:CreatorTool>" + xml_text(info.creator) + "</xmp:CreatorTool>\n";
  }
  dict += std::string(" /CreationDate (") + pdf_date + ") >>\nendobj\n";
  xmp += std::string("<xmp:CreateDate>") + xmp_date +
         "</xmp:CreateDate>\n"
         "</rdf:Description>\n"
         "</rdf:RDF>\n"
         "</x:xmpmeta>\n"
         "<?xpacket end=\"w\"?>";
  begin_object(w, INFO);
  put(w, dict);
  put_stream(w, METADATA, "/Type /Metadata /Subtype /XML ", xmp.data(), xmp.size());
}

// A Flate-compressed stream object of the `n` bytes at `data`, with the
// entries of `dictionary`; false when memory runs out.
bool put_flate_stream(pdf_writer& w, std::size_t number, std::string_view dictionary,
                      const void* data, std::size_t n) {
  if (w.text_deflate == nullptr) w.text_deflate = libdeflate_alloc_compressor(FLATE_LEVEL);
  if (w.text_deflate == nullptr) return false;
  std::vector<unsigned char>& buffer = w.compressor.buffer;
  try {
    std::size_t bound = libdeflate_zlib_compress_bound(w.text_deflate, n);
    if (buffer.size() < bound) buffer.resize(bound);
  } catch (const std::bad_alloc&) {
    return false;
  }
  std::size_t size =
      libdeflate_zlib_compress(w.text_deflate, data, n, buffer.data(), buffer.size());
  if (size == 0) return false;
  std::string dict = std::string(dictionary) + std::string(FLATE_FILTER);
  put_stream(w, number, dict, buffer.data(), size);
  return true;
}

// The invisible text's font (text_layer.h): the Type0 font, its
// CIDFontType2, the descriptor, the font program, the ToUnicode map and the
// CIDToGIDMap.
bool put_text_font(pdf_writer& w) {
  const std::size_t F = w.first_page;  // the Type0 font, then its five parts
  begin_object(w, F);
  put_format(w,
             "<< /Type /Font /Subtype /Type0 /BaseFont /GlyphLessFont /Encoding /Identity-H"
             " /DescendantFonts [%zu 0 R] /ToUnicode %zu 0 R >>\nendobj\n",
             F + 1, F + 4);
  begin_object(w, F + 1);
  put_format(w,
             "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /GlyphLessFont /CIDSystemInfo"
             " << /Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor %zu 0 R"
             " /DW 500 /CIDToGIDMap %zu 0 R >>\nendobj\n",
             F + 2, F + 5);
  begin_object(w, F + 2);
  put_format(w,
             "<< /Type /FontDescriptor /FontName /GlyphLessFont /Flags 4 /FontBBox [0 0 500 1000]"
             " /ItalicAngle 0 /Ascent 1000 /Descent 0 /CapHeight 1000 /StemV 80 /FontFile2 %zu 0 R"
             " >>\nendobj\n",
             F + 3);
  std::vector<unsigned char> font = glyphless_font();
  std::string cmap = text_unicode_cmap();
  std::vector<unsigned char> map = text_cid_to_gid();
  std::string length1 = "/Length1 " + std::to_string(font.size()) + " ";
  return put_flate_stream(w, F + 3, length1, font.data(), font.size()) &&
         put_flate_stream(w, F + 4, "", cmap.data(), cmap.size()) &&
         put_flate_stream(w, F + 5, "", map.data(), map.size());
}

}  // namespace

bool source_date_seconds(std::string_view text, long long& seconds) {
  if (text.empty() || text.size() > 12) return false;
  long long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  if (n > 253402300799LL) return false;
  seconds = n;
  return true;
}

bool metadata_text_ok(std::string_view text) {
  for (std::size_t i = 0, len = 0; i < text.size(); i += len) {
    long cp = decode_utf8(text, i, len);
    if (cp < 0 || !xml_char(cp)) return false;
  }
  return true;
}

std::string metadata_text(std::string_view text) {
  std::string out;
  for (std::size_t i = 0, len = 0; i < text.size(); i += len) {
    long cp = decode_utf8(text, i, len);
    if (cp < 0 || !xml_char(cp))
      out += "\xEF\xBF\xBD";
    else
      out.append(text.substr(i, len));
  }
  return out;
}

void pdf_begin(pdf_writer& w, out_file& out, const pdf_info& info) {
  w.out = &out;
  w.pages = 0;
  w.offsets.clear();
  w.blank = page_stream{};
  w.md5 = md5_state{};
  w.error = nullptr;
  // The second line marks the file as binary for transfer programs.
  put(w, "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  // A form in colour needs an RGB output intent; grey needs none but grey.
  bool rgb = w.form != nullptr && w.form->color;
  const char* intent = rgb ? "sRGB" : "Gray";
  begin_object(w, CATALOG);
  put_format(w,
             "<< /Type /Catalog /Pages %zu 0 R /Metadata %zu 0 R /OutputIntents [<< /Type"
             " /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (%s) /Info (%s)"
             " /DestOutputProfile %zu 0 R >>] >>\nendobj\n",
             PAGES, METADATA, intent, intent, PROFILE);
  put_info(w, info);
  if (rgb)
    put_stream(w, PROFILE, "/N 3 ", SRGB_ICC, SRGB_ICC_SIZE);
  else
    put_stream(w, PROFILE, "/N 1 ", GRAY_ICC, GRAY_ICC_SIZE);
  w.first_page = FIRST_PAGE;
  if (w.form != nullptr) {
    for (const std::string& object : w.form->objects) {
      begin_object(w, w.first_page++);
      put(w, object);
      put(w, "endobj\n");
    }
  }
  if (w.text_layer) {
    w.text_font = w.first_page;
    if (!put_text_font(w) && w.error == nullptr)
      w.error = "cannot write the text layer's font: out of memory";
    w.first_page += TEXT_FONT_OBJECTS;
  }
}

std::string compress_mode_of(std::string_view name, compress_mode& mode) {
  std::string names;
  for (const auto& [n, m] : COMPRESS_MODES) {
    if (n == name) {
      mode = m;
      return {};
    }
    names.append(names.empty() ? "" : ", ").append(n);
  }
  std::string why = "'";
  why.append(name).append("' is not one of ").append(names);
  return why;
}

bool raster_blank(const page_raster& page) {
  if (page.ink_top >= page.ink_bottom) return true;
  // Eight bytes at a time; a row is a multiple of eight.
  static_assert(RASTER_STRIDE % 8 == 0);
  const unsigned char* end = page.bits + static_cast<std::size_t>(page.ink_bottom) * RASTER_STRIDE;
  for (const unsigned char* p = page.bits + static_cast<std::size_t>(page.ink_top) * RASTER_STRIDE;
       p < end; p += 8) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    if (v != 0) return false;
  }
  return true;
}

bool compress_page(page_compressor& c, const page_raster& page, page_stream& out) {
  out.data.clear();
  out.blank = raster_blank(page);
  if (out.blank) return true;
  return compress_mask(c, page.bits, out);
}

void compressor_free(page_compressor& c) {
  libdeflate_free_compressor(c.deflate);
  c.deflate = nullptr;
}

bool pdf_page(pdf_writer& w, const page_raster& page) {
  if (w.error != nullptr) return false;
  w.compressor.mode = w.mode;
  if (!compress_page(w.compressor, page, w.packed)) return false;
  return pdf_page_stream(w, w.packed);
}

bool pdf_page_stream(pdf_writer& w, const page_stream& image) {
  return pdf_page_text(w, image, nullptr);
}

bool pdf_page_text(pdf_writer& w, const page_stream& image, const page_text* text) {
  if (w.error != nullptr) return false;
  bool words = w.text_layer && text != nullptr && !text->words.empty();
  if (image.blank && w.blank.filter.empty()) {
    w.compressor.mode = w.mode;
    if (!compress_blank(w.compressor, w.blank)) return false;
  }
  const page_stream& s = image.blank ? w.blank : image;
  std::size_t n = w.first_page + 3 * static_cast<std::size_t>(w.pages);
  begin_object(w, n);
  const form_placement* f =
      w.form == nullptr ? nullptr : &w.form->pages[form_page_for(*w.form, w.pages)];
  put_format(w, "<< /Type /Page /Parent %zu 0 R /MediaBox [0 0 595.2 841.8] /Resources <<", PAGES);
  if (f != nullptr)
    put_format(w, " /XObject << /F %zu 0 R /M %zu 0 R >>", f->object, n + 2);
  else
    put_format(w, " /XObject << /M %zu 0 R >>", n + 2);
  // The words' font is a resource of its own, beside the images.
  if (words)
    put_format(w, " /Font << /%.*s %zu 0 R >>", static_cast<int>(TEXT_FONT_NAME.size()),
               TEXT_FONT_NAME.data(), w.text_font);
  put_format(w, " >> /Contents %zu 0 R >>\nendobj\n", n + 1);
  if (f != nullptr)
    w.content.assign(f->draw).append(w.form->mask);
  else
    w.content.assign(PAGE_CONTENT);
  if (words) {
    // The words move with the marks (--offset).
    bool moved = w.form != nullptr && !w.form->shift.empty();
    if (moved) w.content.append("\nq ").append(w.form->shift);
    append_text_content(*text, TEXT_FONT_NAME, w.content);
    if (moved) w.content.append("\nQ");
    if (!put_flate_stream(w, n + 1, "", w.content.data(), w.content.size())) return false;
  } else if (f != nullptr) {
    put_stream(w, n + 1, "", w.content.data(), w.content.size());
  } else {
    put_stream(w, n + 1, "", PAGE_CONTENT.data(), PAGE_CONTENT.size());
  }
  char image_dict[200];
  std::snprintf(image_dict, sizeof image_dict,
                "/Type /XObject /Subtype /Image /Width %d /Height %d /ImageMask true"
                " /BitsPerComponent 1 %.*s%.*s",
                SHEET_DOTS_WIDE, SHEET_DOTS_HIGH, static_cast<int>(s.decode.size()),
                s.decode.data(), static_cast<int>(s.filter.size()), s.filter.data());
  put_stream_head(w, n + 2, image_dict, s.data.size());
  emit_mask(w, s);
  put(w, "\nendstream\nendobj\n");
  if (w.error != nullptr) return false;
  ++w.pages;
  return true;
}

bool pdf_end(pdf_writer& w) {
  begin_object(w, PAGES);
  put(w, "<< /Type /Pages /Kids [");
  for (std::int64_t p = 0; p < w.pages; ++p)
    put_format(w, p % 10 == 9 ? "%zu 0 R\n" : "%zu 0 R ",
               w.first_page + 3 * static_cast<std::size_t>(p));
  put_format(w, "] /Count %lld >>\nendobj\n", static_cast<long long>(w.pages));
  std::uint64_t xref = w.out->offset;
  put_format(w, "xref\n0 %zu\n0000000000 65535 f \n", w.offsets.size() + 1);
  for (std::uint64_t o : w.offsets)
    put_format(w, "%010llu 00000 n \n", static_cast<unsigned long long>(o));
  // The identifier: the digest of everything before the trailer, each page's
  // mask counted by its own digest, twice (the file as first written, and as
  // it is now).
  std::array<unsigned char, 16> id = md5_final(w.md5);
  char hex[33];
  for (std::size_t i = 0; i < id.size(); ++i)
    std::snprintf(hex + 2 * i, 3, "%02X", static_cast<unsigned>(id[i]));
  put_format(w,
             "trailer\n<< /Size %zu /Root %zu 0 R /Info %zu 0 R /ID [<%s> <%s>] >>\nstartxref\n"
             "%llu\n%%%%EOF\n",
             w.offsets.size() + 1, CATALOG, INFO, hex, hex, static_cast<unsigned long long>(xref));
  pdf_free(w);
  return w.error == nullptr;
}

void pdf_free(pdf_writer& w) {
  compressor_free(w.compressor);
  libdeflate_free_compressor(w.text_deflate);
  w.text_deflate = nullptr;
}
