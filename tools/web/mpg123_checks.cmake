# mpg123 1.31's CMake port calls check_type_size without including the module that defines it
# (a native build gets it through another check; the emscripten toolchain does not).
include(CheckTypeSize)
