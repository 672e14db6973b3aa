/*
 * Turns one input's outcome into a line of JSON, and such lines back into entries keyed by path.
 * On the way out, manifest_line passes names through json_name, which escapes them and adds a
 * base64 copy when the bytes are not UTF-8. On the way in, read_manifest cuts the text at line
 * feeds and runs a flat_reader over each line. The reader knows only the JSON subset the writer
 * produces, so a change to one side has to be matched on the other.
 */
#include "manifest.h"

#include <cstdio>
#include <ctime>

#include "platform.h"

namespace {

// The length of the UTF-8 character at s[i], or 0 when none starts there
// (overlong forms, surrogates and code points past U+10FFFF are none).
std::size_t utf8_length(std::string_view s, std::size_t i) {
  auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  unsigned char c = b(0);
  if (c < 0x80) return 1;
  // 80 to BF are continuation bytes, and C0 and C1 could only begin overlong forms, so none of
  // them starts a character.
  std::size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k)
    if ((b(k) & 0xC0) != 0x80) return 0;
  // The second byte settles what the lead byte cannot: ED A0 80 would be the surrogate U+D800, and
  // E0 80 80 an overlong zero.
  if (n == 3 && ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) >= 0xA0))) return 0;
  if (n == 4 && ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) >= 0x90))) return 0;
  return n;
}

// Packs three bytes into 24 bits and emits four digits, with '=' for each missing byte: the single
// byte FF gives v = FF0000, digits 63 and 48, hence "/w==".
std::string base64(std::string_view s) {
  static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(s[i]) << 16;
    if (i + 1 < s.size()) v |= static_cast<unsigned char>(s[i + 1]) << 8;
    if (i + 2 < s.size()) v |= static_cast<unsigned char>(s[i + 2]);
    out += digits[(v >> 18) & 63];
    out += digits[(v >> 12) & 63];
    out += i + 1 < s.size() ? digits[(v >> 6) & 63] : '=';
    out += i + 2 < s.size() ? digits[v & 63] : '=';
  }
  return out;
}

bool unbase64(std::string_view s, std::string& out) {
  out.clear();
  unsigned v = 0;
  int bits = 0;
  for (char c : s) {
    int d = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '+'             ? 62
            : c == '/'             ? 63
            : c == '='             ? -2
                                   : -1;
    if (d == -1) return false;
    if (d == -2) break;
    // At most 12 low bits of v are still pending here, so older bits may run off the top. For
    // "/w==", 63 then 48 make FF0 with 12 bits, and dropping the low 4 gives back FF.
    v = (v << 6) | static_cast<unsigned>(d);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((v >> bits) & 0xFF);
    }
  }
  return true;
}

// A flat JSON object of strings and numbers, as manifest_line writes it.
struct flat_reader {
  std::string_view s;
  std::size_t at = 0;

  void blanks() {
    while (at < s.size() && (s[at] == ' ' || s[at] == '\t'))
      ++at;
  }
  // Eats `c` after skipping blanks. On a miss `at` stays on the character found, which lets
  // read_manifest try '}' and then ','.
  bool take(char c) {
    blanks();
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  // Clears `out` first because read_manifest reuses its buffers. False means there was no opening
  // quote, or the line ended before the closing one.
  bool string(std::string& out) {
    out.clear();
    if (!take('"')) return false;
    while (at < s.size()) {
      char c = s[at++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at >= s.size()) return false;
      char e = s[at++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'r':
          out += '\r';
          break;
        case 'b':
          out += '\b';
          break;
        case 'f':
          out += '\f';
          break;
        case 'u': {
          if (at + 4 > s.size()) return false;
          unsigned v = 0;
          for (int k = 0; k < 4; ++k) {
            char h = s[at++];
            v = v * 16 + static_cast<unsigned>(h >= 'a'   ? h - 'a' + 10
                                               : h >= 'A' ? h - 'A' + 10
                                                          : h - '0');
          }
          // Only the escapes manifest_line writes: control characters, and
          // U+FFFD for what base64 beside it holds.
          if (v < 0x80)
            out += static_cast<char>(v);
          else
            out += "\xEF\xBF\xBD";
          break;
        }
        default:
          out += e;
      }
    }
    return false;
  }
  // Hands numbers over as raw text up to a comma, brace or space, leaving the conversion to
  // number_of; an empty token fails.
  bool value(std::string& out) {
    blanks();
    if (at < s.size() && s[at] == '"') return string(out);
    std::size_t from = at;
    while (at < s.size() && s[at] != ',' && s[at] != '}' && s[at] != ' ')
      ++at;
    out.assign(s.substr(from, at - from));
    return at > from;
  }
};

std::int64_t number_of(const std::string& v) {
  std::int64_t n = 0;
  for (char c : v)
    if (c >= '0' && c <= '9') n = n * 10 + (c - '0');
  return n;
}

void put_json_text(std::string& out, std::string_view s) {
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t n = utf8_length(s, i);
    // Stepping one byte, not a whole character, gives each bad byte its own U+FFFD and picks up
    // again at the next valid character.
    if (n == 0) {
      out += "\\ufffd";
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      // A raw line feed would cut the record in two, since read_manifest splits on it.
      out += "\\n";
    } else if (c < 0x20 || c == 0x7f) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      out.append(s.substr(i, n));
    }
    i += n;
  }
  out += '"';
}

// Uses the same test as put_json_text, so json_name adds the base64 member exactly when a bad byte
// was replaced.
bool is_utf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = utf8_length(s, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

}  // namespace

std::string json_name(std::string_view key, std::string_view s) {
  std::string out;
  out.append(1, '"').append(key).append("\":");
  put_json_text(out, s);
  if (!is_utf8(s))
    out.append(",\"").append(key).append("_base64\":\"").append(base64(s)).append(1, '"');
  return out;
}

std::string mtime_text(std::int64_t mtime_ns) {
  std::int64_t seconds = mtime_ns / 1000000000;
  std::int64_t ns = mtime_ns % 1000000000;
  // Division truncates toward zero, so times before 1970 need a borrow: -1 ns gives 0 and -1, then
  // second -1 and 999999999 ns, printed as 1969-12-31T23:59:59.999999999Z.
  if (ns < 0) {
    ns += 1000000000;
    --seconds;
  }
  std::tm tm = utc_time(static_cast<std::time_t>(seconds));
  char text[48];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%09lldZ", tm.tm_year + 1900,
                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                static_cast<long long>(ns));
  return text;
}

std::string manifest_line(const input_file& in, const file_outcome& out) {
  // Indexed by the numeric value of out.status, so the order here must match that of its
  // enumerators.
  static constexpr const char* STATUS[] = {"done", "failed", "skipped"};
  std::string line = "{" + json_name("path", in.path);
  line += ",\"size\":" + std::to_string(in.info.size);
  line += ",\"mtime\":\"" + mtime_text(in.info.mtime_ns) + "\"";
  // Digests and times go in unescaped, so they must hold no quote or backslash; the free text of
  // the reason is escaped.
  line += ",\"sha256\":\"" + out.sha256 + "\"";
  line += ",\"status\":\"" + std::string(STATUS[static_cast<int>(out.status)]) + "\"";
  line += ",\"reason\":";
  put_json_text(line, out.reason);
  line += "," + json_name("output", out.output);
  line += ",\"output_size\":" + std::to_string(out.output_size);
  line += ",\"output_sha256\":\"" + out.output_sha256 + "\"";
  line += ",\"pages\":" + std::to_string(out.pages);
  line += ",\"bands\":" + std::to_string(out.bands);
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.3f", out.seconds);
  // The line feed comes last and marks the line complete; read_manifest drops a tail without one.
  line += ",\"seconds\":" + std::string(seconds) + "}\n";
  return line;
}

std::unordered_map<std::string, manifest_entry> read_manifest(std::string_view text) {
  std::unordered_map<std::string, manifest_entry> entries;
  std::size_t from = 0;
  std::string key;
  std::string value;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    if (end == std::string_view::npos) break;  // torn: never finished
    flat_reader r{text.substr(from, end - from)};
    from = end + 1;
    if (!r.take('{')) continue;
    std::string path;
    std::string path_bytes;
    std::string output_bytes;
    manifest_entry e;
    bool ok = true;
    bool closed = r.take('}');
    // A member that fails to parse, bad base64 included, drops the whole line; unknown keys, such
    // as "seconds", are read and ignored.
    while (ok && !closed) {
      ok = r.string(key) && r.take(':') && r.value(value);
      if (!ok) break;
      if (key == "path")
        path = value;
      else if (key == "path_base64")
        ok = unbase64(value, path_bytes);
      else if (key == "size")
        e.size = number_of(value);
      else if (key == "mtime")
        e.mtime = value;
      else if (key == "sha256")
        e.sha256 = value;
      else if (key == "status")
        e.status = value;
      else if (key == "reason")
        e.reason = value;
      else if (key == "output")
        e.output = value;
      else if (key == "output_base64")
        ok = unbase64(value, output_bytes);
      else if (key == "output_size")
        e.output_size = number_of(value);
      else if (key == "output_sha256")
        e.output_sha256 = value;
      else if (key == "pages")
        e.pages = number_of(value);
      else if (key == "bands")
        e.bands = number_of(value);
      closed = r.take('}');
      if (!closed && !r.take(',')) ok = false;
    }
    if (!ok || path.empty()) continue;
    // Applied after the loop so that the exact bytes win over the U+FFFD text in whichever order
    // the two members came.
    if (!path_bytes.empty()) path = path_bytes;
    if (!output_bytes.empty()) e.output = output_bytes;
    entries[path] = std::move(e);
  }
  return entries;
}
