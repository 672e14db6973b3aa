# The compile and link flags of the programs' own code: warnings everywhere,
# Files of any size on 32-bit POSIX systems: every program takes the 64-bit
# forms of open, fstat and the offsets they report. Without it, a file over 2
# GiB does not open at all on a 32-bit kernel interface (EOVERFLOW). 64-bit
# systems have them already, and Windows' calls take 64-bit sizes.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

# Debian's hardening flags, the branch-alignment flag, and the one place that
# embeds the Windows manifest.

# Warnings everywhere; the flags below only on the programs' own code.
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-Wall -Wextra -Wpedantic)
endif()

# Debian's hardening flags, as dpkg-buildflags gives them: fortified string
# and memory functions (they need an optimized build), a stack protector, and
# relocations read-only and bound at load time. The packages are built with
# them; bench/run shows what they cost. They apply to ELF systems built with
# GCC or clang; elsewhere the option does nothing.
option(REC2JOB_HARDEN "Build with Debian's hardening flags (ELF systems, GCC or clang)" ON)
if(REC2JOB_HARDEN AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security
                      "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  add_link_options(-Wl,-z,relro -Wl,-z,now)
endif()

# Branches kept off 32-byte boundaries: Intel cores from Skylake on decode a
# loop slowly when one of its branches crosses or ends on such a boundary (the
# JCC erratum microcode), and the command loop is mostly branches. Measured
# last on an AMD EPYC (family 25, GCC 12), the record-heavy benchmark input
# (128 MiB, rec2job alone, 25 runs paired with a build without the flag, twice)
# took 0.92 and 0.95 times as long with it, though the padding adds 7% to the
# instructions (callgrind, 16 MiB: 64.7 against 60.5 million); no Intel core
# has been at hand since the loop took its present form. It pays on x86-64, so
# it is kept there only. GCC hands the flag to the GNU assembler; clang's own
# assembler takes it from the driver and refuses the -Wa, form.
include(CheckCXXCompilerFlag)
set(REC2JOB_JCC_ALIGN_FLAG "")
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  check_cxx_compiler_flag("-Wa,-mbranches-within-32B-boundaries" REC2JOB_HAVE_JCC_ALIGN)
  if(REC2JOB_HAVE_JCC_ALIGN)
    set(REC2JOB_JCC_ALIGN_FLAG "-Wa,-mbranches-within-32B-boundaries")
  else()
    check_cxx_compiler_flag("-mbranches-within-32B-boundaries" REC2JOB_HAVE_JCC_ALIGN_DRIVER)
    if(REC2JOB_HAVE_JCC_ALIGN_DRIVER)
      set(REC2JOB_JCC_ALIGN_FLAG "-mbranches-within-32B-boundaries")
    endif()
  endif()
endif()

# rec2job_own_code(TARGET): the compile flags of the programs' own code.
function(rec2job_own_code target)
  if(REC2JOB_JCC_ALIGN_FLAG)
    target_compile_options(${target} PRIVATE ${REC2JOB_JCC_ALIGN_FLAG})
  endif()
endfunction()

# rec2job_windows_program(TARGET): on Windows, one self-contained .exe (no
# MinGW runtime DLLs to ship beside it) whose manifest makes UTF-8 the
# process's code page, so that names outside the system's ANSI code page
# arrive and open. Every program of the package takes it from here.
if(WIN32)
  enable_language(RC)
endif()
function(rec2job_windows_program target)
  if(WIN32)
    target_link_options(${target} PRIVATE -static)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/windows/program.rc)
  endif()
endfunction()
