/*
 * Emulates a fixed-function renderer on OpenGL 3.3 or WebGL 2. Draw calls are turned into point,
 * line or triangle lists, and vertices of the same kind gather in one pending batch. Every state
 * setter first flushes that batch under the old state, then stores the new value and marks it
 * dirty. Flush applies only the dirty parts: render target, shader program, viewport, transforms,
 * lighting and render states. It then uploads the vertices and issues one draw. Drawing lands in
 * an offscreen back buffer or a render-target texture, and Present blits the back buffer upright
 * into the window.
 */
#include "platform/gl/gl_device.h"

#include "platform/gl/gl_api.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <type_traits>

namespace kestrin {

// A device texture; fbo and depth stay 0 unless it was made as a render target, and w and h are
// the allocated size in texels.
struct GLDevice::Texture {
    GLuint tex = 0;
    GLuint fbo = 0;
    GLuint depth = 0;
    int32_t w = 0, h = 0;
};

namespace {

// GLSL that also compiles as ES 3.00 once the version line is swapped.
const char* kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec4 a_colour; // bytes b, g, r, a
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec3 a_normal; // (0, 0, 0) for vertices given without one
uniform mat4 u_wvp;
uniform mat4 u_wv;
uniform vec2 u_pixel; // one pixel of the viewport in clip units: (2/w, 2/h)
uniform vec2 u_fog_range;
// Per-vertex lighting of the fixed-function pipeline, in world space.
uniform bool u_lighting;
uniform mat4 u_world;
uniform mat3 u_normal;
uniform vec3 u_ambient;          // emissive + material ambient x ambient light
uniform vec3 u_material_ambient;
uniform int u_light_count;       // enabled lights, packed from index 0
uniform vec4 u_light_position[8]; // w = 1 for point lights, 0 for directional ones
uniform vec3 u_light_direction[8];
uniform vec3 u_light_diffuse[8];
uniform vec3 u_light_ambient[8];
uniform vec4 u_light_falloff[8]; // attenuation 0, 1, 2 and range
out vec4 v_colour;
flat out vec4 v_flat_colour;
out vec2 v_uv;
out float v_fog;
vec4 Lit(vec4 c) {
    vec3 wp = (u_world * vec4(a_position, 1.0)).xyz;
    vec3 n = u_normal * a_normal;
    float nl = length(n);
    n = nl > 0.0 ? n / nl : vec3(0.0);
    vec3 sum = u_ambient;
    for (int i = 0; i < u_light_count; ++i) {
        vec3 l = -u_light_direction[i];
        float att = 1.0;
        if (u_light_position[i].w > 0.5) {
            l = u_light_position[i].xyz - wp;
            float d = length(l);
            if (d > u_light_falloff[i].w) continue;
            float fall = u_light_falloff[i].x + u_light_falloff[i].y * d + u_light_falloff[i].z * d * d;
            att = fall > 0.0 ? 1.0 / fall : 1.0;
        }
        float len = length(l);
        float facing = len > 0.0 ? max(0.0, dot(n, l) / len) : 0.0;
        sum += att * (u_material_ambient * u_light_ambient[i] + c.rgb * u_light_diffuse[i] * facing);
    }
    return vec4(clamp(sum, 0.0, 1.0), c.a);
}
void main() {
    vec4 p = u_wvp * vec4(a_position, 1.0);
    // Pixel centres on integer coordinates, the first row at the top, depth from 0 to 1.
    p.x += p.w * u_pixel.x * 0.5;
    p.y = -p.y + p.w * u_pixel.y * 0.5;
    p.z = 2.0 * p.z - p.w;
    gl_Position = p;
    gl_PointSize = 1.0;
    vec4 c = u_lighting ? Lit(a_colour.bgra) : a_colour.bgra;
    v_colour = c;
    v_flat_colour = c;
    v_uv = a_uv;
    float d = (u_wv * vec4(a_position, 1.0)).z;
    float span = u_fog_range.y - u_fog_range.x;
    v_fog = span != 0.0 ? clamp((u_fog_range.y - d) / span, 0.0, 1.0) : 1.0;
}
)";

// Picks the flat or interpolated colour, then the texel alone or texel times colour, then discards
// by alpha, then blends toward the fog colour by v_fog, which is 1 at fog start and 0 at fog end.
const char* kFragmentShader = R"(#version 330 core
in vec4 v_colour;
flat in vec4 v_flat_colour;
in vec2 v_uv;
in float v_fog;
uniform sampler2D u_sampler;
uniform bool u_textured;
uniform bool u_modulate;
uniform bool u_flat;
uniform bool u_alpha_test;
uniform float u_alpha_ref;
uniform bool u_fog;
uniform vec3 u_fog_colour;
out vec4 o_colour;
void main() {
    vec4 c = u_flat ? v_flat_colour : v_colour;
    if (u_textured) {
        vec4 t = texture(u_sampler, v_uv);
        c = u_modulate ? t * c : t;
    }
    if (u_alpha_test && c.a <= u_alpha_ref) discard;
    if (u_fog) c.rgb = mix(u_fog_colour, c.rgb, v_fog);
    o_colour = c;
}
)";

// Returns a compiled shader or 0; the source first passes through ShaderForThisGL, and on failure
// the info log (at most 1023 characters) goes into error behind "shader: ".
GLuint Compile(GLenum kind, const char* source, std::string& error) {
    GLuint s = glCreateShader(kind);
    const std::string text = ShaderForThisGL(source);
    const char* text_pointer = text.c_str();
    glShaderSource(s, 1, &text_pointer, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = std::string("shader: ") + log;
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Any value outside the listed factors maps to GL_ONE.
GLenum BlendOf(BlendFactor f) {
    switch (f) {
    case BlendFactor::Zero:
        return GL_ZERO;
    case BlendFactor::One:
        return GL_ONE;
    case BlendFactor::SrcColor:
        return GL_SRC_COLOR;
    case BlendFactor::InvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha:
        return GL_SRC_ALPHA;
    case BlendFactor::InvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::DestAlpha:
        return GL_DST_ALPHA;
    case BlendFactor::InvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case BlendFactor::DestColor:
        return GL_DST_COLOR;
    case BlendFactor::InvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::SrcAlphaSat:
        return GL_SRC_ALPHA_SATURATE;
    }
    return GL_ONE;
}

// TColor32 keeps alpha in the top byte, then red, green and blue, so 0x80FF2010 becomes the bytes
// FF 20 10 80 in RGBA order.
void ToRgba(const TColor32* in, size_t n, uint8_t* out) {
    for (size_t i = 0; i < n; ++i) {
        const TColor32 c = in[i];
        out[4 * i] = uint8_t(c >> 16);
        out[4 * i + 1] = uint8_t(c >> 8);
        out[4 * i + 2] = uint8_t(c);
        out[4 * i + 3] = uint8_t(c >> 24);
    }
}

} // namespace

// Sizes below 1 are raised to 1, and the object is built even when Build fails, with ok_ holding
// the outcome and error_ the reason.
GLDevice::GLDevice(int32_t backWidth, int32_t backHeight, Window window)
    : window_(std::move(window)), back_w_(std::max(backWidth, 1)), back_h_(std::max(backHeight, 1)) {
    ok_ = Build();
}

// Render-target textures own a framebuffer and a depth renderbuffer; for other textures both names
// are 0, which the delete calls ignore.
GLDevice::~GLDevice() {
    for (Texture* t : textures_)
        if (t) {
            glDeleteFramebuffers(1, &t->fbo);
            glDeleteRenderbuffers(1, &t->depth);
            glDeleteTextures(1, &t->tex);
            delete t;
        }
    glDeleteFramebuffers(1, &back_fbo_);
    glDeleteTextures(1, &back_colour_);
    glDeleteRenderbuffers(1, &back_depth_);
    glDeleteBuffers(1, &vbo_);
    glDeleteVertexArrays(1, &vao_);
    glDeleteVertexArrays(1, &vao3d_);
    glDeleteSamplers(1, &sampler_);
    // A key whose build failed holds the general program's handle, so such aliases are skipped and
    // the general program is deleted only once, at its own key.
    for (uint32_t key = 0; key <= kGeneralProgram; ++key)
        if (programs_[key] && (key == kGeneralProgram || programs_[key] != programs_[kGeneralProgram]))
            glDeleteProgram(programs_[key]);
}

// Sets up everything drawing needs, in order: version check, general program, vertex layouts,
// sampler, back buffer and fixed states; any failure returns false with error_ set for the first
// three steps that can fail.
bool GLDevice::Build() {
#ifndef __EMSCRIPTEN__
    if (epoxy_gl_version() < 33) {
        error_ = "OpenGL 3.3 is not available";
        return false;
    }
#endif
    // The general program keeps every state as a uniform, so it can draw any batch and serves as
    // the fallback for variants that fail to build.
    program_ = BuildProgram(kGeneralProgram);
    if (!program_) return false;
    programs_[kGeneralProgram] = program_;
    uniforms_[kGeneralProgram] = u_ = FindUniforms(program_);
    glUseProgram(program_);

    // Two layouts over one buffer: 2D vertices, whose normal is the constant (0, 0, 0), and
    // vertices with normals.
    glGenBuffers(1, &vbo_);
    // Both vertex arrays read from this one buffer; Flush refills it before each draw.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, colour)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, u)));
    // Attribute 3 stays disabled in vao_, so 2D vertices read this constant; the shader's
    // zero-length normal gives a facing of 0, and lit 2D vertices get only the ambient terms.
    glVertexAttrib3f(3, 0.0f, 0.0f, 0.0f);
    glGenVertexArrays(1, &vao3d_);
    glBindVertexArray(vao3d_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3D),
                          reinterpret_cast<void*>(offsetof(Vertex3D, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex3D),
                          reinterpret_cast<void*>(offsetof(Vertex3D, colour)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex3D),
                          reinterpret_cast<void*>(offsetof(Vertex3D, u)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex3D),
                          reinterpret_cast<void*>(offsetof(Vertex3D, nx)));
    // vao_ is left bound, so 2D drawing is the starting layout.
    glBindVertexArray(vao_);
    glGenSamplers(1, &sampler_);
    // A sampler object on unit 0 overrides each texture's own filter and wrap settings, so
    // ApplyStates sets them once on the sampler and not per texture.
    glBindSampler(0, sampler_);
    glActiveTexture(GL_TEXTURE0);

    glGenTextures(1, &back_colour_);
    glBindTexture(GL_TEXTURE_2D, back_colour_);
    // The back buffer's colour contents are undefined until the first clear or draw.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, back_w_, back_h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glGenRenderbuffers(1, &back_depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, back_depth_);
    // Depth and stencil share one attachment, which is why Clear clears the stencil bits together
    // with depth.
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, back_w_, back_h_);
    glGenFramebuffers(1, &back_fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, back_fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, back_colour_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, back_depth_);
    // Without a complete back buffer nothing can be drawn, so Build fails here.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        error_ = "the back buffer cannot be made";
        return false;
    }
    glBindTexture(GL_TEXTURE_2D, 0);
#ifdef __EMSCRIPTEN__
    // WebGL 2 always takes gl_PointSize, and its flat shading takes the last vertex of a
    // primitive: Flush hands the first vertex over as the last (LastVertexFlat).
#else
    glProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    // The first vertex gives a primitive's flat colour, matching the order AppendAsList produces;
    // point size comes from gl_PointSize in the shader.
    glEnable(GL_PROGRAM_POINT_SIZE);
#endif
    // Scissoring stays on; ApplyStates sets the scissor box to the viewport, so draws and clears
    // stay inside it.
    glEnable(GL_SCISSOR_TEST);
    glFrontFace(GL_CCW);
    glCullFace(GL_BACK);
    glDepthFunc(GL_LEQUAL);
    // Pixel rows are read and written tightly packed, with no padding between rows.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // The first viewport covers the whole back buffer with depth 0 to 1.
    viewport_ = {0, 0, back_w_, back_h_, 0.0f, 1.0f};
    // Any GL error raised during setup fails the build, even one that left no earlier status check
    // false.
    return glGetError() == GL_NO_ERROR;
}

// The fragment shader with the states of `key` (textured 1, modulate 2, flat 4, alpha test 8,
// fog 16) made constants, so the compiler drops the branches not taken; kGeneralProgram keeps
// them as uniforms. 0 when it does not compile or link (error_ says why for the general one).
uint32_t GLDevice::BuildProgram(uint32_t key) {
    // Each state bit turns its "uniform bool" declaration into a constant. Key 9 (1 | 8) gives
    // textured true, modulate false, flat false, alpha test true and fog false.
    std::string fragment = kFragmentShader;
    if (key != kGeneralProgram) {
        const std::pair<const char*, uint32_t> flags[] = {
            {"u_textured", 1}, {"u_modulate", 2}, {"u_flat", 4}, {"u_alpha_test", 8}, {"u_fog", 16}};
        for (const auto& [name, bit] : flags) {
            const std::string uniform = std::string("uniform bool ") + name + ";";
            const size_t at = fragment.find(uniform);
            // Returning 0 here makes SelectProgram fall back to the general program for this key.
            if (at == std::string::npos) return 0;
            fragment.replace(at, uniform.size(),
                             std::string("const bool ") + name + ((key & bit) ? " = true;" : " = false;"));
        }
    }
    std::string error;
    const GLuint vs = Compile(GL_VERTEX_SHADER, kVertexShader, error);
    // The fragment shader is compiled only after the vertex shader succeeds, so error holds the
    // log of whichever stage failed first.
    const GLuint fs = vs ? Compile(GL_FRAGMENT_SHADER, fragment.c_str(), error) : 0;
    if (!fs) {
        if (vs) glDeleteShader(vs);
        if (key == kGeneralProgram) error_ = error;
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // The linked program keeps its own copy of the code, so the shader objects can go right after
    // linking.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) {
        glDeleteProgram(program);
        if (key == kGeneralProgram) error_ = "shader program does not link";
        return 0;
    }
    return program;
}

// Looks up every uniform by name. A uniform made constant in a variant yields location -1, and GL
// silently ignores uploads to -1, so ApplyStates can set every uniform in any program.
GLDevice::Uniforms GLDevice::FindUniforms(uint32_t program) {
    Uniforms u;
    const auto at = [program](const char* name) { return glGetUniformLocation(program, name); };
    u.wvp = at("u_wvp");
    u.wv = at("u_wv");
    u.pixel = at("u_pixel");
    u.textured = at("u_textured");
    u.modulate = at("u_modulate");
    u.alpha_test = at("u_alpha_test");
    u.alpha_ref = at("u_alpha_ref");
    u.flat = at("u_flat");
    u.fog = at("u_fog");
    u.fog_colour = at("u_fog_colour");
    u.fog_range = at("u_fog_range");
    u.sampler = at("u_sampler");
    u.lighting = at("u_lighting");
    u.world = at("u_world");
    u.normal = at("u_normal");
    u.ambient = at("u_ambient");
    u.material_ambient = at("u_material_ambient");
    u.light_count = at("u_light_count");
    u.light_position = at("u_light_position");
    u.light_direction = at("u_light_direction");
    u.light_diffuse = at("u_light_diffuse");
    u.light_ambient = at("u_light_ambient");
    u.light_falloff = at("u_light_falloff");
    // The sampler reads unit 0 in every program.
    glUseProgram(program);
    glUniform1i(u.sampler, 0);
    // program_ is made current again, because callers go on setting uniforms on it.
    glUseProgram(program_);
    return u;
}

// Chooses the program for the coming draw from the current states and batch, building and caching
// variants on first use. It must run after Flush has set batch_white_ and before any uniform
// upload.
void GLDevice::SelectProgram() {
    uint32_t key = kGeneralProgram;
    if (!general_only_) {
        const bool textured = Find(texture_) != nullptr;
        // Texels times opaque white are the texels themselves, so a batch of white vertices
        // (most sprites) takes the program that only samples.
        const bool modulate =
            states_.colour_op == TextureOp::Modulate && !(batch_white_ && !states_.lighting);
        // A textured sprite batch with Modulate, all-white vertices, no lighting, smooth shading,
        // alpha test on and fog off gives 1 | 8 = 9.
        key = (textured ? 1u : 0u) | (textured && modulate ? 2u : 0u) |
              (states_.shade == ShadeMode::Flat ? 4u : 0u) | (states_.alpha_test ? 8u : 0u) |
              (states_.fog ? 16u : 0u);
    }
    // program_key_ records the last key chosen, so an unchanged key costs nothing.
    if (key == program_key_) return;
    if (!programs_[key]) {
        if (const uint32_t built = BuildProgram(key)) {
            programs_[key] = built;
            uniforms_[key] = FindUniforms(built);
        } else {
            // A failed build is cached as an alias of the general program, so it is not retried on
            // every flush.
            programs_[key] = programs_[kGeneralProgram];
            uniforms_[key] = uniforms_[kGeneralProgram];
        }
    }
    program_key_ = key;
    // Two keys that share a handle through the fallback already have their uniforms current, so no
    // resend is needed.
    if (programs_[key] == program_) return;
    program_ = programs_[key];
    u_ = uniforms_[key];
    glUseProgram(program_);
    // Uniform values belong to a program: the one now current is sent all of them.
    viewport_dirty_ = transform_dirty_ = lighting_dirty_ = states_dirty_ = true;
}

// Pending vertices are drawn under the old selection before the switch; later flushes use only the
// general program while general_only_ is set.
void GLDevice::UseGeneralProgram(bool general) {
    if (general == general_only_) return;
    Flush();
    general_only_ = general;
    states_dirty_ = true;
}

// Handles are 1-based indices into textures_: 0 means no texture, and freed slots hold nullptr, so
// stale handles give nullptr as well.
GLDevice::Texture* GLDevice::Find(DeviceTexture texture) {
    if (texture == 0 || texture > textures_.size()) return nullptr;
    return textures_[texture - 1];
}

// Rounds each side up to a power of two, capped at 16384: w = 100 gives 128, w = 20000 gives only
// 16384, and w of 0 or less gives 1.
void GLDevice::TextureSize(int32_t w, int32_t h, int32_t& wt, int32_t& ht) const {
    // Powers of two, as the games were made for; scripts see the padding through texture_get_width.
    wt = ht = 1;
    while (wt < w && wt < (1 << 14)) wt <<= 1;
    while (ht < h && ht < (1 << 14)) ht <<= 1;
}

DeviceTexture GLDevice::CreateTexture(int32_t wt, int32_t ht, bool renderTarget) {
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    // Sizes outside 1 to GL_MAX_TEXTURE_SIZE are refused with handle 0, which is never a valid
    // texture.
    if (wt <= 0 || ht <= 0 || wt > max || ht > max) return 0;
    // Flush comes first because the bindings changed below would otherwise affect the pending
    // draw's setup.
    Flush();
    auto* t = new Texture;
    t->w = wt;
    t->h = ht;
    glGenTextures(1, &t->tex);
    glBindTexture(GL_TEXTURE_2D, t->tex);
    // Transparent black, as the device's new textures are.
    std::vector<uint8_t> zero(size_t(wt) * size_t(ht) * 4, 0);
    // Only level 0 is allocated, and the next line caps the level range there, so the texture is
    // complete without mipmaps.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, wt, ht, 0, GL_RGBA, GL_UNSIGNED_BYTE, zero.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    if (renderTarget) {
        glGenRenderbuffers(1, &t->depth);
        glBindRenderbuffer(GL_RENDERBUFFER, t->depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, wt, ht);
        glGenFramebuffers(1, &t->fbo);
        glBindFramebuffer(GL_FRAMEBUFFER, t->fbo);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->tex, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, t->depth);
        const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
        // Binding the new framebuffer replaced the current target binding, so ApplyTarget must
        // bind the selected target again.
        target_dirty_ = true;
        if (!complete) {
            glDeleteFramebuffers(1, &t->fbo);
            glDeleteRenderbuffers(1, &t->depth);
            glDeleteTextures(1, &t->tex);
            delete t;
            return 0;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    // Unit 0's binding was changed, so the selection is cleared; a later SetTexture of the earlier
    // handle then counts as a change and rebinds it.
    texture_ = 0;
    // Freed slots are reused first, so a new texture can take over the handle of a freed one.
    for (size_t i = 0; i < textures_.size(); ++i)
        if (!textures_[i]) {
            textures_[i] = t;
            return static_cast<DeviceTexture>(i + 1);
        }
    textures_.push_back(t);
    return static_cast<DeviceTexture>(textures_.size());
}

// Writes w by h pixels into the top-left corner of the texture; pixels must hold w * h values, and
// regions larger than the allocated size are refused.
bool GLDevice::UploadTexture(DeviceTexture texture, int32_t w, int32_t h, const TColor32* pixels) {
    Texture* t = Find(texture);
    if (!t || w > t->w || h > t->h || w <= 0 || h <= 0) return false;
    Flush();
    std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4);
    ToRgba(pixels, size_t(w) * size_t(h), rgba.data());
    glBindTexture(GL_TEXTURE_2D, t->tex);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    texture_ = 0;
    // Marking states dirty makes ApplyStates bind the selected texture to unit 0 again after the
    // bind to 0 above.
    states_dirty_ = true;
    return true;
}

// Freeing the current target sends drawing back to the back buffer, and freeing the selected
// texture leaves drawing untextured.
void GLDevice::FreeTexture(DeviceTexture texture) {
    Texture* t = Find(texture);
    if (!t) return;
    Flush();
    if (target_ == texture) {
        target_ = 0;
        target_dirty_ = true;
    }
    if (texture_ == texture) texture_ = 0;
    glDeleteFramebuffers(1, &t->fbo);
    glDeleteRenderbuffers(1, &t->depth);
    glDeleteTextures(1, &t->tex);
    delete t;
    // The slot stays in textures_ as nullptr, so other handles keep their indices.
    textures_[texture - 1] = nullptr;
    states_dirty_ = true;
}

// Handles that Find rejects are treated as no texture.
void GLDevice::SetTexture(DeviceTexture texture) {
    if (!Find(texture)) texture = 0;
    if (texture == texture_) return;
    Flush();
    texture_ = texture;
    states_dirty_ = true;
}

// Like every setter below, it does nothing for an equal value; otherwise it flushes pending
// vertices under the old value before storing the new one and marking it dirty.
void GLDevice::SetStates(const RenderStates& states) {
    if (states == states_) return;
    Flush();
    states_ = states;
    states_dirty_ = true;
}

// World, View and any other kind select world_, view_ and projection_ in that order.
void GLDevice::SetTransform(TransformKind kind, const Matrix& matrix) {
    Matrix& m = kind == TransformKind::World ? world_ : kind == TransformKind::View ? view_ : projection_;
    if (m == matrix) return;
    Flush();
    m = matrix;
    transform_dirty_ = true;
}

void GLDevice::SetViewport(const Viewport& viewport) {
    if (viewport == viewport_) return;
    Flush();
    viewport_ = viewport;
    viewport_dirty_ = true;
}

// Binds the selected texture's framebuffer, or the back buffer when the target is 0 or no longer
// exists.
void GLDevice::ApplyTarget() {
    if (!target_dirty_) return;
    Texture* t = Find(target_);
    glBindFramebuffer(GL_FRAMEBUFFER, t ? t->fbo : back_fbo_);
    target_dirty_ = false;
    // A target switch marks the viewport dirty, so the viewport and scissor box are set again for
    // it.
    viewport_dirty_ = true;
}

// Sends only the dirty parts of the pipeline state to GL.
void GLDevice::ApplyStates() {
    // The target comes first because switching it marks the viewport dirty.
    ApplyTarget();
    // The program is chosen before any uniform upload, because uniforms go to the current program
    // and a switch marks every group dirty.
    SelectProgram();
    if (viewport_dirty_) {
        glViewport(viewport_.x, viewport_.y, viewport_.w, viewport_.h);
        // The scissor size is clamped at 0, since GL rejects negative sizes.
        glScissor(viewport_.x, viewport_.y, std::max(viewport_.w, 0), std::max(viewport_.h, 0));
        // The shader shifts x and y by half of this step so integer coordinates hit pixel centres;
        // a 640-pixel-wide viewport gives 2 / 640 = 0.003125.
        glUniform2f(u_.pixel, viewport_.w > 0 ? 2.0f / float(viewport_.w) : 0.0f,
                    viewport_.h > 0 ? 2.0f / float(viewport_.h) : 0.0f);
        // D3D maps [0, 1] depth into the viewport's range; GL's default [0, 1] matches the runner's.
        glDepthRangef(viewport_.min_z, viewport_.max_z);
        viewport_dirty_ = false;
    }
    if (transform_dirty_) {
        // Row vectors are multiplied world, then view, then projection.
        const Matrix wv = Multiply(world_, view_);
        const Matrix wvp = Multiply(wv, projection_);
        // Row-major data read as column-major is the transpose, which makes the shader's
        // matrix-times-column product equal the row-vector product.
        glUniformMatrix4fv(u_.wvp, 1, GL_FALSE, &wvp.m[0][0]);
        glUniformMatrix4fv(u_.wv, 1, GL_FALSE, &wv.m[0][0]);
        glUniformMatrix4fv(u_.world, 1, GL_FALSE, &world_.m[0][0]);
        // The normal matrix follows world_ only, because the shader's lighting works in world
        // space.
        const auto normal = NormalMatrix(world_);
        glUniformMatrix3fv(u_.normal, 1, GL_FALSE, &normal[0][0]);
        transform_dirty_ = false;
    }
    if (lighting_dirty_) {
        ApplyLighting();
        lighting_dirty_ = false;
    }
    if (!states_dirty_) return;
    const RenderStates& s = states_;
    if (s.alpha_blend)
        glEnable(GL_BLEND);
    else
        glDisable(GL_BLEND);
    // The blend factors are set even while blending is off, so enabling blending later needs no
    // further call.
    glBlendFunc(BlendOf(s.src_blend), BlendOf(s.dest_blend));
    if (s.z_enable)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glDepthMask(s.z_write ? GL_TRUE : GL_FALSE);
    glUniform1i(u_.alpha_test, s.alpha_test);
    // The reference byte becomes a fraction: 128 gives about 0.502, and the shader discards any
    // fragment whose alpha is at or below it.
    glUniform1f(u_.alpha_ref, float(s.alpha_ref) / 255.0f);
    glUniform1i(u_.flat, s.shade == ShadeMode::Flat);
    // Only CullMode::CounterClockwise culls, and it culls the back faces fixed in Build.
    if (s.cull == CullMode::CounterClockwise)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
    glUniform1i(u_.fog, s.fog);
    // The fog colour's alpha byte is ignored.
    glUniform3f(u_.fog_colour, float(s.fog_colour >> 16 & 0xFF) / 255.0f,
                float(s.fog_colour >> 8 & 0xFF) / 255.0f, float(s.fog_colour & 0xFF) / 255.0f);
    // The vertex shader takes fog from view-space z: with start 10 and end 110, z = 60 gives a fog
    // factor of (110 - 60) / 100 = 0.5.
    glUniform2f(u_.fog_range, s.fog_start, s.fog_end);
    glUniform1i(u_.lighting, s.lighting);
    // Minification and magnification both use the one filter setting.
    const GLint filter = s.filter == TextureFilter::Linear ? GL_LINEAR : GL_NEAREST;
    glSamplerParameteri(sampler_, GL_TEXTURE_MIN_FILTER, filter);
    glSamplerParameteri(sampler_, GL_TEXTURE_MAG_FILTER, filter);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_S,
                        s.address_u == TextureAddress::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    glSamplerParameteri(sampler_, GL_TEXTURE_WRAP_T,
                        s.address_v == TextureAddress::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE);
    Texture* t = Find(texture_);
    // The texture goes to unit 0, which the sampler uniform reads in every program.
    glBindTexture(GL_TEXTURE_2D, t ? t->tex : 0);
    // With no texture, the texture op is ignored, because u_textured is false.
    glUniform1i(u_.textured, t != nullptr);
    glUniform1i(u_.modulate, s.colour_op == TextureOp::Modulate);
    states_dirty_ = false;
}

namespace {

// True when every vertex is opaque white; SelectProgram then drops the modulate bit for unlit
// batches.
template <class V> bool AllWhite(const std::vector<V>& vertices) {
    return std::all_of(vertices.begin(), vertices.end(), [](const V& v) { return v.colour == 0xFFFFFFFFu; });
}

// Strips and fans become lists so that consecutive draws can share one call; the first
// vertex of each triangle stays the one flat shading takes.
template <class V> void AppendAsList(PrimitiveType type, const V* v, size_t n, std::vector<V>& out) {
    // A strip 0 1 2 3 4 becomes the triangles (0,1,2), (1,3,2) and (2,3,4): odd triangles swap
    // their last two vertices to keep the winding. A line strip 0 1 2 becomes the lines (0,1) and
    // (1,2), and too few vertices add nothing.
    switch (type) {
    case PrimitiveType::PointList:
    case PrimitiveType::LineList:
    case PrimitiveType::TriangleList:
        out.insert(out.end(), v, v + n);
        break;
    case PrimitiveType::LineStrip:
        for (size_t i = 0; i + 1 < n; ++i) {
            out.push_back(v[i]);
            out.push_back(v[i + 1]);
        }
        break;
    case PrimitiveType::TriangleStrip:
        for (size_t i = 0; i + 2 < n; ++i) {
            out.push_back(v[i]);
            out.push_back(v[i % 2 ? i + 2 : i + 1]);
            out.push_back(v[i % 2 ? i + 1 : i + 2]);
        }
        break;
    // A fan 0 1 2 3 becomes (1,2,0) and (2,3,0).
    case PrimitiveType::TriangleFan:
        for (size_t i = 1; i + 1 < n; ++i) {
            out.push_back(v[i]);
            out.push_back(v[i + 1]);
            out.push_back(v[0]);
        }
        break;
    }
}

#ifdef __EMSCRIPTEN__
// Flat shading takes the first vertex's colour here and the last's in WebGL 2, which cannot
// change that. A triangle's vertices turn by one (the same triangle, the same winding, the
// same pixels), so the first comes last; a line's second vertex takes the first's colour
// and normal.
template <class V> void LastVertexFlat(std::vector<V>& v, bool lines) {
    // Lines copy the first vertex's colour, and for 3D vertices its normal, onto the second, since
    // lighting can also change the flat colour.
    if (lines) {
        for (size_t i = 0; i + 1 < v.size(); i += 2) {
            v[i + 1].colour = v[i].colour;
            if constexpr (std::is_same_v<V, Vertex3D>) {
                v[i + 1].nx = v[i].nx;
                v[i + 1].ny = v[i].ny;
                v[i + 1].nz = v[i].nz;
            }
        }
        return;
    }
    // Each triangle (a, b, c) becomes (b, c, a); trailing vertices that do not fill a triangle are
    // left as they are.
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        std::rotate(v.begin() + ptrdiff_t(i), v.begin() + ptrdiff_t(i) + 1, v.begin() + ptrdiff_t(i) + 3);
}
#endif

} // namespace

// Strips and fans map to the same kind as their lists, because AppendAsList has already converted
// them, so they can share a batch.
GLDevice::Batch GLDevice::BatchOf(PrimitiveType type) {
    switch (type) {
    case PrimitiveType::PointList:
        return Batch::Points;
    case PrimitiveType::LineList:
    case PrimitiveType::LineStrip:
        return Batch::Lines;
    default:
        return Batch::Triangles;
    }
}

// A change of primitive kind, or pending 3D vertices, flushes first, so a batch holds one kind and
// only one of the two vertex arrays.
void GLDevice::DrawPrimitive(PrimitiveType type, int32_t count, const Vertex* v) {
    if (count <= 0 || !v) return;
    const Batch kind = BatchOf(type);
    if (batch_ != kind || with_normals_) Flush();
    batch_ = kind;
    with_normals_ = false;
    // count is a number of primitives, and VertexCountOf turns it into the vertex count read from
    // v.
    AppendAsList(type, v, static_cast<size_t>(VertexCountOf(type, count)), pending_);
}

// Mirrors DrawPrimitive for vertices with normals, which flush any pending 2D vertices first.
void GLDevice::DrawPrimitive3D(PrimitiveType type, int32_t count, const Vertex3D* v) {
    if (count <= 0 || !v) return;
    const Batch kind = BatchOf(type);
    if (batch_ != kind || !with_normals_) Flush();
    batch_ = kind;
    with_normals_ = true;
    AppendAsList(type, v, static_cast<size_t>(VertexCountOf(type, count)), pending3d_);
}

// An out-of-range index is ignored without an error.
void GLDevice::SetLight(int32_t index, const Light& light) {
    if (index < 0 || index >= kMaxLights || lighting_.lights[size_t(index)] == light) return;
    Flush();
    lighting_.lights[size_t(index)] = light;
    lighting_dirty_ = true;
}

void GLDevice::LightEnable(int32_t index, bool enable) {
    if (index < 0 || index >= kMaxLights || lighting_.enabled[size_t(index)] == enable) return;
    Flush();
    lighting_.enabled[size_t(index)] = enable;
    lighting_dirty_ = true;
}

void GLDevice::SetMaterial(const Material& material) {
    if (lighting_.material == material) return;
    Flush();
    lighting_.material = material;
    lighting_dirty_ = true;
}

void GLDevice::SetAmbient(uint32_t argb) {
    if (lighting_.ambient == argb) return;
    Flush();
    lighting_.ambient = argb;
    lighting_dirty_ = true;
}

// Uploads the material and the enabled lights to the shader's lighting uniforms.
void GLDevice::ApplyLighting() {
    const Material& m = lighting_.material;
    // Emissive plus material ambient times global ambient is constant across the draw, so it is
    // summed here once rather than per vertex.
    const LightColour a = ColourFromArgb(lighting_.ambient);
    glUniform3f(u_.ambient, m.emissive.r + m.ambient.r * a.r, m.emissive.g + m.ambient.g * a.g,
                m.emissive.b + m.ambient.b * a.b);
    glUniform3f(u_.material_ambient, m.ambient.r, m.ambient.g, m.ambient.b);
    float position[4 * kMaxLights] = {}, falloff[4 * kMaxLights] = {};
    float direction[3 * kMaxLights] = {}, diffuse[3 * kMaxLights] = {}, ambient[3 * kMaxLights] = {};
    // Enabled lights are packed from slot 0: with lights 0 and 3 enabled they fill slots 0 and 1,
    // and the count is 2.
    int32_t n = 0;
    for (int32_t i = 0; i < kMaxLights; ++i) {
        if (!lighting_.enabled[size_t(i)]) continue;
        const Light& l = lighting_.lights[size_t(i)];
        const auto k = size_t(n++);
        // Any type but Point gets w = 0, and the shader then lights along the negated direction
        // with no attenuation or range.
        const bool point = l.type == LightType::Point;
        for (size_t c = 0; c < 3; ++c) {
            position[4 * k + c] = l.position[c];
            direction[3 * k + c] = l.direction[c];
        }
        position[4 * k + 3] = point ? 1.0f : 0.0f;
        diffuse[3 * k] = l.diffuse.r, diffuse[3 * k + 1] = l.diffuse.g, diffuse[3 * k + 2] = l.diffuse.b;
        ambient[3 * k] = l.ambient.r, ambient[3 * k + 1] = l.ambient.g, ambient[3 * k + 2] = l.ambient.b;
        // For point lights the shader divides by a0 + a1 d + a2 d squared: with 1, 0 and 0.01 at d
        // = 10 the light gives half its strength, and beyond range it adds nothing.
        falloff[4 * k] = l.attenuation0, falloff[4 * k + 1] = l.attenuation1;
        falloff[4 * k + 2] = l.attenuation2, falloff[4 * k + 3] = l.range;
    }
    // Slots past n stay zero and are never read, because the shader's loop stops at the count.
    glUniform1i(u_.light_count, n);
    glUniform4fv(u_.light_position, kMaxLights, position);
    glUniform3fv(u_.light_direction, kMaxLights, direction);
    glUniform3fv(u_.light_diffuse, kMaxLights, diffuse);
    glUniform3fv(u_.light_ambient, kMaxLights, ambient);
    glUniform4fv(u_.light_falloff, kMaxLights, falloff);
}

// Draws the pending vertices in one call after applying the dirty state; every setter calls it
// before a change, so a batch always draws under the state it was built with.
void GLDevice::Flush() {
    const size_t count = with_normals_ ? pending3d_.size() : pending_.size();
    // With nothing pending only the batch kind resets, so the next draw call never forces a flush
    // for a kind change.
    if (count == 0) {
        batch_ = Batch::None;
        return;
    }
    // batch_white_ must be set before ApplyStates, because SelectProgram reads it.
    batch_white_ = with_normals_ ? AllWhite(pending3d_) : AllWhite(pending_);
    ApplyStates();
#ifdef __EMSCRIPTEN__
    // The reordering runs after the program is chosen and only when flat shading is on; points
    // have no provoking vertex to move.
    if (states_.shade == ShadeMode::Flat && batch_ != Batch::Points) {
        if (with_normals_)
            LastVertexFlat(pending3d_, batch_ == Batch::Lines);
        else
            LastVertexFlat(pending_, batch_ == Batch::Lines);
    }
#endif
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    if (with_normals_) {
        glBindVertexArray(vao3d_);
        // The whole buffer is refilled each flush, so the draw starts at vertex 0.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Vertex3D)), pending3d_.data(),
                     GL_STREAM_DRAW);
    } else {
        glBindVertexArray(vao_);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count * sizeof(Vertex)), pending_.data(),
                     GL_STREAM_DRAW);
    }
    const GLenum mode = batch_ == Batch::Points  ? GL_POINTS
                        : batch_ == Batch::Lines ? GL_LINES
                                                 : GL_TRIANGLES;
    glDrawArrays(mode, 0, static_cast<GLsizei>(count));
    ++gpu_draws_;
    // Both arrays are cleared, though only one of them held vertices.
    pending_.clear();
    pending3d_.clear();
    batch_ = Batch::None;
}

// The clear reaches only the viewport, because the scissor box follows it; a dirty viewport is
// applied first so that box is current.
void GLDevice::Clear(uint32_t flags, uint32_t argb, float z) {
    Flush();
    ApplyTarget();
    if (viewport_dirty_) ApplyStates();
    GLbitfield mask = 0;
    if (flags & kClearTarget) {
        glClearColor(float(argb >> 16 & 0xFF) / 255.0f, float(argb >> 8 & 0xFF) / 255.0f,
                     float(argb & 0xFF) / 255.0f, float(argb >> 24) / 255.0f);
        mask |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & kClearZBuffer) {
        glClearDepthf(z);
        // glClear obeys the depth mask, so writing is enabled for the clear; states_dirty_ then
        // makes ApplyStates restore z_write.
        glDepthMask(GL_TRUE);
        // Stencil shares the depth attachment and is cleared together with depth.
        mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
        states_dirty_ = true;
    }
    if (mask) glClear(mask);
}

// Only textures made as render targets are accepted; 0 selects the back buffer.
bool GLDevice::SetRenderTarget(DeviceTexture texture) {
    if (texture != 0) {
        Texture* t = Find(texture);
        if (!t || !t->fbo) return false;
    }
    if (texture == target_) return true;
    Flush();
    target_ = texture;
    target_dirty_ = true;
    return true;
}

bool GLDevice::ReadPixels(const IntRect& area, TBitmap32& out) {
    Texture* t = Find(target_);
    const int32_t tw = t ? t->w : back_w_, th = t ? t->h : back_h_;
    // The area must lie wholly inside the current target, whose size is the texture's allocated
    // size or the back buffer's.
    if (area.x < 0 || area.y < 0 || area.w <= 0 || area.h <= 0 || area.x + area.w > tw ||
        area.y + area.h > th)
        return false;
    Flush();
    // CopyRect and Present leave target_dirty_ set, so this binds the current target again for
    // reading.
    ApplyTarget();
    std::vector<uint8_t> rgba(size_t(area.w) * size_t(area.h) * 4);
    // The vertex shader flips y, so framebuffer row 0 holds the picture's top row, and the rows
    // come out top first with no reordering.
    glReadPixels(area.x, area.y, area.w, area.h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    if (!out.Resize(area.w, area.h)) return false;
    for (size_t i = 0; i < out.s_data.size(); ++i)
        out.s_data[i] = MakeColor32(rgba[4 * i], rgba[4 * i + 1], rgba[4 * i + 2], rgba[4 * i + 3]);
    return true;
}

// Copies a rectangle between two render-target textures at the same scale; plain textures cannot
// be used because blitting needs framebuffers.
bool GLDevice::CopyRect(DeviceTexture source, const IntRect& area, DeviceTexture dest, int32_t x, int32_t y) {
    Texture* s = Find(source);
    Texture* d = Find(dest);
    if (!s || !d || !s->fbo || !d->fbo) return false;
    Flush();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s->fbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, d->fbo);
    // Blits obey the scissor test, so it is turned off to keep the viewport's box from clipping
    // the copy.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(area.x, area.y, area.x + area.w, area.y + area.h, x, y, x + area.w, y + area.h,
                      GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glEnable(GL_SCISSOR_TEST);
    // The read and draw bindings were changed, so the next ApplyTarget binds the current target
    // again.
    target_dirty_ = true;
    return true;
}

// Clears the window to the outside colour and blits the back buffer's source rectangle into dest.
bool GLDevice::Present(const IntRect& source, const IntRect& dest, uint32_t outside) {
    Flush();
    // Without a swap callback there is no window to show, so only the pending vertices are drawn.
    if (!window_.swap) return true;
    int32_t ww = 0, wh = 0;
    // Without a size callback the window size stays 0 by 0.
    if (window_.size) window_.size(ww, wh);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, back_fbo_);
    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, ww, wh);
    glClearColor(float(outside >> 16 & 0xFF) / 255.0f, float(outside >> 8 & 0xFF) / 255.0f,
                 float(outside & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // The window's first row is its bottom one: the blit turns the picture upright.
    const bool scaled = source.w != dest.w || source.h != dest.h;
    // The destination rows run from wh - dest.y down to wh - dest.y - dest.h: with wh = 600,
    // dest.y = 0 and dest.h = 600 the blit writes 600 down to 0. Linear filtering is used only
    // when the size changes.
    glBlitFramebuffer(source.x, source.y, source.x + source.w, source.y + source.h, dest.x, wh - dest.y,
                      dest.x + dest.w, wh - dest.y - dest.h, GL_COLOR_BUFFER_BIT,
                      scaled ? GL_LINEAR : GL_NEAREST);
    glEnable(GL_SCISSOR_TEST);
    window_.swap();
    // Present changed the framebuffer bindings and the viewport, so both are marked for the next
    // ApplyStates.
    target_dirty_ = true;
    viewport_dirty_ = true;
    return true;
}

// Does nothing when the window has no swap-interval callback.
void GLDevice::SetSwapInterval(int32_t interval) {
    if (window_.swap_interval) window_.swap_interval(interval);
}

// Draws any pending vertices, then waits until GL has finished all queued work.
void GLDevice::Finish() {
    Flush();
    glFinish();
}

} // namespace kestrin
