# Cross-compiles for 64-bit IBM Z Linux (s390x, big-endian) with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x. Its zlib and libpng
# come from build/sysroot-s390x: Debian's s390x packages here lag the
# machine's own by a security update, so they cannot be installed beside them.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(REC2JOB_TRIPLE s390x-linux-gnu)
set(REC2JOB_QEMU_ARCH s390x)
get_filename_component(REC2JOB_SYSROOT ${CMAKE_CURRENT_LIST_DIR}/../build/sysroot-s390x ABSOLUTE)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
