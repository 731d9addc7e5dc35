# The libraries of the browser build, from the prefix scripts/build-web-deps.sh prints (one
# folder of static WebAssembly libraries built from Debian's source packages).
if(NOT KESTRIN_WEB_PREFIX)
  message(FATAL_ERROR "Set KESTRIN_WEB_PREFIX to the folder scripts/build-web-deps.sh prints (or use `make web`)")
endif()
# emcmake searches only inside its own system root unless told of ours.
list(APPEND CMAKE_FIND_ROOT_PATH ${KESTRIN_WEB_PREFIX})
list(APPEND CMAKE_PREFIX_PATH ${KESTRIN_WEB_PREFIX})

# The runner throws across the interpreter's boundaries: exceptions must be caught, and they are
# off in Emscripten by default. JavaScript-based exceptions, since asyncify (how the loop yields
# to the browser) does not handle WebAssembly's own in this Emscripten.
add_compile_options(-fexceptions)
add_link_options(-fexceptions)

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)

# A static library of the prefix with its headers (and more header folders after the name).
function(kestrin_web_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${KESTRIN_WEB_PREFIX}/lib/${file}
                        INTERFACE_INCLUDE_DIRECTORIES "${KESTRIN_WEB_PREFIX}/include;${ARGN}")
endfunction()
kestrin_web_library(PkgConfig::SNDFILE libsndfile.a)
kestrin_web_library(PkgConfig::SAMPLERATE libsamplerate.a)

# nlohmann-json is headers only: Debian's copy, without the rest of the host's /usr/include.
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/web-include)
if(NOT EXISTS ${CMAKE_BINARY_DIR}/web-include/nlohmann)
  file(CREATE_LINK /usr/include/nlohmann ${CMAKE_BINARY_DIR}/web-include/nlohmann SYMBOLIC)
endif()
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${CMAKE_BINARY_DIR}/web-include)
