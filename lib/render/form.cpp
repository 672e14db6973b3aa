#include "render/form.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <set>

#include "platform.h"
#include "render/page_raster.h"

#ifdef REC2JOB_HAVE_QPDF
#include <libdeflate.h>

// qpdf 11's headers without the old PointerHolder.
#define POINTERHOLDER_TRANSITION 4

#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFPageObjectHelper.hh>
#include <qpdf/QPDFTokenizer.hh>
#endif

namespace {

// A whole number of at most six digits from 1.
bool parse_count(std::string_view s, std::int64_t& n) {
  if (s.empty() || s.size() > 6) return false;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  return ec == std::errc{} && end == s.data() + s.size() && n >= 1;
}

// A decimal number such as -1.5 or 2: digits with an optional sign and point.
bool parse_decimal(std::string_view s, double& v) {
  std::size_t sign = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
  std::string_view digits = s.substr(sign);
  bool point = false;
  bool any = false;
  for (char c : digits) {
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      any = true;
    } else {
      return false;
    }
  }
  if (!any || digits.size() > 12) return false;
  // strtod reads the locale's decimal point: the C locale's here.
  v = 0;
  double scale = 1;
  bool after = false;
  for (char c : digits) {
    if (c == '.') {
      after = true;
    } else if (after) {
      scale /= 10;
      v += (c - '0') * scale;
    } else {
      v = v * 10 + (c - '0');
    }
  }
  if (s[0] == '-') v = -v;
  return true;
}

// A number as PDF writes it: at most four decimals, no trailing zeros.
std::string pdf_number(double v) {
  if (std::fabs(v) < 0.00005) return "0";
  char text[40];
  std::snprintf(text, sizeof text, "%.4f", v);
  std::string s = text;
  while (s.back() == '0')
    s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

}  // namespace

bool parse_form_rule(std::string_view text, form_rule& out) {
  form_rule r;
  if (text == "first") {
    r = {form_rule_kind::every, 1, 1};
  } else if (text == "odd-even") {
    r = {form_rule_kind::odd_even, 1, 2};
  } else if (text == "cycle") {
    r = {form_rule_kind::cycle, 1, 1};
  } else if (std::size_t comma = text.find(','); comma != std::string_view::npos) {
    r.kind = form_rule_kind::first_rest;
    if (!parse_count(text.substr(0, comma), r.a) || !parse_count(text.substr(comma + 1), r.b))
      return false;
  } else {
    r.kind = form_rule_kind::every;
    if (!parse_count(text, r.a)) return false;
    r.b = r.a;
  }
  out = r;
  return true;
}

bool parse_form_offset(std::string_view text, double& dx_mm, double& dy_mm) {
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return false;
  double x = 0;
  double y = 0;
  if (!parse_decimal(text.substr(0, comma), x) || !parse_decimal(text.substr(comma + 1), y))
    return false;
  if (std::fabs(x) > 100 || std::fabs(y) > 100) return false;
  dx_mm = x;
  dy_mm = y;
  return true;
}

void form_offset(pdf_form& form, double dx_mm, double dy_mm) {
  std::string dx = pdf_number(dx_mm * 72 / 25.4);
  std::string dy = pdf_number(-dy_mm * 72 / 25.4);
  form.mask = "q 595.2 0 0 841.8 " + dx + " " + dy + " cm /M Do Q";
  form.shift = dx_mm == 0 && dy_mm == 0 ? "" : "1 0 0 1 " + dx + " " + dy + " cm";
}

std::size_t form_page_for(const pdf_form& form, std::int64_t page) {
  switch (form.rule.kind) {
    case form_rule_kind::every:
      return 0;
    case form_rule_kind::first_rest:
      return page == 0 ? 0 : 1;
    case form_rule_kind::odd_even:
      return static_cast<std::size_t>(page % 2);
    case form_rule_kind::cycle:
      return static_cast<std::size_t>(page % static_cast<std::int64_t>(form.pages.size()));
  }
  return 0;
}

bool read_form(const char* path, std::string_view name, const form_rule& rule, bool pdfa,
               pdf_form& form, std::string& error, std::vector<std::string>& warnings) {
  std::string shown(name);
  int fd = open_input(path);
  if (fd < 0) {
    error = shown + ": cannot open: " + std::strerror(errno);
    return false;
  }
  std::vector<unsigned char> data;
  long long size = file_size(fd);
  std::string why;
  if (size < 0) {
    why = "is not a regular file";
  } else if (static_cast<std::uint64_t>(size) > FORM_MAX_FILE) {
    why = "is " + std::to_string(size / (1 << 20)) + " MiB; a form may be at most " +
          std::to_string(FORM_MAX_FILE >> 20) + " MiB";
  } else {
    try {
      data.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
      why = "out of memory";
    }
    std::size_t got = 0;
    while (why.empty() && got < data.size()) {
      long n = read_some(fd, data.data() + got, data.size() - got);
      if (n < 0) why = std::string("cannot read: ") + std::strerror(errno);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    data.resize(got);
  }
  close_fd(fd);
  if (!why.empty()) {
    error = shown + ": " + why;
    return false;
  }
  return read_form_bytes(data.data(), data.size(), name, rule, pdfa, form, error, warnings);
}

#ifndef REC2JOB_HAVE_QPDF

bool read_form_bytes(const unsigned char*, std::size_t, std::string_view name, const form_rule&,
                     bool, pdf_form&, std::string& error, std::vector<std::string>&) {
  error = std::string(name) + ": forms need qpdf, and this program was built without it";
  return false;
}

#else

namespace {

// How far the reader follows a form's objects: far beyond any real form, and
// short of what qpdf's own copying, which recurses, could take.
constexpr std::size_t MAX_OBJECTS = 100000;  // values of every kind reached
constexpr std::size_t MAX_DEPTH = 256;       // nesting, through references too
// The most the form's streams may take, as written and as decoded for the
// checks: the form is held in memory, once.
constexpr std::size_t MAX_STREAM_BYTES = std::size_t{64} << 20;

// The sheet in points.
constexpr double SHEET_WIDTH = SHEET_DOTS_WIDE * 72.0 / 240;
constexpr double SHEET_HEIGHT = SHEET_DOTS_HIGH * 72.0 / 240;

// A stream's bytes, refused past a limit: a small compressed stream can
// decode to gigabytes.
struct limited_sink : Pipeline {
  std::string& out;
  std::size_t limit;
  limited_sink(std::string& o, std::size_t l)
      : Pipeline("form stream", nullptr), out(o), limit(l) {}
  void write(unsigned char const* data, size_t len) override {
    if (len > limit - out.size()) throw std::length_error("stream too large");
    out.append(reinterpret_cast<const char*>(data), len);
  }
  void finish() override {}
};

// What reading a form found, for its messages and its PDF/A checks.
struct form_scan {
  bool pdfa = true;
  bool color = false;
  std::string refusal;  // why the form cannot go into a PDF/A-1b file
  std::size_t stream_bytes = 0;
  std::vector<QPDFObjectHandle> contents;  // content streams to read for their colour
};

// Walks every value reachable from `roots`, each indirect object once, depth
// first in the order of arrays and of dictionaries' sorted keys, as a
// recursive copy would. `visit` sees each value before its children, and may
// change it. False, with `error`, past MAX_OBJECTS or MAX_DEPTH.
template <class Visit>
bool walk(const std::vector<QPDFObjectHandle>& roots, Visit visit, std::string& error) {
  struct frame {
    std::vector<QPDFObjectHandle> children;
    std::size_t next = 0;
  };
  std::vector<frame> stack;
  std::set<QPDFObjGen> seen;
  std::size_t count = 0;
  auto enter = [&](QPDFObjectHandle h) {
    if (h.isIndirect() && !seen.insert(h.getObjGen()).second) return true;
    if (++count > MAX_OBJECTS) {
      error = "has more than " + std::to_string(MAX_OBJECTS) + " objects in its pages";
      return false;
    }
    if (stack.size() >= MAX_DEPTH) {
      error = "nests its objects more than " + std::to_string(MAX_DEPTH) + " deep";
      return false;
    }
    visit(h);
    frame f;
    if (h.isStream()) {
      f.children.push_back(h.getDict());
    } else if (h.isArray()) {
      f.children = h.getArrayAsVector();
    } else if (h.isDictionary()) {
      for (const std::string& key : h.getKeys())
        f.children.push_back(h.getKey(key));
    }
    stack.push_back(std::move(f));
    return true;
  };
  for (const QPDFObjectHandle& root : roots) {
    if (!enter(root)) return false;
    while (!stack.empty()) {
      frame& top = stack.back();
      if (top.next == top.children.size()) {
        stack.pop_back();
        continue;
      }
      if (!enter(top.children[top.next++])) return false;
    }
  }
  return true;
}

bool is_name(QPDFObjectHandle h, std::string_view name) {
  return h.isName() && h.getName() == name;
}

void refuse(form_scan& s, std::string why) {
  if (s.refusal.empty()) s.refusal = std::move(why);
}

// The font's name, as its dictionary gives it.
std::string font_name(QPDFObjectHandle font) {
  QPDFObjectHandle base = font.getKey("/BaseFont");
  return base.isName() ? base.getName().substr(1) : std::string("(unnamed)");
}

// A font whose glyphs are in the file: Type 3 (glyphs as content), or a font
// program in its descriptor (of its descendant, for a Type 0 font).
bool font_embedded(QPDFObjectHandle font) {
  if (is_name(font.getKey("/Subtype"), "/Type3")) return true;
  if (is_name(font.getKey("/Subtype"), "/Type0")) {
    QPDFObjectHandle d = font.getKey("/DescendantFonts");
    if (!d.isArray() || d.getArrayNItems() < 1) return false;
    font = d.getArrayItem(0);
    if (!font.isDictionary()) return false;
  }
  QPDFObjectHandle fd = font.getKey("/FontDescriptor");
  return fd.isDictionary() &&
         (fd.hasKey("/FontFile") || fd.hasKey("/FontFile2") || fd.hasKey("/FontFile3"));
}

// The filters of a stream, as names.
std::vector<std::string> stream_filters(QPDFObjectHandle dict) {
  std::vector<std::string> out;
  QPDFObjectHandle f = dict.getKey("/Filter");
  if (f.isName()) out.push_back(f.getName());
  if (f.isArray())
    for (QPDFObjectHandle item : f.getArrayAsVector())
      if (item.isName()) out.push_back(item.getName());
  return out;
}

// One value of the copied form, before its children: PDF/A's checks, and the
// entries a PDF/A-1b file may not hold dropped where the page looks the same
// without them.
void check_value(form_scan& s, QPDFObjectHandle h) {
  if (h.isName()) {
    std::string n = h.getName();
    if (n == "/DeviceRGB" || n == "/CalRGB") s.color = true;
    if (n == "/DeviceCMYK")
      refuse(s,
             "uses DeviceCMYK colour, which a PDF/A-1b file with a grey or sRGB output intent"
             " cannot hold; convert the form to RGB or grey");
    return;
  }
  if (h.isStream()) {
    QPDFObjectHandle d = h.getDict();
    for (const std::string& f : stream_filters(d))
      if (f == "/JPXDecode") refuse(s, "holds a JPEG 2000 image, which PDF/A-1 does not allow");
    if (is_name(d.getKey("/Subtype"), "/Form") || d.getKey("/PatternType").isInteger())
      s.contents.push_back(h);
    if (is_name(d.getKey("/Subtype"), "/PS")) refuse(s, "holds PostScript, which PDF/A forbids");
    // An ICC profile of three components: RGB.
    QPDFObjectHandle n = d.getKey("/N");
    if (n.isInteger() && n.getIntValue() == 3 && !d.hasKey("/Subtype")) s.color = true;
    return;
  }
  if (!h.isDictionary()) return;
  // A transparency group on an opaque form changes nothing on the page.
  QPDFObjectHandle group = h.getKey("/Group");
  if (group.isDictionary() && is_name(group.getKey("/S"), "/Transparency")) h.removeKey("/Group");
  for (const char* key : {"/Metadata", "/PieceInfo", "/OPI", "/Alternates"})
    h.removeKey(key);
  if (h.getKey("/Interpolate").isBool()) h.removeKey("/Interpolate");
  for (const char* key : {"/ca", "/CA"}) {
    QPDFObjectHandle a = h.getKey(key);
    if (a.isNumber() && a.getNumericValue() < 1) {
      char v[32];
      std::snprintf(v, sizeof v, "%g", a.getNumericValue());
      refuse(s, std::string("is partly transparent (") + (key + 1) + " " + v +
                    "), which PDF/A-1 forbids; flatten the form's transparency first");
    }
  }
  QPDFObjectHandle smask = h.getKey("/SMask");
  if (!smask.isNull() && !is_name(smask, "/None"))
    refuse(s, "has a soft mask (transparency), which PDF/A-1 forbids; flatten the form first");
  QPDFObjectHandle bm = h.getKey("/BM");
  if (bm.isName() && !is_name(bm, "/Normal") && !is_name(bm, "/Compatible"))
    refuse(s, "uses the blend mode " + bm.getName().substr(1) +
                  ", which PDF/A-1 forbids; flatten the form first");
  if (h.hasKey("/TR") || (h.hasKey("/TR2") && !is_name(h.getKey("/TR2"), "/Default")))
    refuse(s, "uses a transfer function, which PDF/A-1 forbids");
  bool font = is_name(h.getKey("/Type"), "/Font") ||
              (h.hasKey("/BaseFont") && h.getKey("/Subtype").isName());
  if (font && !is_name(h.getKey("/Subtype"), "/CIDFontType0") &&
      !is_name(h.getKey("/Subtype"), "/CIDFontType2") && !font_embedded(h))
    refuse(s, "uses the font " + font_name(h) +
                  ", which is not embedded; PDF/A needs every font in the file");
  QPDFObjectHandle procs = h.getKey("/CharProcs");
  if (font && procs.isDictionary())
    for (const std::string& k : procs.getKeys())
      if (procs.getKey(k).isStream()) s.contents.push_back(procs.getKey(k));
}

// Reads a content stream for colour set by operators: rg and RG (RGB), k and
// K (CMYK), and inline images' colour spaces.
void scan_content(form_scan& s, QPDFObjectHandle stream) {
  std::string text;
  limited_sink sink(text, MAX_STREAM_BYTES - std::min(s.stream_bytes, MAX_STREAM_BYTES));
  bool filtered = false;
  if (!stream.pipeStreamData(&sink, &filtered, 0, qpdf_dl_generalized, true)) return;
  s.stream_bytes += text.size();
  auto input = std::make_shared<BufferInputSource>("content", text);
  QPDFTokenizer t;
  t.allowEOF();
  for (;;) {
    QPDFTokenizer::Token tok = t.readToken(input, "content", true);
    QPDFTokenizer::token_type_e type = tok.getType();
    if (type == QPDFTokenizer::tt_eof || type == QPDFTokenizer::tt_bad) break;
    const std::string& v = tok.getValue();
    if (type == QPDFTokenizer::tt_word) {
      if (v == "rg" || v == "RG") s.color = true;
      if (v == "k" || v == "K")
        refuse(s,
               "uses DeviceCMYK colour, which a PDF/A-1b file with a grey or sRGB output"
               " intent cannot hold; convert the form to RGB or grey");
      if (v == "ID") {
        input->seek(input->tell() + 1, SEEK_SET);
        t.expectInlineImage(input);
      }
    } else if (type == QPDFTokenizer::tt_name) {
      if (v == "/RGB" || v == "/DeviceRGB" || v == "/CalRGB") s.color = true;
      if (v == "/CMYK" || v == "/DeviceCMYK")
        refuse(s,
               "uses DeviceCMYK colour, which a PDF/A-1b file with a grey or sRGB output"
               " intent cannot hold; convert the form to RGB or grey");
    }
  }
}

// A value as PDF text, indirect objects by their new numbers (null for one
// that is not there). Nesting was checked by the walk.
void put_value(std::string& out, QPDFObjectHandle h,
               const std::map<QPDFObjGen, std::size_t>& numbers, bool top) {
  if (!top && h.isIndirect()) {
    auto it = numbers.find(h.getObjGen());
    out += it == numbers.end() ? "null" : std::to_string(it->second) + " 0 R";
    return;
  }
  if (h.isArray()) {
    out += '[';
    bool first = true;
    for (const QPDFObjectHandle& item : h.getArrayAsVector()) {
      if (!first) out += ' ';
      first = false;
      put_value(out, item, numbers, false);
    }
    out += ']';
  } else if (h.isDictionary()) {
    out += "<<";
    for (const std::string& key : h.getKeys()) {
      QPDFObjectHandle v = h.getKey(key);
      if (v.isNull()) continue;
      out += QPDFObjectHandle::newName(key).unparse();
      out += ' ';
      put_value(out, v, numbers, false);
    }
    out += ">>";
  } else if (h.isReal()) {
    out += pdf_number(h.getNumericValue());
  } else {
    out += h.unparse();
  }
}

// The stream's bytes as the PDF holds them, and the dictionary entries that
// change with them: unfiltered data compressed, LZW (which PDF/A-1 forbids)
// decoded and compressed again.
bool stream_bytes(form_scan& s, QPDFObjectHandle stream, std::string& data, bool& recompressed) {
  QPDFObjectHandle d = stream.getDict();
  std::vector<std::string> filters = stream_filters(d);
  bool lzw = std::find(filters.begin(), filters.end(), "/LZWDecode") != filters.end();
  recompressed = filters.empty() || (s.pdfa && lzw);
  std::string raw;
  limited_sink sink(raw, MAX_STREAM_BYTES - std::min(s.stream_bytes, MAX_STREAM_BYTES));
  bool decode = recompressed && !filters.empty();
  bool filtered = false;
  if (!stream.pipeStreamData(&sink, &filtered, 0, decode ? qpdf_dl_generalized : qpdf_dl_none,
                             true))
    return false;
  if (!recompressed) {
    data = std::move(raw);
  } else {
    // libdeflate at its best level: the same bytes on every target.
    libdeflate_compressor* c = libdeflate_alloc_compressor(9);
    if (c == nullptr) throw std::bad_alloc();
    data.resize(libdeflate_zlib_compress_bound(c, raw.size()));
    std::size_t n = libdeflate_zlib_compress(c, raw.data(), raw.size(), data.data(), data.size());
    libdeflate_free_compressor(c);
    data.resize(n);
    // Left unfiltered where compressing saves nothing.
    if (filters.empty() && (n == 0 || n >= raw.size())) {
      data = std::move(raw);
      recompressed = false;
    }
  }
  s.stream_bytes += data.size();
  return true;
}

// Where a form page goes on the sheet: its box through its matrix, scaled
// to fit the sheet and centred. False for an empty box.
bool placement(QPDFObjectHandle form_xobject, std::string& draw) {
  QPDFObjectHandle d = form_xobject.getDict();
  QPDFObjectHandle::Rectangle box = d.getKey("/BBox").getArrayAsRectangle();
  QPDFObjectHandle m = d.getKey("/Matrix");
  QPDFObjectHandle::Matrix t =
      m.isMatrix() ? m.getArrayAsMatrix() : QPDFObjectHandle::Matrix(1, 0, 0, 1, 0, 0);
  double x0 = 1e30, y0 = 1e30, x1 = -1e30, y1 = -1e30;
  for (double x : {box.llx, box.urx}) {
    for (double y : {box.lly, box.ury}) {
      double px = t.a * x + t.c * y + t.e;
      double py = t.b * x + t.d * y + t.f;
      x0 = std::min(x0, px);
      x1 = std::max(x1, px);
      y0 = std::min(y0, py);
      y1 = std::max(y1, py);
    }
  }
  double w = x1 - x0;
  double h = y1 - y0;
  if (!(w > 1) || !(h > 1) || w > 1e6 || h > 1e6) return false;
  // A page within a point of the sheet (A4 as other programs round it) is
  // not scaled, only centred.
  double scale = std::fabs(w - SHEET_WIDTH) < 1 && std::fabs(h - SHEET_HEIGHT) < 1
                     ? 1
                     : std::min(SHEET_WIDTH / w, SHEET_HEIGHT / h);
  double tx = (SHEET_WIDTH - scale * w) / 2 - scale * x0;
  double ty = (SHEET_HEIGHT - scale * h) / 2 - scale * y0;
  if (scale == 1 && pdf_number(tx) == "0" && pdf_number(ty) == "0") {
    draw = "/F Do ";
    return true;
  }
  std::string s = pdf_number(scale);
  draw = "q " + s + " 0 0 " + s + " " + pdf_number(tx) + " " + pdf_number(ty) + " cm /F Do Q ";
  return true;
}

std::string pages_phrase(std::int64_t n) {
  return std::to_string(n) + (n == 1 ? " page" : " pages");
}

// The work of read_form_bytes, which turns what qpdf throws into messages.
bool read_form_pdf(const unsigned char* data, std::size_t size, const std::string& shown,
                   const form_rule& rule, bool pdfa, pdf_form& form, std::string& error,
                   std::vector<std::string>& warnings) {
  std::string_view head(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 1024));
  if (head.find("%PDF-") == std::string_view::npos) {
    error = "is not a PDF file";
    return false;
  }
  QPDF src;
  src.setSuppressWarnings(true);
  src.processMemoryFile(shown.c_str(), reinterpret_cast<const char*>(data), size);
  if (src.isEncrypted()) {
    error = "is encrypted; decrypt it first (qpdf --decrypt)";
    return false;
  }
  std::vector<QPDFPageObjectHelper> pages = QPDFPageDocumentHelper(src).getAllPages();
  form.form_pages = static_cast<std::int64_t>(pages.size());
  if (pages.empty()) {
    error = "has no pages";
    return false;
  }
  // The form pages the rule draws, by their number from 1.
  std::vector<std::int64_t> wanted;
  switch (rule.kind) {
    case form_rule_kind::every:
      wanted = {rule.a};
      break;
    case form_rule_kind::first_rest:
    case form_rule_kind::odd_even:
      wanted = {rule.a, rule.b};
      break;
    case form_rule_kind::cycle:
      for (std::int64_t p = 1; p <= form.form_pages; ++p)
        wanted.push_back(p);
      break;
  }
  for (std::int64_t p : wanted) {
    if (p > form.form_pages) {
      error = "has no page " + std::to_string(p) + ", only " + pages_phrase(form.form_pages);
      return false;
    }
  }

  // Each page once as a Form XObject, the limits checked before the copy,
  // which recurses through the objects.
  QPDF dest;
  dest.setSuppressWarnings(true);
  dest.emptyPDF();
  std::map<std::int64_t, QPDFObjectHandle> copied;
  for (std::int64_t p : wanted) {
    if (copied.count(p) != 0) continue;
    QPDFObjectHandle fx = pages[static_cast<std::size_t>(p - 1)].getFormXObjectForPage();
    if (!walk(
            {fx}, [](const QPDFObjectHandle&) {}, error))
      return false;
    copied[p] = dest.copyForeignObject(fx);
  }
  std::vector<QPDFObjectHandle> roots;
  roots.reserve(copied.size());
  for (auto& [p, fx] : copied)
    roots.push_back(fx);

  form_scan scan;
  scan.pdfa = pdfa;
  if (pdfa) {
    if (!walk(
            roots, [&](const QPDFObjectHandle& h) { check_value(scan, h); }, error))
      return false;
    for (std::size_t i = 0; i < scan.contents.size() && scan.refusal.empty(); ++i)
      scan_content(scan, scan.contents[i]);
    if (!scan.refusal.empty()) {
      error = scan.refusal + " (or write plain PDF: --no-pdfa)";
      return false;
    }
  }

  // The objects, numbered in the order the walk meets them.
  std::map<QPDFObjGen, std::size_t> numbers;
  std::vector<QPDFObjectHandle> objects;
  auto number = [&](QPDFObjectHandle h) {
    if (!h.isIndirect() || h.isNull()) return;
    numbers[h.getObjGen()] = FORM_FIRST_OBJECT + objects.size();
    objects.push_back(h);
  };
  if (!walk(roots, number, error)) return false;
  form.objects.clear();
  for (QPDFObjectHandle h : objects) {
    std::string text;
    if (h.isStream()) {
      std::string bytes;
      bool recompressed = false;
      if (!stream_bytes(scan, h, bytes, recompressed)) {
        error = "has a stream that cannot be read";
        return false;
      }
      QPDFObjectHandle d = h.getDict().shallowCopy();
      d.removeKey("/Length");
      if (recompressed) {
        d.replaceKey("/Filter", QPDFObjectHandle::newName("/FlateDecode"));
        d.removeKey("/DecodeParms");
      }
      d.replaceKey("/Length", QPDFObjectHandle::newInteger(static_cast<long long>(bytes.size())));
      put_value(text, d, numbers, true);
      text += "\nstream\n";
      text += bytes;
      text += "\nendstream\n";
    } else {
      put_value(text, h, numbers, true);
      text += '\n';
    }
    form.objects.push_back(std::move(text));
  }

  form.pages.clear();
  for (std::int64_t p : wanted) {
    form_placement place;
    place.object = numbers.at(copied[p].getObjGen());
    if (!placement(copied[p], place.draw)) {
      error = "page " + std::to_string(p) + " has an empty or unreadable size";
      return false;
    }
    form.pages.push_back(std::move(place));
  }
  form.rule = rule;
  form.color = scan.color;
  form.pdfa = pdfa;
  for (const QPDFExc& w : src.getWarnings())
    warnings.push_back("warning: damaged, repaired by qpdf: " + w.getMessageDetail());
  if (warnings.size() > 3) {
    std::size_t more = warnings.size() - 3;
    warnings.resize(3);
    warnings.push_back("warning: and " + std::to_string(more) + " more repairs");
  }
  return true;
}

}  // namespace

bool read_form_bytes(const unsigned char* data, std::size_t size, std::string_view name,
                     const form_rule& rule, bool pdfa, pdf_form& form, std::string& error,
                     std::vector<std::string>& warnings) {
  std::string shown(name);
  form = pdf_form{};
  warnings.clear();
  try {
    if (read_form_pdf(data, size, shown, rule, pdfa, form, error, warnings)) return true;
  } catch (const QPDFExc& e) {
    error = e.getErrorCode() == qpdf_e_password
                ? std::string("is encrypted; decrypt it first (qpdf --decrypt)")
                : "cannot be read as PDF: " + e.getMessageDetail();
  } catch (const std::length_error&) {
    error = "has streams larger than " + std::to_string(MAX_STREAM_BYTES >> 20) + " MiB";
  } catch (const std::bad_alloc&) {
    error = "out of memory";
  } catch (const std::exception& e) {
    error = std::string("cannot be read as PDF: ") + e.what();
  }
  error = shown + ": " + error;
  form = pdf_form{};
  return false;
}

#endif
