# The browser's runner, kestrin.js + kestrin.wasm: the core with SDL2 (window, input, sound over
# WebGL 2, html5 events and Web Audio), Dear ImGui for dialogs and FreeType for fonts. What a
# browser cannot give (offscreen GL, native calls, multiplayer, video, TIFF) is refused with one
# console line (platform/web/web_services.cpp).
find_package(SDL2 REQUIRED CONFIG PATHS ${KESTRIN_WEB_PREFIX}/lib/cmake/SDL2 NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
set(KESTRIN_WEB_SDL SDL2::SDL2-static)
kestrin_web_library(kestrin_web_freetype libfreetype.a ${KESTRIN_WEB_PREFIX}/include/freetype2)
set_property(TARGET kestrin_web_freetype PROPERTY INTERFACE_LINK_LIBRARIES PNG::PNG ZLIB::ZLIB)
kestrin_web_library(kestrin_web_imgui libimgui.a ${KESTRIN_WEB_PREFIX}/include/imgui)
set_property(TARGET kestrin_web_imgui PROPERTY INTERFACE_LINK_LIBRARIES ${KESTRIN_WEB_SDL})

file(GLOB KESTRIN_WEB_PLATFORM_SOURCES CONFIGURE_DEPENDS platform/sdl/*.cpp platform/ui/*.cpp
     platform/font/*.cpp platform/web/web_services.cpp)
add_library(kestrin_platform_web STATIC ${KESTRIN_WEB_PLATFORM_SOURCES} platform/gl/gl_device.cpp)
target_compile_options(kestrin_platform_web PRIVATE ${KESTRIN_WARNINGS})
# Without the SDL2 folder on the path, emcc's own SDL 1 headers answer `#include <SDL.h>`.
target_include_directories(kestrin_platform_web PUBLIC ${KESTRIN_WEB_PREFIX}/include/SDL2)
target_link_libraries(kestrin_platform_web PUBLIC kestrin_core kestrin_web_imgui kestrin_web_freetype ${KESTRIN_WEB_SDL})

file(GLOB KESTRIN_TOOL_SOURCES CONFIGURE_DEPENDS tools/*.cpp)
list(REMOVE_ITEM KESTRIN_TOOL_SOURCES ${CMAKE_SOURCE_DIR}/tools/main.cpp)
add_library(kestrin_tools STATIC ${KESTRIN_TOOL_SOURCES})
target_compile_options(kestrin_tools PRIVATE ${KESTRIN_WARNINGS})
target_link_libraries(kestrin_tools PUBLIC kestrin_core kestrin_platform_web nlohmann_json::nlohmann_json)

# SDL2's audio needs these two library functions kept; CMake would mangle their `$` on the
# command line, so they go through a file.
file(WRITE ${CMAKE_BINARY_DIR}/web-library-functions.json "[\"$autoResumeAudioContext\",\"$dynCall\"]")
add_executable(kestrin tools/main.cpp)
target_compile_options(kestrin PRIVATE ${KESTRIN_WARNINGS})
target_link_libraries(kestrin PRIVATE kestrin_tools kestrin_platform_web)
target_link_options(kestrin PRIVATE
  # The runner's loops (the main loop, modal dialogs, waits) stay loops: asyncify lets them
  # yield to the browser wherever they sleep.
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=67108864 -sTOTAL_STACK=8388608
  -sMIN_WEBGL_VERSION=2 -sMAX_WEBGL_VERSION=2
  -lidbfs.js -sFORCE_FILESYSTEM=1 -sEXIT_RUNTIME=1
  "-sEXPORTED_RUNTIME_METHODS=[\"FS\",\"callMain\"]"
  -sDEFAULT_LIBRARY_FUNCS_TO_INCLUDE=@${CMAKE_BINARY_DIR}/web-library-functions.json
  --pre-js ${CMAKE_SOURCE_DIR}/platform/web/runner_pre.js)
set_property(TARGET kestrin APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/platform/web/runner_pre.js)
configure_file(${CMAKE_SOURCE_DIR}/platform/web/index.html ${CMAKE_BINARY_DIR}/index.html COPYONLY)

# The awkward math cases with the bits the browser computes, for Node
# (tests/game/web_math.sh compares them with the native table).
add_executable(real_math_table tests/support/real_math_table.cpp base/real_math.cpp)
target_include_directories(real_math_table PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(real_math_table PRIVATE ${KESTRIN_WARNINGS})
target_link_libraries(real_math_table PRIVATE kestrin_musl_math)
