/*
 * Shows the loading window. Setup computes a LoadingLayout from the settings and creates a
 * borderless hidden window, shaped by colour key when the image is transparent, with a software
 * renderer. It then uploads the image and bar textures, draws a first frame and shows the window.
 * Each Progress call records the percent and label and, once a renderer exists, redraws everything
 * and pumps SDL events. Hide destroys the textures, the renderer and the window in that order and
 * then runs on_hidden. When Setup stops early, renderer_ stays null and Progress only records its
 * arguments.
 */
#include "platform/sdl/sdl_loading.h"

#include <SDL.h>
#include <SDL_shape.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "graphics/font.h"
#include "world/settings.h"

namespace kestrin {

namespace {
// The bar sits 8 px in from each side with its top 32 px above the window's bottom, and is 16 px
// high when no bar images set a height.
constexpr int32_t kBarOffset = 8;
constexpr int32_t kBarAboveBottom = 32;
constexpr int32_t kDefaultBarHeight = 16;

// The label's font, rendered on first use by the glyph renderer the executable installed.
const CFont& LabelFont() {
    static std::unique_ptr<CFont> font;
    if (!font) {
        font = std::make_unique<CFont>();
        font->CreateFont("Arial", 9, false, false, 32, 127);
    }
    return *font;
}

// Returns null for an empty bitmap or a failed texture, and the caller destroys what it gets. Rows
// are Width*4 bytes, one 32-bit pixel each, and blending lets the image's alpha show.
SDL_Texture* Upload(SDL_Renderer* r, const TBitmap32& bm) {
    if (bm.Empty()) return nullptr;
    SDL_Texture* t =
        SDL_CreateTexture(r, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, bm.Width(), bm.Height());
    if (!t) return nullptr;
    SDL_UpdateTexture(t, nullptr, bm.s_data.data(), bm.Width() * 4);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    return t;
}

// Pixels are copied row by row because the surface's pitch need not equal the width times four. In
// ARGB8888 the key's red, green and blue sit in bits 16..23, 8..15 and 0..7, which the shifts pick
// out. Returns false if the surface or the shape fails.
bool ShapeByColourKey(SDL_Window* window, const TBitmap32& image) {
    SDL_Surface* shape =
        SDL_CreateRGBSurfaceWithFormat(0, image.Width(), image.Height(), 32, SDL_PIXELFORMAT_ARGB8888);
    if (!shape) return false;
    for (int32_t y = 0; y < image.Height(); ++y)
        std::copy(
            image.Row(y), image.Row(y) + image.Width(),
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(shape->pixels) + ptrdiff_t(y) * shape->pitch));
    const TColor32 key = image.GetPixel(0, image.Height() - 1);
    SDL_WindowShapeMode mode;
    mode.mode = ShapeModeColorKey;
    mode.parameters.colorKey = {uint8_t(key >> 16), uint8_t(key >> 8), uint8_t(key), 255};
    const bool ok = SDL_SetWindowShape(window, shape, &mode) == 0;
    SDL_FreeSurface(shape);
    return ok;
}

} // namespace

// Without an image the window is 400 by 80, which puts the bar at y 48 and makes it 384 wide. The
// max keeps the width at 0 for images narrower than 16 px. The label shows only in debug mode with
// progress on.
LoadingLayout LayoutLoadingWindow(const CSettings& s, bool debugMode) {
    LoadingLayout l;
    const bool image = s.loading_image && !s.loading_image->Empty();
    l.client_w = image ? s.loading_image->Width() : 400;
    l.client_h = image ? s.loading_image->Height() : 80;
    const bool bars = s.bar_back && s.bar_front && !s.bar_back->Empty() && !s.bar_front->Empty();
    l.show_bars = s.show_progress;
    l.show_label = debugMode && s.show_progress;
    l.bar_h = bars ? s.bar_back->Height() : kDefaultBarHeight;
    l.bar_x = kBarOffset;
    l.bar_y = l.client_h - kBarAboveBottom;
    l.bar_w = std::max(l.client_w - 2 * kBarOffset, 0);
    return l;
}

// For example, 50 percent of 384 is 192, and 33 percent is 126.72, which rounds to 127.
int32_t FullBarWidth(int32_t percent, int32_t emptyWidth) {
    return static_cast<int32_t>(std::nearbyint(double(percent) * emptyWidth / 100.0));
}

// Hide also runs on_hidden, so destroying the display notifies as well.
SdlLoadingDisplay::~SdlLoadingDisplay() {
    Hide();
}

void SdlLoadingDisplay::Setup(const CSettings& settings, bool debugMode) {
#ifdef __EMSCRIPTEN__
    // One canvas, which the game takes: the page's own bar shows the data arriving.
    (void)settings;
    (void)debugMode;
    return;
#endif
    // The runner handles SIGINT and SIGTERM itself (it ends the game and cleans up).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Without video there is no window and no renderer, so Progress only records its arguments.
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
    layout_ = LayoutLoadingWindow(settings, debugMode);
    const Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    const bool keyed =
        settings.loading_transparent && settings.loading_image && !settings.loading_image->Empty();
    // A transparent image shows through where it has the colour of its bottom-left pixel; that
    // needs a shaped window, and without one the image shows whole.
    if (keyed) {
        window_ = SDL_CreateShapedWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                         static_cast<unsigned>(layout_.client_w),
                                         static_cast<unsigned>(layout_.client_h), flags);
        // A window that could not be shaped is replaced by the plain window created below.
        if (window_ && !ShapeByColourKey(window_, *settings.loading_image)) {
            SDL_DestroyWindow(window_);
            window_ = nullptr;
        }
    }
    if (!window_)
        window_ = SDL_CreateWindow("", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, layout_.client_w,
                                   layout_.client_h, flags);
    if (!window_) return;
    {
        // SDL's texture-backed window surface would recreate the window, losing its shape.
        const char* previous = SDL_GetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
        // The old value is copied before the hint is overwritten, so it can be put back
        // afterwards.
        const std::string saved = previous ? previous : "";
        if (keyed) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        // Only a keyed window changed the hint. Its earlier value is restored, or the hint is
        // reset when it had none.
        if (keyed && previous)
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, saved.c_str());
        else if (keyed)
            SDL_ResetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION);
    }
    if (!renderer_) return;
    // A failed upload leaves image_ null, and Draw then shows black there.
    if (settings.loading_image) image_ = Upload(renderer_, *settings.loading_image);
    if (settings.show_progress && settings.bar_back && settings.bar_front) {
        empty_ = Upload(renderer_, *settings.bar_back);
        full_ = Upload(renderer_, *settings.bar_front);
        // The front image's own size is the source rectangle when the image is cut rather than
        // stretched.
        full_w_ = settings.bar_front->Width();
        full_h_ = settings.bar_front->Height();
    }
    stretch_full_ = settings.scale_progress;
    // A value of 255 leaves the window opaque without any call.
    if (settings.loading_alpha < 255) SDL_SetWindowOpacity(window_, float(settings.loading_alpha) / 255.0f);
    // The first frame is drawn before the window is shown.
    Progress(0, "Loading");
    SDL_ShowWindow(window_);
    SDL_SetCursor(SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_WAIT));
}

void SdlLoadingDisplay::Progress(int percent, const std::string& text) {
    percent_ = percent;
    label_ = text;
    if (!renderer_) return;
    Draw();
    // Handles pending window events between progress updates.
    SDL_PumpEvents();
}

// Layers are drawn back to front: black, then the image stretched over the whole window, then the
// empty bar, the filled part and the label.
void SdlLoadingDisplay::Draw() {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (image_) SDL_RenderCopy(renderer_, image_, nullptr, nullptr);
    if (layout_.show_bars) {
        const SDL_Rect bar{layout_.bar_x, layout_.bar_y, layout_.bar_w, layout_.bar_h};
        const int32_t w = FullBarWidth(percent_, layout_.bar_w);
        const SDL_Rect filled{layout_.bar_x, layout_.bar_y, w, layout_.bar_h};
        if (empty_)
            SDL_RenderCopy(renderer_, empty_, nullptr, &bar);
        else {
            SDL_SetRenderDrawColor(renderer_, 64, 64, 64, 255);
            SDL_RenderFillRect(renderer_, &bar);
        }
        if (full_) {
            // Without stretching, the full image is cut at the progress instead of squeezed.
            const SDL_Rect part{0, 0, std::min(w, full_w_), full_h_};
            // For example, at w 192 with a 384 px front image, its left 192 px are copied one to
            // one. When stretched, the whole image is squeezed into those 192 px.
            SDL_RenderCopy(renderer_, full_, stretch_full_ ? nullptr : &part, &filled);
        } else {
            SDL_SetRenderDrawColor(renderer_, 0, 160, 255, 255);
            SDL_RenderFillRect(renderer_, &filled);
        }
    }
    if (layout_.show_label && !label_.empty()) {
        const TBitmap32 text = RenderTextImage(LabelFont(), label_);
        if (SDL_Texture* t = Upload(renderer_, text)) {
            // The label sits 2 px above the bar at its left edge, and its texture is made and
            // destroyed on every draw.
            const SDL_Rect at{layout_.bar_x, layout_.bar_y - text.Height() - 2, text.Width(), text.Height()};
            SDL_RenderCopy(renderer_, t, nullptr, &at);
            SDL_DestroyTexture(t);
        }
    }
    SDL_RenderPresent(renderer_);
}

// A second call finds everything null and only runs on_hidden again.
void SdlLoadingDisplay::Hide() {
    if (image_) SDL_DestroyTexture(image_);
    if (empty_) SDL_DestroyTexture(empty_);
    if (full_) SDL_DestroyTexture(full_);
    image_ = empty_ = full_ = nullptr;
    if (renderer_) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    // The video subsystem is released only when a window was made.
    if (window_) {
        SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    window_ = nullptr;
    if (on_hidden) on_hidden();
}

} // namespace kestrin
