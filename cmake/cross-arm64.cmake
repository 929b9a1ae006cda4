# 64-bit ARM Linux (aarch64): see cross-linux.cmake.
set(KE_CROSS_PROCESSOR aarch64)
set(KE_CROSS_TRIPLE aarch64-linux-gnu)
set(KE_QEMU_NAME qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-linux.cmake)
