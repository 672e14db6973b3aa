# Cross-compiles for 64-bit ARM Linux (AArch64, the NEON hex kernel) with
# Debian's g++-aarch64-linux-gnu; the tests run under qemu-aarch64.
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(REC2JOB_TRIPLE aarch64-linux-gnu)
set(REC2JOB_QEMU_ARCH aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
