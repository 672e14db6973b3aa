// A few slots of what is made from a key (a field's five bytes, a code, a
// pen coordinate's bits), for texts and values that a stream asks for over
// and over: the key's slot is picked by the top bits of its Fibonacci hash,
// and a key not in its slot is made there anew, over the one it held. rec2job's
// command loop and recdump keep their skip distances and texts so.
//
// A slot is a struct with a member `key`, set to a key no input has (such as
// all ones for a field of 40 bits) while the slot is empty.
#pragma once

#include <cstdint>
#include <cstring>

#include "toolchain.h"

// A key that no slot made from a double's bits has: all ones, a NaN that
// arithmetic on finite numbers never gives.
inline constexpr std::uint64_t NO_KEY = ~std::uint64_t{0};

// A double's bits, as a key: equal keys, the same text.
inline std::uint64_t key_of(double v) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  return bits;
}

// Multiplied by a key, its top bits pick the slot: 2^64 over the golden ratio.
inline constexpr std::uint64_t FIBONACCI_HASH = 0x9E3779B97F4A7C15ull;

// `slot` for `key`, made by `make(slot)` when it holds another key. Inline,
// the look-up and the test; `make` is best a call out of line.
template <typename Slot, typename Make>
REC2JOB_ALWAYS_INLINE Slot& kept_slot(Slot& slot, std::uint64_t key, Make&& make) {
  if (slot.key != key) [[unlikely]] {
    slot.key = key;
    make(slot);
  }
  return slot;
}

template <typename Slot, int Bits>
struct slot_cache {
  static_assert(Bits > 0 && Bits < 64);
  static constexpr int SLOTS = 1 << Bits;
  Slot slots[SLOTS];

  template <typename Make>
  REC2JOB_ALWAYS_INLINE Slot& of(std::uint64_t key, Make&& make) {
    return kept_slot(slots[(key * FIBONACCI_HASH) >> (64 - Bits)], key, make);
  }

  // Every slot empty again.
  void clear() {
    for (Slot& s : slots)
      s.key = Slot().key;
  }
};
