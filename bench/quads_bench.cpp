// Textured quads per second on the OpenGL device (headless EGL; llvmpipe without a GPU),
// against a minimal direct OpenGL program drawing the same quads in the same run: one
// texture for all quads (the device batches them), and eight textures taken in turn (every
// quad needs its own draw call in both programs, since order is kept).

#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include "bench/bench_gl.h"
#include "game/compose.h"
#include "graphics/graphics_texture.h"
#include "graphics/render_state.h"
#include "platform/gl/egl_headless.h"
#include "platform/gl/gl_device.h"

using namespace kestrin;

namespace {

// Each frame draws 20,000 quads and each run times 10 frames, so the quads-per-second figures
// divide 200,000 quads by the elapsed seconds. kSize is the edge of both the bitmaps and the quads
// the direct program builds.
constexpr int kQuads = 20000;
constexpr int kFrames = 10;
constexpr int kTextures = 8;
constexpr int kSize = 16;

// Wall time since `from`, in seconds, from the steady clock, which is not moved by changes to the
// system time.
double Seconds(const std::chrono::steady_clock::time_point& from) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

struct Spot {
    float x, y;
};

// A fixed seed and a linear congruential step make the positions the same in every run and for
// both programs. x falls in 0..619 and y in 0..459, so the farthest 16-pixel quad ends at 635,
// 475, inside the 640 x 480 view.
std::vector<Spot> Spots() {
    std::vector<Spot> s(kQuads);
    uint32_t r = 12345;
    for (Spot& p : s) {
        r = r * 1664525u + 1013904223u;
        p.x = float(r % 620);
        r = r * 1664525u + 1013904223u;
        p.y = float(r % 460);
    }
    return s;
}

// Red follows x and green follows y, times 16, so x = 15 gives 240, which fits in a byte. Blue is
// i * 30 and tells the textures apart: i = 7 gives 210. Alpha is always 255.
TBitmap32 Image(int i) {
    TBitmap32 bm(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            bm.SetPixel(x, y, MakeColor32(uint8_t(x * 16), uint8_t(y * 16), uint8_t(i * 30), 255));
    return bm;
}

// Quads per second through the device and the texture table.
double DeviceRun(const std::vector<Spot>& spots, int textures) {
    GLDevice device(1024, 768);
    // A device that fails to start gives 0 quads/s, which main prints as it is.
    if (!device.Ok()) return 0;
    RenderState_Init(&device, 640, 480, false);
    std::vector<int32_t> ids;
    for (int i = 0; i < textures; ++i) {
        const TBitmap32 bm = Image(i);
        ids.push_back(GR_Texture_Create_From_Bitmap(&bm));
    }
    // Finishing here keeps the texture uploads out of the timed frames.
    device.Finish();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
        device.Clear(kClearTarget, 0xFF000000, 1.0f);
        for (int q = 0; q < kQuads; ++q)
            GR_Texture_Draw(ids[size_t(q % textures)], spots[size_t(q)].x, spots[size_t(q)].y);
        // Waiting for each frame to finish makes the time include the rasterizer's work, not just
        // the queued commands.
        device.Finish();
    }
    const double t = Seconds(start);
    std::printf("  device, %d texture(s): %lld GPU draw calls\n", textures, (long long)device.GpuDrawCalls());
    // Undone before `device` is destroyed at the end of this function.
    RenderState_Finish();
    return double(kQuads) * kFrames / t;
}

// The same quads with the least a program can do: one shader, one buffer, one call per texture run.
double DirectRun(const std::vector<Spot>& spots, int textures) {
    const bench::GlTarget target(1024, 768, 640, 480);
    const bench::GlProgram program(bench::kQuadVertexShader, bench::kQuadFragmentShader);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    std::vector<GLuint> tex;
    for (int i = 0; i < textures; ++i) {
        const TBitmap32 bm = Image(i);
        tex.push_back(bench::UploadTexture(kSize, kSize, bm.s_data.data()));
    }
    const bench::QuadArrays arrays;
    std::vector<float> v;
    // Each quad takes 24 floats: six vertices of x, y, u, v.
    v.reserve(size_t(kQuads) * 24);
    glFinish();
    const auto start = std::chrono::steady_clock::now();
    for (int f = 0; f < kFrames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT);
        v.clear();
        for (const Spot& s : spots) {
            const float x0 = s.x, y0 = s.y, x1 = s.x + kSize, y1 = s.y + kSize;
            // Two triangles, (x0,y0)-(x1,y0)-(x1,y1) and (x0,y0)-(x1,y1)-(x0,y1), with texture
            // coordinates from 0 to 1.
            const float quad[24] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1,
                                    x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1};
            v.insert(v.end(), quad, quad + 24);
        }
        // The whole buffer is uploaded again every frame: 20,000 x 24 x 4 = 1,920,000 bytes.
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        // One texture needs one call of 120,000 vertices. Otherwise each quad binds its texture
        // and draws its own 6 vertices, which makes 20,000 calls a frame.
        if (textures == 1) {
            glBindTexture(GL_TEXTURE_2D, tex[0]);
            glDrawArrays(GL_TRIANGLES, 0, kQuads * 6);
        } else {
            for (int q = 0; q < kQuads; ++q) {
                glBindTexture(GL_TEXTURE_2D, tex[size_t(q % textures)]);
                glDrawArrays(GL_TRIANGLES, q * 6, 6);
            }
        }
        glFinish();
    }
    const double t = Seconds(start);
    glDeleteTextures(textures, tex.data());
    return double(kQuads) * kFrames / t;
}

} // namespace

int main() {
    kestrin::ComposeGame();
    std::string error;
    // Without headless OpenGL the program exits with 0, so a machine without EGL reports a skip
    // instead of a failure.
    auto gl = HeadlessGL::Create(error);
    if (!gl) {
        std::printf("no headless OpenGL (%s): quad benchmark skipped\n", error.c_str());
        return 0;
    }
    std::printf("renderer: %s; %d quads of %d x %d a frame, %d frames\n", gl->Renderer().c_str(), kQuads,
                kSize, kSize, kFrames);
    // Made once, so both programs and both texture counts draw identical quads.
    const std::vector<Spot> spots = Spots();
    for (int textures : {1, kTextures}) {
        const double direct = DirectRun(spots, textures);
        const double device = DeviceRun(spots, textures);
        // Above 1 means the device drew faster than direct OpenGL. A direct rate of 0 prints a
        // ratio of 0 and avoids dividing by it.
        std::printf("%d texture(s): device %.0f quads/s, direct OpenGL %.0f quads/s, ratio %.2f\n", textures,
                    device, direct, direct > 0 ? device / direct : 0.0);
    }
    return 0;
}
