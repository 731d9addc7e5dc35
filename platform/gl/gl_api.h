#pragma once
// The GL entry points: libepoxy on the desktop (OpenGL 3.3 core), the WebGL 2 headers in the
// browser (OpenGL ES 3.0). The shaders are written once for both; only their first line differs.

#include <string>

#ifdef __EMSCRIPTEN__
#include <GLES3/gl3.h>
#else
#include <epoxy/gl.h>
#endif

namespace kestrin {

// GLSL source with the version line of this GL: ES 3.00 needs a default float precision.
inline std::string ShaderForThisGL(const char* source) {
#ifdef __EMSCRIPTEN__
    std::string text = source;
    const std::string desktop = "#version 330 core";
    if (text.compare(0, desktop.size(), desktop) == 0)
        text.replace(0, desktop.size(), "#version 300 es\nprecision highp float;\nprecision highp int;");
    return text;
#else
    return source;
#endif
}

// The version line ImGui's OpenGL backend compiles its shaders with.
#ifdef __EMSCRIPTEN__
inline constexpr const char* kImGuiGlslVersion = "#version 300 es";
#else
inline constexpr const char* kImGuiGlslVersion = "#version 330 core";
#endif

} // namespace kestrin
