# Shared by the Linux cross toolchain files: Debian's cross compiler for
# REC2JOB_TRIPLE, its libraries in /usr/<triple>, and qemu-user to run what
# it builds (tests included) with that directory as the target's root.
#
# The target's zlib and libpng for job2pdf (.ci/cross-libs installs them):
# Debian's multiarch packages in /usr/lib/<triple> and /usr/include, or, when
# the toolchain file names REC2JOB_SYSROOT, the packages unpacked there. Both
# are linked statically, so the emulator needs no library path of theirs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${REC2JOB_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${REC2JOB_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${REC2JOB_TRIPLE})
if(REC2JOB_SYSROOT)
  list(APPEND CMAKE_FIND_ROOT_PATH ${REC2JOB_SYSROOT})
else()
  list(APPEND CMAKE_FIND_ROOT_PATH /)
endif()
# qpdf and libjpeg-turbo, built for the target by .ci/cross-libs.
get_filename_component(REC2JOB_CROSS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/cross-deps-${REC2JOB_TRIPLE}
                       ABSOLUTE)
list(APPEND CMAKE_FIND_ROOT_PATH ${REC2JOB_CROSS_DEPS})
set(REC2JOB_STATIC_IMAGE_LIBS ON)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(REC2JOB_QEMU NAMES qemu-${REC2JOB_QEMU_ARCH} qemu-${REC2JOB_QEMU_ARCH}-static
             NO_CMAKE_FIND_ROOT_PATH)
if(REC2JOB_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${REC2JOB_QEMU} -L /usr/${REC2JOB_TRIPLE})
endif()
