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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct writer {
  std::FILE* f;
  std::uint64_t written = 0;
  void put(const void* p, std::size_t n) {
    if (std::fwrite(p, 1, n, f) != n) {
      std::perror("rec2job_bench_gen");
      std::exit(1);
    }
    written += n;
  }
  void put(const char* s) { put(s, std::strlen(s)); }
};

std::FILE* open_or_die(const char* name) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) {
    std::perror(name);
    std::exit(1);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: rec2job_bench_gen band|record|page SIZE OUT [BANDS_OUT]\n");
    return 2;
  }
  std::string kind = argv[1];
  std::uint64_t size = std::strtoull(argv[2], nullptr, 10);
  writer out{open_or_die(argv[3])};
  if (kind == "band") {
    if (argc < 5) return 2;
    writer bands{open_or_die(argv[4])};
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
    std::fclose(bands.f);
  } else if (kind == "record") {
    for (std::uint64_t group = 0; out.written < size; ++group) {
      out.put("LF SS 00010DW XY SS   -3 LF ");
      if (group % 5000 == 4999) out.put("FF ");
    }
  } else if (kind == "page") {
    while (out.written < size)
      out.put("FF ");
  } else {
    std::fprintf(stderr, "rec2job_bench_gen: unknown input kind %s\n", kind.c_str());
    return 2;
  }
  return std::fclose(out.f) == 0 ? 0 : 1;
}
