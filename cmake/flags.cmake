# The compile and link flags. One flag reaches every target built here, the
# sources of GoogleTest built alongside included: 64-bit file offsets, which
# change the layout of off_t and struct stat, so every object of a program
# must agree on them. The rest, through rec2job_own_code, go to the project's
# own targets alone: warnings, Debian's hardening flags and the
# branch-alignment flag. rec2job_windows_program embeds the Windows manifest.

# Files of any size on 32-bit POSIX systems: every program takes the 64-bit
# forms of open, fstat and the offsets they report. Without it, a file over 2
# GiB does not open at all on a 32-bit kernel interface (EOVERFLOW). 64-bit
# systems have them already, and Windows' calls take 64-bit sizes.
if(NOT WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4)
  add_compile_definitions(_FILE_OFFSET_BITS=64)
endif()

set(REC2JOB_OWN_COMPILE_OPTIONS "")
set(REC2JOB_OWN_LINK_OPTIONS "")
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND REC2JOB_OWN_COMPILE_OPTIONS -Wall -Wextra -Wpedantic)
endif()

# Debian's hardening flags, as dpkg-buildflags gives them: fortified string
# and memory functions (they need an optimized build), a stack protector, and
# relocations read-only and bound at load time. The packages are built with
# them; bench/run shows what they cost. They apply to ELF systems built with
# GCC or clang; elsewhere the option does nothing.
option(REC2JOB_HARDEN "Build with Debian's hardening flags (ELF systems, GCC or clang)" ON)
if(REC2JOB_HARDEN AND NOT WIN32 AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  list(APPEND REC2JOB_OWN_COMPILE_OPTIONS -fstack-protector-strong -Wformat -Werror=format-security
       "$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
  list(APPEND REC2JOB_OWN_LINK_OPTIONS -Wl,-z,relro -Wl,-z,now)
endif()

# Branches kept off 32-byte boundaries: Intel cores from Skylake on decode a
# loop slowly when one of its branches crosses or ends on such a boundary (the
# JCC erratum microcode), and the command loop is mostly branches; on x86-64
# only, where bench/README.md shows it pays. GCC hands the flag to the GNU
# assembler; clang's own assembler takes it from the driver and refuses the
# -Wa, form.
include(CheckCXXCompilerFlag)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "x86_64|AMD64|amd64")
  check_cxx_compiler_flag("-Wa,-mbranches-within-32B-boundaries" REC2JOB_HAVE_JCC_ALIGN)
  if(REC2JOB_HAVE_JCC_ALIGN)
    list(APPEND REC2JOB_OWN_COMPILE_OPTIONS "-Wa,-mbranches-within-32B-boundaries")
  else()
    check_cxx_compiler_flag("-mbranches-within-32B-boundaries" REC2JOB_HAVE_JCC_ALIGN_DRIVER)
    if(REC2JOB_HAVE_JCC_ALIGN_DRIVER)
      list(APPEND REC2JOB_OWN_COMPILE_OPTIONS "-mbranches-within-32B-boundaries")
    endif()
  endif()
endif()

# rec2job_own_code(TARGET): the flags above, on a target of the project's own
# sources (programs, libraries, tests and helpers alike).
function(rec2job_own_code target)
  target_compile_options(${target} PRIVATE ${REC2JOB_OWN_COMPILE_OPTIONS})
  target_link_options(${target} PRIVATE ${REC2JOB_OWN_LINK_OPTIONS})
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
