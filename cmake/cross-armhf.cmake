# 32-bit ARM Linux (ARMv7, hard float): see cross-linux.cmake. Its size_t is
# 32 bits and its plain char unsigned, as on armeabi-v7a phones.
set(KE_CROSS_PROCESSOR armv7l)
set(KE_CROSS_TRIPLE arm-linux-gnueabihf)
set(KE_QEMU_NAME qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
# GCC notes that a few argument layouts changed in GCC 7.1: only code built by
# an older GCC would see it, and everything here is built by one compiler.
set(CMAKE_C_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
