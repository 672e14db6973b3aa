// A small JSON reader for the tests of recdump --json: a line's object as
// key to value, strings decoded to UTF-8, other values as their text;
// bytes_of takes a string whose code points are bytes back to those bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

struct json_line {
  std::string_view s;
  std::size_t at = 0;
  bool ok = true;

  void expect(char c) {
    if (at < s.size() && s[at] == c)
      ++at;
    else
      ok = false;
  }
  std::string string() {
    std::string out;
    expect('"');
    while (ok && at < s.size() && s[at] != '"') {
      auto c = static_cast<unsigned char>(s[at++]);
      if (c == '\\') {
        char e = at < s.size() ? s[at++] : 0;
        unsigned cp = 0;
        if (e == 'u' && at + 4 <= s.size())
          cp = static_cast<unsigned>(std::stoul(std::string(s.substr(at, 4)), nullptr, 16)),
          at += 4;
        else if (e == '"' || e == '\\' || e == '/')
          cp = static_cast<unsigned char>(e);
        else
          ok = false;
        if (cp >= 0x800) ok = false;
        if (cp < 0x80) {
          out += static_cast<char>(cp);
        } else {
          out += static_cast<char>(0xC0 | cp >> 6);
          out += static_cast<char>(0x80 | (cp & 0x3F));
        }
      } else if (c < 0x20) {
        ok = false;
      } else {
        out += static_cast<char>(c);
      }
    }
    expect('"');
    return out;
  }
  std::string value() {
    if (at < s.size() && s[at] == '"') return string();
    std::size_t start = at;
    if (at < s.size() && s[at] == '[') {
      ++at;
      while (ok && at < s.size() && s[at] != ']') {
        string();
        if (at < s.size() && s[at] == ',') ++at;
      }
      expect(']');
    } else {
      if (at < s.size() && s[at] == '-') ++at;
      std::size_t digits = at;
      while (at < s.size() && s[at] >= '0' && s[at] <= '9')
        ++at;
      if (at == digits) ok = false;
    }
    return std::string(s.substr(start, at - start));
  }
  std::map<std::string, std::string> object() {
    std::map<std::string, std::string> m;
    expect('{');
    while (ok && at < s.size() && s[at] != '}') {
      std::string key = string();
      expect(':');
      if (!m.emplace(key, value()).second) ok = false;
      if (at < s.size() && s[at] == ',') ++at;
    }
    expect('}');
    if (at != s.size()) ok = false;
    return m;
  }
};

// Code points U+0000 to U+00FF in UTF-8 back to the bytes of those values;
// "?" for any other.
inline std::string bytes_of(const std::string& text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      out += static_cast<char>((c & 0x1F) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      return "?";
    }
  }
  return out;
}

inline std::string keys_of(const std::map<std::string, std::string>& m) {
  std::string k;
  for (const auto& [key, value] : m)
    k += key + " ";
  return k;
}

inline std::string sorted_keys(std::vector<std::string> keys) {
  std::sort(keys.begin(), keys.end());
  std::string k;
  for (const auto& key : keys)
    k += key + " ";
  return k;
}
