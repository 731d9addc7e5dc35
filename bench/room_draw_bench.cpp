// Drawing a room of 10,000 instances with a 16 x 16 sprite through the runner's draw phase on
// the OpenGL device (headless EGL; llvmpipe without a GPU), against a minimal direct OpenGL
// program drawing the same textured quads in one call a frame, in the same run. The room's
// fill, the depth merge, the sprite lookups and the device's batching all count; the ratio is
// their cost over the quads alone. Best of five runs of 30 frames each, alternating, in
// processor time of the whole process (the rasterizer's threads included), which a shared
// machine disturbs less than wall time; then the peak resident memory.

#include <epoxy/gl.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "bench/bench_gl.h"
#include "bench/bench_world.h"
#include "graphics/render_state.h"
#include "graphics/sprite.h"
#include "platform/gl/egl_headless.h"
#include "platform/gl/gl_device.h"
#include "world/input_state.h"
#include "world/main_loop.h"

using namespace kestrin;
using namespace kestrin::bench;

namespace {

constexpr int kInstances = 10000;
constexpr int kFrames = 30;
constexpr int kRepeats = 5;
constexpr int kSize = 16;
constexpr int kOrigin = 8;

TBitmap32 Image() {
    TBitmap32 bm(kSize, kSize);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x)
            bm.SetPixel(x, y, MakeColor32(uint8_t(x * 16), uint8_t(y * 16), 90, 255));
    return bm;
}

// Where instance i stands (its origin; the quad starts kOrigin to the left and above).
float SpotX(int i) {
    return float((i * 7) % 640);
}
float SpotY(int i) {
    return float((i * 13) % 480);
}

// Milliseconds of kFrames frames of the room drawn by the main loop's draw hook.
double DeviceRun(GLDevice& device, MainLoop& loop) {
    device.Finish();
    const double start = CpuMilliseconds();
    for (int f = 0; f < kFrames; ++f) {
        loop.hooks.draw_room();
        device.Finish();
    }
    return CpuMilliseconds() - start;
}

// The same quads with the least a program can do: the room's fill, then one buffer of
// quads built afresh and one draw call a frame.
double DirectRun() {
    const bench::GlTarget target(1024, 768, 640, 480);
    const bench::GlProgram program(bench::kQuadVertexShader, bench::kQuadFragmentShader);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    const TBitmap32 bm = Image();
    const GLuint tex = bench::UploadTexture(kSize, kSize, bm.s_data.data());
    const bench::QuadArrays arrays;
    std::vector<float> v;
    v.reserve(size_t(kInstances) * 24);
    glClearColor(0.75f, 0.75f, 0.75f, 1);
    glFinish();
    const double start = CpuMilliseconds();
    for (int f = 0; f < kFrames; ++f) {
        glClear(GL_COLOR_BUFFER_BIT);
        v.clear();
        for (int i = 1; i <= kInstances; ++i) {
            const float x0 = SpotX(i) - kOrigin, y0 = SpotY(i) - kOrigin, x1 = x0 + kSize, y1 = y0 + kSize;
            const float quad[24] = {x0, y0, 0, 0, x1, y0, 1, 0, x1, y1, 1, 1,
                                    x0, y0, 0, 0, x1, y1, 1, 1, x0, y1, 0, 1};
            v.insert(v.end(), quad, quad + 24);
        }
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(v.size() * sizeof(float)), v.data(), GL_STREAM_DRAW);
        glDrawArrays(GL_TRIANGLES, 0, kInstances * 6);
        glFinish();
    }
    const double ms = CpuMilliseconds() - start;
    glDeleteTextures(1, &tex);
    return ms;
}

void MakeRoom() {
    Objects().Clear();
    Sprite_ClearAll();
    auto sprite = std::make_unique<CSprite>();
    sprite->CreateFromBitmap(Image(), 0, false, kOrigin, kOrigin);
    ObjectRecord o;
    o.spriteindex = Sprite_AddNew(std::move(sprite));
    auto object = std::make_unique<CObject>();
    object->Assign(o);
    Objects().Add("drawn", std::move(object));
    RoomRecord record;
    for (int i = 1; i <= kInstances; ++i) {
        RoomRecord::Instance placed;
        placed.x = int32_t(SpotX(i));
        placed.y = int32_t(SpotY(i));
        placed.id = kFirstInstanceId + i;
        record.instances.push_back(placed);
    }
    StartRoom(record);
}

} // namespace

int main() {
    kestrin::ComposeGame();
    std::string error;
    auto gl = HeadlessGL::Create(error);
    if (!gl) {
        std::printf("no headless OpenGL (%s): room drawing benchmark skipped\n", error.c_str());
        return 0;
    }
    std::printf("renderer: %s; a room of %d instances with a %d x %d sprite, %d frames, best of %d\n",
                gl->Renderer().c_str(), kInstances, kSize, kSize, kFrames, kRepeats);
    double direct = 1e300, device = 1e300;
    long long calls = 0;
    for (int r = 0; r < kRepeats; ++r) {
        direct = std::min(direct, DirectRun());
        GLDevice gpu(1024, 768);
        if (!gpu.Ok()) return 1;
        RenderState_Init(&gpu, 640, 480, false);
        MakeRoom();
        {
            SimulatedStepClock clock;
            InputPlatform platform;
            MainLoop loop(clock, CurrentInput(), platform);
            ComposeMainLoop(loop);
            const long long before = gpu.GpuDrawCalls();
            device = std::min(device, DeviceRun(gpu, loop));
            calls = (gpu.GpuDrawCalls() - before) / kFrames;
        }
        World().Clear();
        Sprite_ClearAll();
        RenderState_Finish();
    }
    std::printf("  %-40s %10s %12s\n", "", "ms/frame", "ns/instance");
    for (const auto& [what, ms] :
         {std::pair{"room drawn by the runner", device}, std::pair{"direct OpenGL", direct}})
        std::printf("  %-40s %10.2f %12.1f\n", what, ms / kFrames, ms * 1e6 / (double(kFrames) * kInstances));
    std::printf("  ratio %.2f (target <= 1.25); %lld GPU draw calls a frame\n", device / direct, calls);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak resident memory: %ld KiB\n", usage.ru_maxrss);
    return 0;
}
