# Cross-compiles for 32-bit ARM Linux with NEON (armhf) with Debian's
# g++-arm-linux-gnueabihf; the tests run under qemu-arm.
set(CMAKE_SYSTEM_PROCESSOR armv7)
set(REC2JOB_TRIPLE arm-linux-gnueabihf)
set(REC2JOB_QEMU_ARCH arm)
set(CMAKE_CXX_FLAGS_INIT "-mfpu=neon")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
