# Cross build for 64-bit ARM with Debian's g++-aarch64-linux-gnu; target programs, the tests among them,
# run under qemu-aarch64-static (Debian's qemu-user-static).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
# Target libraries come through Debian multiarch (libgtest-dev:arm64 in /usr/lib/aarch64-linux-gnu).
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
# The target's loader and C++ run-time are those of the cross compiler, under /usr/aarch64-linux-gnu.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static -L /usr/aarch64-linux-gnu)
