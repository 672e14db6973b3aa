#include "render/jbig2_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "byte_order.h"

namespace {

// The MQ coder's probability estimates: for each index, the LPS probability
// Qe, the index after an MPS and after an LPS, and whether an LPS swaps the
// MPS sense.
struct qe_entry {
  std::uint16_t qe;
  std::uint8_t next_mps;
  std::uint8_t next_lps;
  std::uint8_t swap;
};

constexpr std::array<qe_entry, 47> QE_TABLE = {{
    {0x5601, 1, 1, 1},   {0x3401, 2, 6, 0},   {0x1801, 3, 9, 0},   {0x0AC1, 4, 12, 0},
    {0x0521, 5, 29, 0},  {0x0221, 38, 33, 0}, {0x5601, 7, 6, 1},   {0x5401, 8, 14, 0},
    {0x4801, 9, 14, 0},  {0x3801, 10, 14, 0}, {0x3001, 11, 17, 0}, {0x2401, 12, 18, 0},
    {0x1C01, 13, 20, 0}, {0x1601, 29, 21, 0}, {0x5601, 15, 14, 1}, {0x5401, 16, 14, 0},
    {0x5101, 17, 15, 0}, {0x4801, 18, 16, 0}, {0x3801, 19, 17, 0}, {0x3401, 20, 18, 0},
    {0x3001, 21, 19, 0}, {0x2801, 22, 19, 0}, {0x2401, 23, 20, 0}, {0x2201, 24, 21, 0},
    {0x1C01, 25, 22, 0}, {0x1801, 26, 23, 0}, {0x1601, 27, 24, 0}, {0x1401, 28, 25, 0},
    {0x1201, 29, 26, 0}, {0x1101, 30, 27, 0}, {0x0AC1, 31, 28, 0}, {0x09C1, 32, 29, 0},
    {0x08A1, 33, 30, 0}, {0x0521, 34, 31, 0}, {0x0441, 35, 32, 0}, {0x02A1, 36, 33, 0},
    {0x0221, 37, 34, 0}, {0x0141, 38, 35, 0}, {0x0111, 39, 36, 0}, {0x0085, 40, 37, 0},
    {0x0049, 41, 38, 0}, {0x0025, 42, 39, 0}, {0x0015, 43, 40, 0}, {0x0009, 44, 41, 0},
    {0x0005, 45, 42, 0}, {0x0001, 45, 43, 0}, {0x5601, 46, 46, 0},
}};

// A context's statistics are one byte, the index in bits 0-5 and the MPS
// sense in bit 7; a context starts at 0. These tables, indexed by that byte,
// give its Qe and its byte after an MPS and after an LPS, so that coding a
// decision is one load per table and no arithmetic on the sense.
struct state_tables {
  std::array<std::uint16_t, 256> qe{};
  std::array<std::uint8_t, 256> after_mps{};
  std::array<std::uint8_t, 256> after_lps{};
};

constexpr state_tables make_state_tables() {
  state_tables t;
  for (unsigned s = 0; s < 256; ++s) {
    const unsigned index = s & 0x3F;
    const unsigned mps = s >> 7;
    if (index >= QE_TABLE.size() || (s & 0x40) != 0) continue;
    const qe_entry& e = QE_TABLE[index];
    t.qe[s] = e.qe;
    t.after_mps[s] = static_cast<std::uint8_t>(e.next_mps | (mps << 7));
    t.after_lps[s] = static_cast<std::uint8_t>(e.next_lps | ((mps ^ e.swap) << 7));
  }
  return t;
}

constexpr state_tables STATES = make_state_tables();

// Template 0's context, 16 bits: the row above the row above holds bits
// 15-11 (dots x-2 to x+2, the outer two the nominal adaptive pixels A4 and
// A3), the row above bits 10-4 (x-3 to x+3, A2 and A1 outermost) and the
// row being coded bits 3-0 (x-4 to x-1). Each row's dots run from its high
// bit to its low bit, so that moving one dot right is a shift left of the
// whole context, a mask that drops the dot leaving each row, and the new
// rightmost dot of each row put in at bits 11, 4 and 0.
constexpr unsigned CONTEXT_KEEP = 0xF7EF;
// The context that codes a row's typical-prediction flag: the one of a
// pixel whose neighbourhood is this unlikely pattern.
constexpr unsigned SLTP_CONTEXT = 0x9B25;

// Where the coded bytes go. `b` is the last byte handed out, which a carry
// may still raise; it is appended when the next one comes.
struct mq_output {
  std::vector<unsigned char>* out = nullptr;
  unsigned b = 0;
  bool have_b = false;  // false until the first byte: before it, `b` is a placeholder
};

struct code_and_count {
  std::uint32_t c;
  int ct;
};

void hand_out(mq_output& o, unsigned byte) {
  if (o.have_b) o.out->push_back(static_cast<unsigned char>(o.b));
  o.have_b = true;
  o.b = byte;
}

// Takes the next byte out of the code register C: after a 0xFF byte only
// seven bits go (the bit stuffing that keeps a marker out of the data); a
// carry out of C raises the byte before, and if that makes it 0xFF the
// carry's bit goes with it.
[[gnu::noinline]] code_and_count byte_out(mq_output& o, std::uint32_t c) {
  if (o.b == 0xFF) {
    hand_out(o, c >> 20);
    return {c & 0xFFFFF, 7};
  }
  if (c < 0x8000000) {
    hand_out(o, c >> 19);
    return {c & 0x7FFFF, 8};
  }
  ++o.b;
  if (o.b == 0xFF) {
    c &= 0x7FFFFFF;
    hand_out(o, c >> 20);
    return {c & 0xFFFFF, 7};
  }
  hand_out(o, c >> 19);
  return {c & 0x7FFFF, 8};
}

// The coder's registers. The row coder copies them into locals for its
// loop, so that no store to the context statistics (bytes, which may alias
// anything) can make the compiler reload them. GCC 12 manages about as well
// with the struct itself where it sees all of it, but the locals do not
// depend on that.
struct mq_registers {
  std::uint32_t a = 0x8000;
  std::uint32_t c = 0;
  int ct = 12;
};

// Doubles A and C until A is at least 0x8000 again, handing a byte out each
// time the count CT runs out. One doubling a turn: most renormalizations are
// one or two, and doing them all in one shift (count leading zeros) took
// more instructions on the text-like page (82.8 against 75.7 million) and
// no less time.
inline void renormalize(mq_output& o, std::uint32_t& a, std::uint32_t& c, int& ct) {
  do {
    a <<= 1;
    c <<= 1;
    if (--ct == 0) {
      const code_and_count r = byte_out(o, c);
      c = r.c;
      ct = r.ct;
    }
  } while ((a & 0x8000) == 0);
}

// Codes the decision `d` (0 or 1) in the context whose statistics are `st`.
inline void code_decision(mq_output& o, std::uint8_t& st, unsigned d, std::uint32_t& a,
                          std::uint32_t& c, int& ct) {
  const unsigned s = st;
  const std::uint32_t q = STATES.qe[s];
  a -= q;
  if (d == (s >> 7)) {
    if ((a & 0x8000) != 0) {
      c += q;
      return;
    }
    if (a < q) {
      a = q;
    } else {
      c += q;
    }
    st = STATES.after_mps[s];
  } else {
    if (a < q) {
      c += q;
    } else {
      a = q;
    }
    st = STATES.after_lps[s];
  }
  renormalize(o, a, c, ct);
}

// Codes `n` white dots in a row whose context stays all white (0), where
// white is that context's MPS. Until A falls below 0x8000 an MPS only moves
// A and C by Qe, so those steps go in one multiplication; the one that
// renormalizes goes on its own, then the rest at the new estimate.
// About half the instructions and time of coding dot by dot
// (bench/README.md; hot: measure with rec2job_jbig2_bench before changing).
inline void code_white_run(mq_output& o, std::uint8_t& st, unsigned n, std::uint32_t& a,
                           std::uint32_t& c, int& ct) {
  while (n > 0) {
    const std::uint32_t q = STATES.qe[st];
    if (n * q <= a - 0x8000) {  // n <= 64, q < 2^15: no overflow
      a -= n * q;
      c += n * q;
      return;
    }
    const std::uint32_t quiet = (a - 0x8000) / q;  // MPS steps that leave A >= 0x8000
    a -= quiet * q;
    c += quiet * q;
    n -= quiet;
    code_decision(o, st, 0, a, c, ct);
    --n;
  }
}

// Reads row `src` (`width` dots) into `words` whole 64-bit words, leftmost
// dot in the top bit, zero past `width`, plus one zero word after them for
// the look-ahead of the rows above.
void load_row(const unsigned char* src, int width, std::uint64_t* words) {
  const std::size_t bytes = (static_cast<std::size_t>(width) + 7) / 8;
  const std::size_t n = (bytes + 7) / 8;
  for (std::size_t k = 0; k + 1 < n; ++k)
    words[k] = load_be64(src + 8 * k);
  std::array<unsigned char, 8> last{};
  std::memcpy(last.data(), src + 8 * (n - 1), bytes - 8 * (n - 1));
  words[n - 1] = load_be64(last.data());
  const unsigned tail = static_cast<unsigned>(width) % 64;
  if (tail != 0) words[n - 1] &= ~std::uint64_t{0} << (64 - tail);
  words[n] = 0;
}

// Whether a row repeats the one above it: the typical-prediction test, on
// whole words.
bool same_row(const std::uint64_t* row, const std::uint64_t* above, std::size_t words) {
  return std::memcmp(row, above, words * sizeof *row) == 0;
}

// Codes one row's dots. `cur`, `up1` and `up2` are the row and the two above
// it, as load_row leaves them. The context moves along incrementally: each
// dot adds one new dot from each row (the row's own dot just coded, the row
// above's four to the right, the row above that's three to the right), read
// from words lined up with the coded dot so that each is one shift and mask,
// where gathering the 16 context dots afresh for each dot costs some thirteen
// times the instructions (bench/README.md).
void code_row(mq_output& o, mq_registers& r, std::uint8_t* stats, const std::uint64_t* cur,
              const std::uint64_t* up1, const std::uint64_t* up2, int width) {
  std::uint32_t a = r.a;
  std::uint32_t c = r.c;
  int ct = r.ct;
  // Dot 0's context: dots 0-3 of the row above, 0-2 of the one above that.
  unsigned ctx = static_cast<unsigned>((up1[0] >> 60) << 4 | (up2[0] >> 61) << 11);
  const std::size_t words = (static_cast<std::size_t>(width) + 63) / 64;
  for (std::size_t k = 0; k < words; ++k) {
    const std::uint64_t w0 = cur[k];
    const std::uint64_t w1 = up1[k] << 4 | up1[k + 1] >> 60;  // bit 63 - i: dot 64k + i + 4
    const std::uint64_t w2 = up2[k] << 3 | up2[k + 1] >> 61;  // bit 63 - i: dot 64k + i + 3
    const std::uint64_t any = w0 | w1 | w2;
    const int end = k + 1 < words ? 64 : width - static_cast<int>(64 * k);
    int i = 0;
    while (i < end) {
      if (ctx == 0 && stats[0] < 0x80) {
        const std::uint64_t ahead = any << i;
        const int run = std::min(ahead == 0 ? 64 - i : std::countl_zero(ahead), end - i);
        if (run > 0) {
          code_white_run(o, stats[0], static_cast<unsigned>(run), a, c, ct);
          i += run;
          continue;
        }
      }
      const int shift = 63 - i;
      const unsigned d = static_cast<unsigned>(w0 >> shift) & 1;
      code_decision(o, stats[ctx], d, a, c, ct);
      ctx = ((ctx << 1) & CONTEXT_KEEP) | d | (static_cast<unsigned>(w1 >> shift) & 1) << 4 |
            (static_cast<unsigned>(w2 >> shift) & 1) << 11;
      ++i;
    }
  }
  r.a = a;
  r.c = c;
  r.ct = ct;
}

// Ends the coded data: the shortest tail that still lies inside the final
// interval, then the 0xFF 0xAC end marker.
void flush(mq_output& o, mq_registers& r) {
  const std::uint32_t top = r.c + r.a;
  r.c |= 0xFFFF;
  if (r.c >= top) r.c -= 0x8000;
  for (int i = 0; i < 2; ++i) {
    r.c <<= r.ct;
    const code_and_count cc = byte_out(o, r.c);
    r.c = cc.c;
    r.ct = cc.ct;
  }
  o.out->push_back(static_cast<unsigned char>(o.b));
  if (o.b != 0xFF) o.out->push_back(0xFF);
  o.out->push_back(0xAC);
}

// A segment header with no referred-to segments, on page 1.
void segment_header(std::vector<unsigned char>& out, std::uint32_t number, unsigned type,
                    std::uint32_t data_length) {
  std::array<unsigned char, 11> h{};
  store_be32(h.data(), number);
  h[4] = static_cast<unsigned char>(type);
  h[5] = 0;  // no referred-to segments, none retained
  h[6] = 1;  // page association
  store_be32(h.data() + 7, data_length);
  out.insert(out.end(), h.begin(), h.end());
}

constexpr unsigned PAGE_INFORMATION = 48;
constexpr unsigned IMMEDIATE_LOSSLESS_GENERIC_REGION = 38;
constexpr std::size_t SEGMENT_HEADER_BYTES = 11;
// Region information (17 bytes), generic region flags (1), adaptive pixels (8).
constexpr std::size_t REGION_FIELD_BYTES = 26;

}  // namespace

void jbig2_encode(const jbig2_bitmap& bitmap, std::vector<unsigned char>& out) {
  const auto width = static_cast<std::uint32_t>(bitmap.width);
  const auto height = static_cast<std::uint32_t>(bitmap.height);

  // Page information: the page is the bitmap, resolution unknown, eventually
  // lossless, white by default, not striped.
  segment_header(out, 0, PAGE_INFORMATION, 19);
  std::array<unsigned char, 19> page{};
  store_be32(page.data(), width);
  store_be32(page.data() + 4, height);
  page[16] = 0x01;
  out.insert(out.end(), page.begin(), page.end());

  // The region's header; its data length is filled in once the data is coded.
  const std::size_t header_at = out.size();
  segment_header(out, 1, IMMEDIATE_LOSSLESS_GENERIC_REGION, 0);
  std::array<unsigned char, REGION_FIELD_BYTES> region{};
  store_be32(region.data(), width);
  store_be32(region.data() + 4, height);
  // x and y 0, combination operator OR (bytes 8-16).
  region[17] = 0x08;  // arithmetic coding, template 0, typical prediction
  const std::array<signed char, 8> nominal_at = {3, -1, -3, -1, 2, -2, -2, -2};
  for (std::size_t i = 0; i < nominal_at.size(); ++i) {
    region[18 + i] = static_cast<unsigned char>(nominal_at[i]);
  }
  out.insert(out.end(), region.begin(), region.end());

  const std::size_t words = (static_cast<std::size_t>(bitmap.width) + 63) / 64;
  const std::size_t row_words = words + 1;
  std::vector<std::uint64_t> rows(4 * row_words);  // a zero row, then three in turn
  std::vector<std::uint8_t> stats(65536);
  const std::uint64_t* zero = rows.data();
  std::uint64_t* up2 = rows.data() + row_words;
  std::uint64_t* up1 = up2 + row_words;
  std::uint64_t* cur = up1 + row_words;

  mq_output o;
  o.out = &out;
  mq_registers r;
  bool typical = false;  // LTP: whether the row above was coded as a repeat
  for (int y = 0; y < bitmap.height; ++y) {
    load_row(bitmap.bits + static_cast<std::size_t>(y) * bitmap.stride, bitmap.width, cur);
    const std::uint64_t* above = y >= 1 ? up1 : zero;
    const std::uint64_t* above2 = y >= 2 ? up2 : zero;
    const bool repeat = same_row(cur, above, words);
    code_decision(o, stats[SLTP_CONTEXT], repeat != typical ? 1 : 0, r.a, r.c, r.ct);
    typical = repeat;
    if (!repeat) code_row(o, r, stats.data(), cur, above, above2, bitmap.width);
    std::uint64_t* oldest = up2;
    up2 = up1;
    up1 = cur;
    cur = oldest;
  }
  flush(o, r);

  const std::size_t data_length = out.size() - header_at - SEGMENT_HEADER_BYTES;
  store_be32(out.data() + header_at + 7, static_cast<std::uint32_t>(data_length));
}
