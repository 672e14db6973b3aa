# Cross-compiles for 64-bit IBM Z Linux (s390x, big-endian) with Debian's
# g++-s390x-linux-gnu; the tests run under qemu-s390x.
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(REC2JOB_TRIPLE s390x-linux-gnu)
set(REC2JOB_QEMU_ARCH s390x)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
