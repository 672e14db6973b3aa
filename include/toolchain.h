// What the C++ library offers, decided here once for every program.
//
// The programs are written for a full C++20 library. Two of its parts are
// missing from some libraries (libc++ 13, which emscripten ships, has neither):
// std::to_chars for floating-point numbers, and std::bit_cast. Where one is
// missing its users take a plain equivalent instead, which gives the same
// result; wherever the library has them, they are used as they are. libc++
// has the floating-point std::to_chars from version 14 on but does not say so
// (__cpp_lib_to_chars waits for std::from_chars).
#pragma once

#include <version>

#if (defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L) || \
    (defined(_LIBCPP_VERSION) && _LIBCPP_VERSION >= 14000)
#define REC2JOB_HAVE_FLOAT_TO_CHARS 1
#else
#define REC2JOB_HAVE_FLOAT_TO_CHARS 0
#endif

#if defined(__cpp_lib_bit_cast) && __cpp_lib_bit_cast >= 201806L
#define REC2JOB_HAVE_BIT_CAST 1
#else
#define REC2JOB_HAVE_BIT_CAST 0
#endif

// A function that the compiler is to inline wherever it is called, for the
// few hot paths where its own judgement leaves a call in a loop; and one it
// is not to inline, a rare path whose stack frame would otherwise weigh on
// its hot caller. Plain functions where there is no way to say so.
#if defined(__GNUC__) || defined(__clang__)
#define REC2JOB_ALWAYS_INLINE inline __attribute__((always_inline))
#define REC2JOB_NOINLINE __attribute__((noinline))
#else
#define REC2JOB_ALWAYS_INLINE inline
#define REC2JOB_NOINLINE
#endif
