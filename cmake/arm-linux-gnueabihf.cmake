# Cross-builds the Qt program with Debian's multiarch: the compilers for
# arm-linux-gnueabihf, its libraries beside the build machine's under /usr (no sysroot),
# and its programs (the tests) run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(CMAKE_C_COMPILER arm-linux-gnueabihf-gcc)
set(CMAKE_CXX_COMPILER arm-linux-gnueabihf-g++)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm-static)
set(PKG_CONFIG_EXECUTABLE arm-linux-gnueabihf-pkg-config)
