// Pixels for the job2pdf command-line tests, read with libpng's own reader.
//
//   job2pdf_pixels pbm IN.png    the PNG as a raw PBM on standard output
//   job2pdf_pixels size IN.png   its width and height
//   job2pdf_pixels black IN.pbm  the number of black pixels of a raw PBM
//   job2pdf_pixels bits JOB      the number of set bits in the job's
//                                hexadecimal texts (between < and >)
//   job2pdf_pixels differ A.pbm B.pbm
//                                the number of black pixels of either raw
//                                PBM with no black pixel in the other within
//                                one pixel each way (over the area they share)

#include <png.h>

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

namespace {

std::string slurp(const char* name) {
  std::ifstream f(name, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

bool read_png(const char* name, png_image& image, std::vector<unsigned char>& grey) {
  image = {};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, name) == 0) return false;
  image.format = PNG_FORMAT_GRAY;
  grey.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, grey.data(), 0, nullptr) != 0;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

}  // namespace

// A raw PBM's size and its pixels, one byte each (1 for black).
struct bitmap {
  long width = 0, height = 0;
  std::vector<unsigned char> dots;
  bool at(long x, long y) const {
    return x >= 0 && y >= 0 && x < width && y < height &&
           dots[static_cast<std::size_t>(y * width + x)] != 0;
  }
};

bool read_pbm(const char* name, bitmap& b) {
  std::string data = slurp(name);
  std::size_t at = 0;
  std::string fields[3];
  for (auto& field : fields) {
    while (at < data.size() && std::strchr(" \t\r\n", data[at]) != nullptr)
      ++at;
    while (at < data.size() && std::strchr(" \t\r\n", data[at]) == nullptr)
      field += data[at++];
  }
  if (fields[0] != "P4") return false;
  b.width = std::stol(fields[1]);
  b.height = std::stol(fields[2]);
  auto stride = static_cast<std::size_t>((b.width + 7) / 8);
  ++at;
  if (data.size() - at < stride * static_cast<std::size_t>(b.height)) return false;
  b.dots.assign(static_cast<std::size_t>(b.width * b.height), 0);
  for (long y = 0; y < b.height; ++y)
    for (long x = 0; x < b.width; ++x) {
      auto byte = static_cast<unsigned char>(
          data[at + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x / 8)]);
      b.dots[static_cast<std::size_t>(y * b.width + x)] = (byte >> (7 - x % 8)) & 1;
    }
  return true;
}

// True when `b` has a black pixel within one pixel of (x, y).
bool black_near(const bitmap& b, long x, long y) {
  for (long dy = -1; dy <= 1; ++dy)
    for (long dx = -1; dx <= 1; ++dx)
      if (b.at(x + dx, y + dy)) return true;
  return false;
}

int differ(const char* a_name, const char* b_name) {
  bitmap a, b;
  if (!read_pbm(a_name, a) || !read_pbm(b_name, b)) {
    std::fprintf(stderr, "job2pdf_pixels: not two raw PBMs\n");
    return 1;
  }
  long width = std::min(a.width, b.width), height = std::min(a.height, b.height);
  unsigned long long count = 0;
  for (long y = 0; y < height; ++y)
    for (long x = 0; x < width; ++x) {
      if (a.at(x, y) && !black_near(b, x, y)) ++count;
      if (b.at(x, y) && !black_near(a, x, y)) ++count;
    }
  std::printf("%llu\n", count);
  return 0;
}

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "differ") return differ(argv[2], argv[3]);
  if (argc != 3) {
    std::fprintf(stderr, "usage: job2pdf_pixels pbm|size|black|bits FILE, or differ A.pbm B.pbm\n");
    return 2;
  }
#ifdef _WIN32
  _setmode(_fileno(stdout), _O_BINARY);  // the PBM's bytes as they are
#endif
  std::string what = argv[1];
  if (what == "pbm" || what == "size") {
    png_image image;
    std::vector<unsigned char> grey;
    if (!read_png(argv[2], image, grey)) {
      std::fprintf(stderr, "job2pdf_pixels: %s: not a PNG\n", argv[2]);
      return 1;
    }
    if (what == "size") {
      std::printf("%u %u\n", image.width, image.height);
      return 0;
    }
    std::printf("P4\n%u %u\n", image.width, image.height);
    std::size_t stride = (image.width + 7) / 8;
    std::vector<unsigned char> row(stride);
    for (std::size_t y = 0; y < image.height; ++y) {
      std::fill(row.begin(), row.end(), 0);
      for (std::size_t x = 0; x < image.width; ++x)
        if (grey[y * image.width + x] < 128)
          row[x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
      std::fwrite(row.data(), 1, stride, stdout);
    }
    return 0;
  }
  unsigned long long count = 0;
  if (what == "black") {
    bitmap b;
    if (!read_pbm(argv[2], b)) {
      std::fprintf(stderr, "job2pdf_pixels: %s: not a raw PBM\n", argv[2]);
      return 1;
    }
    for (unsigned char dot : b.dots)
      count += dot;
  } else if (what == "bits") {
    std::string data = slurp(argv[2]);
    bool inside = false;
    for (char c : data) {
      if (c == '<' || c == '>')
        inside = c == '<';
      else if (inside)
        count += static_cast<unsigned>(std::popcount(static_cast<unsigned>(hex_value(c))));
    }
  } else {
    return 2;
  }
  std::printf("%llu\n", count);
  return 0;
}
