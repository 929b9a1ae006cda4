# Cross builds for ARM Linux with Debian's cross compilers and multiarch
# libraries (tools/dev.sh cross arm64|armhf). The including file sets
# KE_CROSS_PROCESSOR and KE_CROSS_TRIPLE. Pass -DCMAKE_CXX_COMPILER=clang++-14
# (and the C one) to build with clang for the same target instead of GCC.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${KE_CROSS_PROCESSOR})
if(NOT CMAKE_C_COMPILER)
  set(CMAKE_C_COMPILER ${KE_CROSS_TRIPLE}-gcc)
endif()
if(NOT CMAKE_CXX_COMPILER)
  set(CMAKE_CXX_COMPILER ${KE_CROSS_TRIPLE}-g++)
endif()
set(CMAKE_C_COMPILER_TARGET ${KE_CROSS_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${KE_CROSS_TRIPLE})
set(CMAKE_LIBRARY_ARCHITECTURE ${KE_CROSS_TRIPLE})

# The target's own packages only: the .pc files of its multiarch folder.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/${KE_CROSS_TRIPLE}/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
# Libraries and packages from the target's folders, programs from the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${KE_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)

# No binfmt here: every target program (tests, what they start, what ctest
# lists) runs through qemu-user. Its loader and libraries are the multiarch
# ones (/lib/ld-linux-*, /usr/lib/<triple>), not the cross compiler's older
# libc under /usr/<triple>: a loader from one glibc build and a libc.so from
# another corrupt the threads' stack list (the first std::thread hangs).
find_program(KE_QEMU ${KE_QEMU_NAME} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${KE_QEMU})
