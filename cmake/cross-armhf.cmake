# 32-bit ARM Linux (ARMv7, hard float): see cross-linux.cmake. Its size_t is
# 32 bits and its plain char unsigned, as on armeabi-v7a phones.
set(KE_CROSS_PROCESSOR armv7l)
set(KE_CROSS_TRIPLE arm-linux-gnueabihf)
set(KE_QEMU_NAME qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
