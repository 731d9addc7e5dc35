#pragma once
// What the direct OpenGL reference programs of the drawing benchmarks share: a framebuffer to
// draw into and a program from two shader sources, each freed when it goes out of scope.

#include <epoxy/gl.h>

namespace kestrin::bench {

// A colour texture of w × h (and a depth buffer when asked) bound as the framebuffer, with
// the viewport set to vw × vh.
class GlTarget {
public:
    GlTarget(int w, int h, int vw, int vh, bool depth = false) {
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glGenFramebuffers(1, &fbo_);
        glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        if (depth) {
            glGenRenderbuffers(1, &depth_);
            glBindRenderbuffer(GL_RENDERBUFFER, depth_);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, w, h);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
        }
        glViewport(0, 0, vw, vh);
    }
    ~GlTarget() {
        glDeleteFramebuffers(1, &fbo_);
        if (depth_) glDeleteRenderbuffers(1, &depth_);
        glDeleteTextures(1, &colour_);
    }
    GlTarget(const GlTarget&) = delete;
    GlTarget& operator=(const GlTarget&) = delete;

private:
    GLuint fbo_ = 0, colour_ = 0, depth_ = 0;
};

// A linked program in use.
class GlProgram {
public:
    GlProgram(const char* vertex, const char* fragment) {
        vs_ = glCreateShader(GL_VERTEX_SHADER);
        fs_ = glCreateShader(GL_FRAGMENT_SHADER);
        glShaderSource(vs_, 1, &vertex, nullptr);
        glShaderSource(fs_, 1, &fragment, nullptr);
        glCompileShader(vs_);
        glCompileShader(fs_);
        id_ = glCreateProgram();
        glAttachShader(id_, vs_);
        glAttachShader(id_, fs_);
        glLinkProgram(id_);
        glUseProgram(id_);
    }
    ~GlProgram() {
        glDeleteProgram(id_);
        glDeleteShader(vs_);
        glDeleteShader(fs_);
    }
    GlProgram(const GlProgram&) = delete;
    GlProgram& operator=(const GlProgram&) = delete;
    GLuint id() const { return id_; }

private:
    GLuint vs_ = 0, fs_ = 0, id_ = 0;
};

// A texture of w × h BGRA pixels, linearly filtered, left bound; the caller deletes it.
inline GLuint UploadTexture(int w, int h, const void* bgra) {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return tex;
}

// The least program that draws those quads: room pixels of a 640 x 480 target to clip space,
// each fragment its texel.
inline const char* const kQuadVertexShader = R"(#version 330 core
layout(location = 0) in vec2 p;
layout(location = 1) in vec2 uv;
out vec2 v_uv;
void main() { gl_Position = vec4(p.x / 320.0 - 1.0, 1.0 - p.y / 240.0, 0.0, 1.0); v_uv = uv; }
)";
inline const char* const kQuadFragmentShader = R"(#version 330 core
in vec2 v_uv;
uniform sampler2D s;
out vec4 o;
void main() { o = texture(s, v_uv); }
)";

// A vertex array and buffer for textured 2-D quads, bound: position at 0 and texture
// coordinate at 1, four floats a vertex.
class QuadArrays {
public:
    QuadArrays() {
        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vbo_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, reinterpret_cast<void*>(8));
    }
    ~QuadArrays() {
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
    }
    QuadArrays(const QuadArrays&) = delete;
    QuadArrays& operator=(const QuadArrays&) = delete;

private:
    GLuint vao_ = 0, vbo_ = 0;
};

} // namespace kestrin::bench
