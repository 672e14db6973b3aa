// recdump --json: every byte of codes, fields and names kept, every record
// and file an object.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "report.h"
#include "support/json_reader.h"
#include "support/recdump_run.h"

namespace {

// One dump of four inputs, two of them absent, is checked in two passes: the tail's lines as exact
// text, then, once those are cut off, every line left through the JSON reader, which tells record,
// end and skipped lines apart by their keys. Bytes are compared after decoding, so a value lost or
// altered by the escaping shows up.
TEST(Recdump, JsonLinesKeepEveryByte) {
  // A name that is not UTF-8 comes with its bytes in hexadecimal; one that
  // is stands as it is.
  std::string odd_name = "A\x01\x7F\x80\xFF\"\\.DAT";
  // Each byte that is not valid UTF-8, here 80 and FF, becomes its own U+FFFD, so only the
  // hexadecimal form can tell such names apart.
  std::string odd_text = "A\x01\x7F\xEF\xBF\xBD\xEF\xBF\xBD\"\\.DAT";
  std::string odd_hex = "41017f80ff225c2e444154";
  std::string utf8_name = "\xC3\xA9\xE2\x82\xAC.rec";  // U+00E9 U+20AC
  std::string field(5, '\0');
  std::string all_bytes;
  // 52 fields of five bytes take in all 256 values; the last starts at 255 and wraps to 0, 1, 2,
  // 3.
  for (int b = 0; b < 256; b += 5) {
    for (int i = 0; i < 5; ++i)
      field[static_cast<std::size_t>(i)] = static_cast<char>((b + i) & 0xFF);
    all_bytes += "SS " + field;
  }
  // The explicit length 3 keeps the zero byte, at which a plain literal would end.
  std::string text = dump({{odd_name, WORKED_EXAMPLE + all_bytes + std::string("\xE9\x00 ", 3)},
                           {"B.DAT", std::nullopt},
                           {utf8_name, std::string("LF ")},
                           {"\xFF", std::nullopt}},
                          report_mode::json);
  auto lines = lines_of(text);
  // Lines are indexed from the end below, and three are dropped, so a shorter output has to stop
  // the test here.
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[lines.size() - 3], "{\"file\":\"" + utf8_name +
                                         "\",\"offset\":0,\"code\":\"LF\",\"x\":0,\"y\":-240,"
                                         "\"page\":1}");
  EXPECT_EQ(lines.back(),
            "{\"file\":\"\xEF\xBF\xBD\",\"file_bytes\":\"ff\",\"skipped\":"
            "\"No such file or directory\"}");
  // What stays is 62 records (9 worked, 52 SS, 1 unknown), their end line and B.DAT's skipped
  // line, hence the size less 2 as the record count.
  lines.resize(lines.size() - 3);
  std::size_t fields_seen = 0;
  for (const std::string& line : lines) {
    json_line j{line};
    auto m = j.object();
    ASSERT_TRUE(j.ok) << line;
    if (m.count("skipped")) {
      EXPECT_EQ(keys_of(m), "file skipped ");
      EXPECT_EQ(m["file"], "B.DAT");
      EXPECT_EQ(m["skipped"], "No such file or directory");
      continue;
    }
    EXPECT_EQ(m["file"], odd_text);
    EXPECT_EQ(m["file_bytes"], odd_hex);
    if (m.count("end")) {
      EXPECT_EQ(keys_of(m), "band_bytes bands end file file_bytes pages records ");
      EXPECT_EQ(m["records"], std::to_string(lines.size() - 2));
      EXPECT_EQ(m["pages"], "2");
      EXPECT_EQ(m["bands"], "2");
      EXPECT_EQ(m["band_bytes"], "5");
      continue;
    }
    const std::string code = bytes_of(m["code"]);
    std::vector<std::string> want = {"file", "file_bytes", "offset", "code", "x", "y", "page"};
    // The order of insertion is free, since the keys are sorted before they are compared.
    if (code == "SS" || code == "IS") want.insert(want.end(), {"field", "value"});
    if (code == "IS") want.insert(want.end(), {"asked", "got", "image_x", "image_y"});
    if (m.count("notes")) want.emplace_back("notes");
    EXPECT_EQ(keys_of(m), sorted_keys(want)) << line;
    // The fields of all_bytes, from offset 52 on, come back byte for byte.
    if (code == "SS" && std::stoul(m["offset"]) >= WORKED_EXAMPLE.size()) {
      const std::string f = bytes_of(m["field"]);
      ASSERT_EQ(f.size(), 5u) << line;
      // The cast matters where char is signed: byte 0x80 would otherwise compare as a negative
      // number.
      for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(static_cast<unsigned char>(f[i]), (fields_seen * 5 + i) & 0xFF) << line;
      ++fields_seen;
    }
  }
  // Guards against the byte checks above passing because no field reached them.
  EXPECT_EQ(fields_seen, 52u);
  // x and y are the pen after the record, image_x and image_y where the band starts: the skip of
  // 10 columns gives 300, and the band then moves the pen down 240.
  EXPECT_EQ(lines[1],
            "{\"file\":\"A\\u0001\\u007f\xEF\xBF\xBD\xEF\xBF\xBD\\\"\\\\.DAT\",\"file_bytes\":\"" +
                odd_hex +
                "\",\"offset\":8,\"code\":\"IS\","
                "\"x\":300,\"y\":-240,\"page\":1,\"field\":\"00003\",\"value\":3,\"asked\":3,"
                "\"got\":3,\"image_x\":300,\"image_y\":0}");
  const std::string& last = lines[lines.size() - 3];
  // In a code, unlike a name, byte E9 stands as the character U+00E9, so the byte can be had back
  // without a hexadecimal copy.
  EXPECT_NE(last.find(",\"code\":\"\xC3\xA9\\u0000\",\"x\":"), std::string::npos) << last;
  EXPECT_TRUE(last.ends_with(",\"page\":2,\"notes\":[\"unknown\",\"zero-byte\"]}")) << last;
  // A run after it names its own files, though they stand where its files did.
  EXPECT_EQ(
      dump({{"C.DAT", std::string("DW ")}}, report_mode::json),
      "{\"file\":\"C.DAT\",\"offset\":0,\"code\":\"DW\",\"x\":0,\"y\":0,\"page\":1}\n"
      "{\"file\":\"C.DAT\",\"end\":3,\"records\":1,\"pages\":1,\"bands\":0,\"band_bytes\":0}\n");
}

}  // namespace
