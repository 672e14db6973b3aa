// Writes the benchmark inputs, the same bytes on every run.
//
//   rec2job_bench_gen band   SIZE OUT BANDS_OUT
//   rec2job_bench_gen record SIZE OUT
//   rec2job_bench_gen page   SIZE OUT
//
// band: lines of 'SS 00012' 'IS 01984' + 1984 band bytes + 'IE ' 'LF ', a form
// feed every 40 lines; the band bytes alone also go to BANDS_OUT.
// record: 'LF ' 'SS 00010' 'DW ' 'XY ' 'SS   -3 ' 'LF ' over and over, a form
// feed after every 5000 of these groups.
// page: form feeds only.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Bytes go out in pieces of CHUNK bytes, the size of the pieces rec2job
// writes its output in or larger: how a file was written decides how fast the
// page cache hands it back, and the benchmark's cat of an input and cat of an
// output are to compare like with like.
constexpr std::size_t CHUNK = std::size_t{1} << 20;

std::FILE* open_or_die(const char* name) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr || std::setvbuf(f, nullptr, _IONBF, 0) != 0) {
    std::perror(name);
    std::exit(1);
  }
  return f;
}

struct writer {
  std::FILE* f;
  std::vector<unsigned char> buf = std::vector<unsigned char>(CHUNK);
  std::size_t used = 0;
  std::uint64_t written = 0;
  explicit writer(const char* name) : f(open_or_die(name)) {}
  void flush() {
    if (used != 0 && std::fwrite(buf.data(), 1, used, f) != used) {
      std::perror("rec2job_bench_gen");
      std::exit(1);
    }
    used = 0;
  }
  void put(const void* p, std::size_t n) {
    const auto* bytes = static_cast<const unsigned char*>(p);
    written += n;
    while (n != 0) {
      std::size_t room = std::min(n, CHUNK - used);
      std::memcpy(buf.data() + used, bytes, room);
      used += room;
      bytes += room;
      n -= room;
      if (used == CHUNK) flush();
    }
  }
  void put(const char* s) { put(s, std::strlen(s)); }
  bool close() {
    flush();
    return std::fclose(f) == 0;
  }
};

// usage: how the generator is called, for a call it cannot carry out; no
// file is opened before the arguments are known to be whole.
int usage() {
  std::fprintf(stderr,
               "usage: rec2job_bench_gen band SIZE OUT BANDS_OUT\n"
               "       rec2job_bench_gen record|page SIZE OUT\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string kind = argv[1];
  if (kind != "band" && kind != "record" && kind != "page") {
    std::fprintf(stderr, "rec2job_bench_gen: unknown input kind %s\n", kind.c_str());
    return usage();
  }
  if (argc != (kind == "band" ? 5 : 4)) return usage();
  const char* size_text = argv[2];
  char* end = nullptr;
  std::uint64_t size = std::strtoull(size_text, &end, 10);
  if (*size_text < '0' || *size_text > '9' || *end != '\0') {
    std::fprintf(stderr, "rec2job_bench_gen: SIZE is a number of bytes, not %s\n", size_text);
    return usage();
  }
  writer out{argv[3]};
  if (kind == "band") {
    writer bands{argv[4]};
    std::vector<unsigned char> band(1984);
    std::uint32_t x = 2463534242u;
    for (std::uint64_t line = 0; out.written < size; ++line) {
      for (auto& b : band) {  // xorshift: varied, never all zero
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<unsigned char>(x >> 11);
      }
      out.put("SS 00012IS 01984");
      out.put(band.data(), band.size());
      out.put("IE LF ");
      bands.put(band.data(), band.size());
      if (line % 40 == 39) out.put("FF ");
    }
    if (!bands.close()) return 1;
  } else if (kind == "record") {
    for (std::uint64_t group = 0; out.written < size; ++group) {
      out.put("LF SS 00010DW XY SS   -3 LF ");
      if (group % 5000 == 4999) out.put("FF ");
    }
  } else {
    while (out.written < size)
      out.put("FF ");
  }
  return out.close() ? 0 : 1;
}
