# Cross-compiles for 32-bit x86 Linux with Debian's g++-i686-linux-gnu; the
# tests run under qemu-i386.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(REC2JOB_TRIPLE i686-linux-gnu)
set(REC2JOB_QEMU_ARCH i386)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
