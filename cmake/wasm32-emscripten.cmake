# Builds the browser edition with Debian's Emscripten: the model and the page's
# program compiled to WebAssembly, run (the tests, the page's build step) by node.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
find_program(ZELK4_NODE node REQUIRED)
# Debian's file names node with an option today's node refuses.
set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELK4_NODE})
# emcc's optimiser runs under node and needs Debian's acorn, which a node
# that is not Debian's own does not look for.
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
# Each program is one .js with its WebAssembly inside: a browser refuses to
# fetch a .wasm beside a page opened from file://, and node 20 cannot load one.
set(CMAKE_EXE_LINKER_FLAGS_INIT -sSINGLE_FILE=1)
