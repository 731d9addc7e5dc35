/*
 * Shows the game's modal dialogs as ImGui windows drawn over the SDL/OpenGL game window: message
 * boxes with optional text input, the error window, pop-up menus, a colour chooser, file and
 * folder choosers and the high-score entry. UiDialogHost keeps an ImGui context of its own and
 * makes it current only inside Modal, which clears stale keys, takes the next group of synthesized
 * test presses, installs a draw overlay and runs one Ask* body. Each body keeps its state in
 * locals and hands Loop a per-frame lambda; Loop pumps SDL events through Handle, builds and
 * presents a frame and feeds one test press per frame. A window close or termination signal ends
 * any dialog as cancelled, and Ask passes the close on to the game afterwards as a quit event.
 */
#include "platform/ui/ui_dialogs.h"

#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <backends/imgui_impl_sdl.h>
#include "platform/gl/gl_api.h"
#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "base/bitmap32.h"
#include "graphics/graphics_window.h"
#include "graphics/render_state.h"
#include "platform/ui/ui_fonts.h"
#include "ui/function_dialog.h"
#include "ui/highscore.h"
#include "ui/message_window.h"
#include "world/signals.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

// A listing of a folder shows at most this many entries.
constexpr size_t kMaxListing = 10000;
// Frames drawn after the last event before a dialog sleeps, and the longest sleep, which
// bounds how late a termination signal is seen.
constexpr int32_t kSettleFrames = 4;
constexpr int kWaitMilliseconds = 100;
// The error window's client area.
constexpr float kErrorWindowWidth = 499.0f;
constexpr float kErrorWindowHeight = 361.0f;

// Unpacks a colour whose low byte is red, then green, then blue, so 0x0000FF gives (1, 0, 0) and
// 0xFF0000 gives (0, 0, 1); the high byte is ignored.
ImVec4 Colour(int32_t c, float alpha = 1.0f) {
    return ImVec4(float(c & 0xFF) / 255.0f, float(c >> 8 & 0xFF) / 255.0f, float(c >> 16 & 0xFF) / 255.0f,
                  alpha);
}
// Messages break lines with "\r" as well; the font would skip it.
std::string LineBreaks(std::string_view text) {
    // A "\r\n" pair becomes one "\n" and a lone "\r" becomes "\n", so "a\r\nb\rc" turns into
    // "a\nb\nc".
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            out.push_back('\n');
            // Skips the "\n" of a CRLF pair so the pair does not give two breaks.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The inverse of Colour: each channel is clamped to 0..1, scaled by 255 and rounded, then packed
// red low; {1, 0.5, 0} gives 255 | 128 << 8 = 0x80FF.
int32_t ColourOf(const float rgb[3]) {
    auto byte = [](float v) { return static_cast<int32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return byte(rgb[0]) | byte(rgb[1]) << 8 | byte(rgb[2]) << 16;
}

// The keys the dialogs act on, as virtual-key codes.
int32_t KeyOf(SDL_Keycode k) {
    // Letters map to the upper-case code whatever Shift does, so the dialogs' letter checks
    // compare against 'A'..'Z'.
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    switch (k) {
    case SDLK_ESCAPE:
        return 27;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return 13;
    case SDLK_SPACE:
        return 32;
    default:
        // Zero marks a key the dialogs ignore; Handle drops it instead of queueing it.
        return 0;
    }
}

// One key press as the dialogs see it: the code from KeyOf and whether either Alt key was held.
struct KeyPress {
    int32_t key;
    bool alt;
};

// A picture of the game uploaded for the dialog's lifetime.
class Picture {
public:
    Picture() = default;
    // A null or empty bitmap creates no texture, so Ok() is false and callers fall back to drawing
    // without the picture.
    explicit Picture(const TBitmap32* bitmap) {
        if (!bitmap || bitmap->Empty()) return;
        w_ = bitmap->Width();
        h_ = bitmap->Height();
        glGenTextures(1, &tex_);
        glBindTexture(GL_TEXTURE_2D, tex_);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Rows of four-byte pixels are always four-aligned, so this alignment never pads them.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        // OpenGL ES (WebGL 2) takes no BGRA uploads: swap to RGBA once, it is one picture.
        std::vector<uint8_t> rgba(static_cast<size_t>(w_) * static_cast<size_t>(h_) * 4);
        // The whole picture is copied in one block starting at the first row, then the first and
        // third byte of every pixel are swapped to turn BGRA into RGBA.
        std::memcpy(rgba.data(), bitmap->Row(0), rgba.size());
        for (size_t i = 0; i < rgba.size(); i += 4) std::swap(rgba[i], rgba[i + 2]);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w_, h_, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    ~Picture() {
        if (tex_) glDeleteTextures(1, &tex_);
    }
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    // The source gives up its texture name, so only one object ever deletes a given texture.
    Picture(Picture&& o) noexcept : tex_(o.tex_), w_(o.w_), h_(o.h_) { o.tex_ = 0; }
    Picture& operator=(Picture&& o) noexcept {
        if (this != &o) {
            // The texture held before the move is released here, since nothing else refers to it.
            if (tex_) glDeleteTextures(1, &tex_);
            tex_ = o.tex_;
            w_ = o.w_;
            h_ = o.h_;
            o.tex_ = 0;
        }
        return *this;
    }

    bool Ok() const { return tex_ != 0; }
    int32_t W() const { return w_; }
    int32_t H() const { return h_; }
    // The texture name travels as ImTextureID, which the OpenGL3 backend binds when it draws the
    // image.
    ImTextureID Id() const { return reinterpret_cast<ImTextureID>(static_cast<intptr_t>(tex_)); }

private:
    GLuint tex_ = 0;
    int32_t w_ = 0, h_ = 0;
};

// One folder's entries, read when the folder changes.
struct Listing {
    fs::path folder;
    std::vector<std::string> folders;
    std::vector<std::string> files;

    // Any iteration error ends the read quietly, keeping what was read so far; an entry whose type
    // cannot be read has is_directory false and lands among the files. At most kMaxListing entries
    // are kept, and each list is sorted by byte order.
    void Read(const fs::path& dir) {
        folder = dir;
        folders.clear();
        files.clear();
        std::error_code ec;
        for (fs::directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
             !ec && it != end && folders.size() + files.size() < kMaxListing; it.increment(ec)) {
            std::error_code e2;
            const std::string name = it->path().filename().string();
            if (it->is_directory(e2))
                folders.push_back(name);
            else
                files.push_back(name);
        }
        std::sort(folders.begin(), folders.end());
        std::sort(files.begin(), files.end());
    }
};

// Implements WindowDialogs with ImGui; its context is kept apart from any other ImGui context,
// which is restored after every call.
class UiDialogHost : public WindowDialogs {
public:
    // The new context is current only while the backends and fonts start up; the caller's context
    // is current again before returning. If either backend fails, ok_ stays false and
    // MakeUiDialogHost discards the host.
    explicit UiDialogHost(const UiWindowAccess& access) : access_(access) {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        context_ = ImGui::CreateContext();
        ImGui::SetCurrentContext(context_);
        // A null IniFilename keeps ImGui from reading or writing window settings on disk.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::GetIO().ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
        ImGui::StyleColorsLight();
        ok_ = ImGui_ImplSDL2_InitForOpenGL(access_.window, access_.gl_context) &&
              ImGui_ImplOpenGL3_Init(kImGuiGlslVersion);
        // Without any system face the dialogs keep ImGui's own font.
        if (ok_) (void)fonts_.Init();
        ImGui::SetCurrentContext(previous);
        // Tests answer windowed dialogs with synthesized key presses: one group per dialog,
        // groups separated by ";", presses by ",", "text:..." typing text, "alt+KEY", and
        // "quit" closing the window.
        if (const char* keys = std::getenv("KESTRIN_TEST_DIALOG_KEYS")) {
            std::string all = keys;
            size_t start = 0;
            for (;;) {
                const size_t semi = all.find(';', start);
                // substr with npos takes the rest of the string, so "A,B;quit" yields the groups
                // "A,B" and "quit", and an empty variable yields one empty group.
                test_keys_.push_back(all.substr(start, semi == std::string::npos ? semi : semi - start));
                if (semi == std::string::npos) break;
                start = semi + 1;
            }
        }
    }
    // Backends are shut down only if they started; if this host's context was current it is left
    // with none current rather than a destroyed one.
    ~UiDialogHost() override {
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(context_);
        if (ok_) {
            ImGui_ImplOpenGL3_Shutdown();
            ImGui_ImplSDL2_Shutdown();
        }
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous == context_ ? nullptr : previous);
    }
    bool Ok() const { return ok_; }

    // Each kind runs inside Modal; a kind with no case leaves the answer empty.
    std::string Ask(const DialogRequest& request) override {
        std::string answer;
        Modal([&] {
            switch (request.kind) {
            case DialogKind::Message:
            case DialogKind::String:
            case DialogKind::Integer:
                answer = AskMessage(request);
                break;
            case DialogKind::Menu:
                answer = AskMenu(request);
                break;
            case DialogKind::Colour:
                answer = AskColour(request);
                break;
            case DialogKind::OpenFile:
            case DialogKind::SaveFile:
            case DialogKind::Folder:
                answer = AskFile(request);
                break;
            case DialogKind::Highscore:
                answer = AskHighscore(request);
                break;
            }
        });
        // The game sees the window's close request once the dialog is gone.
        if (closed_) {
            // Pushed only after Modal has restored the caller's context, so the game's own event
            // loop is the one that reads it.
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            SDL_PushEvent(&quit);
        }
        return answer;
    }

    // The error window: true unless the player chose Ignore. Closing it is Abort, and the
    // close request is not passed on, since the game ends anyway. A termination signal
    // answers Ignore, so the game ends as any signalled game does, with its end events.
    bool Show(std::string_view text, bool allowIgnore) override {
        // The text joins the memo before the signal check, so the memo keeps every message even
        // when no window is shown.
        AppendToErrorMemo(memo_, text);
        if (TerminationRequested()) return false;
        bool abort = true;
        // If Loop ends on a close or a signal with no choice made, AskError still returns true, so
        // the default here and there is Abort.
        Modal([&] { abort = AskError(allowIgnore); });
        return abort;
    }

private:
    // Runs `body` with this host's ImGui context current and its overlay drawn over the game
    // window's frame; the game's last frame shows again afterwards.
    template <typename Body> void Modal(Body body) {
        // Order matters: the context and GL context first, then input reset and test presses, then
        // the overlay, the body and the restoring refresh.
        ImGuiContext* previous = ImGui::GetCurrentContext();
        ImGui::SetCurrentContext(context_);
        // The dialogs draw into the game window's own GL context, which the game may have left
        // elsewhere.
        SDL_GL_MakeCurrent(access_.window, access_.gl_context);
        // Keys released while the game had the window (the Enter that closed the last dialog)
        // never reached ImGui: they would stay held and repeat.
        ImGui::GetIO().ClearInputKeys();
        ImGui::GetIO().ClearInputCharacters();
        // Each dialog starts un-closed; a close seen in an earlier dialog was already passed on by
        // Ask.
        closed_ = false;
        pending_.clear();
        // Each dialog consumes the next group in order; once the groups run out no presses are
        // synthesized.
        if (!test_keys_.empty()) {
            const std::string group = test_keys_.front();
            test_keys_.pop_front();
            size_t start = 0;
            // An empty group adds no presses, while an empty item between commas is kept and later
            // dropped by PushTestKey as an unknown key.
            while (start <= group.size() && !group.empty()) {
                const size_t comma = group.find(',', start);
                pending_.push_back(group.substr(start, comma == std::string::npos ? comma : comma - start));
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        }
        // While set, the overlay draws this context's last ImGui frame on top of whatever the
        // game's renderer draws, which Present relies on when RenderState_Refresh succeeds.
        if (access_.set_overlay)
            access_.set_overlay([] { ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData()); });
        body();
        // The overlay is removed before the final refresh so the restored game frame has no dialog
        // left on it.
        if (access_.set_overlay) access_.set_overlay(nullptr);
        (void)RenderState_Refresh();
        ImGui::SetCurrentContext(previous);
    }

    // Frames until `frame` answers true, the window is closed or a signal asks the run to
    // end. `frame` gets the key presses of this frame and builds the dialog's windows. Once
    // nothing has happened for a few frames (ImGui settles hover and press states over two),
    // the loop sleeps on the window's events instead of drawing the same picture again.
    template <typename Frame> void Loop(Frame frame) {
        // count counts drawn frames, so synthesized presses start on the third; quiet counts drawn
        // frames since the last event.
        int32_t count = 0;
        int32_t quiet = 0;
        for (;;) {
            std::vector<KeyPress> keys;
            SDL_Event e;
            const bool sleeping = quiet >= kSettleFrames;
            // Once settled, the loop blocks up to kWaitMilliseconds for an event; otherwise it
            // only polls and draws at once.
            bool got = sleeping ? SDL_WaitEventTimeout(&e, kWaitMilliseconds) != 0 : SDL_PollEvent(&e) != 0;
            if (got) quiet = 0;
            // Every queued event is drained before drawing, so a slow frame can deliver several
            // key presses together.
            for (; got; got = SDL_PollEvent(&e) != 0) Handle(e, keys);
            if (Ending()) return;
            // A sleep that timed out with no event draws nothing and waits again; Ending was still
            // checked, so a signal is seen within one wait.
            if (sleeping && quiet > 0) continue;
            ImGui_ImplOpenGL3_NewFrame();
            ImGui_ImplSDL2_NewFrame();
            ImGui::NewFrame();
            const bool done = frame(keys);
            ImGui::Render();
            Present();
            if (done) return;
            // One synthesized item per drawn frame; its events are pushed now and read on the next
            // pass, which also resets quiet.
            if (++count >= 3) PushTestKey();
            ++quiet;
        }
    }

    // Every event reaches ImGui first; close requests set closed_, first key-downs become KeyPress
    // entries, and moves or resizes of a windowed game window are stored in the game's window
    // state.
    void Handle(const SDL_Event& e, std::vector<KeyPress>& keys) {
        ImGui_ImplSDL2_ProcessEvent(&e);
        if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
            closed_ = true;
        } else if (e.type == SDL_KEYDOWN && !e.key.repeat) {
            const int32_t key = KeyOf(e.key.keysym.sym);
            if (key) keys.push_back({key, (e.key.keysym.mod & KMOD_ALT) != 0});
        } else if (e.type == SDL_WINDOWEVENT &&
                   (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || e.window.event == SDL_WINDOWEVENT_MOVED)) {
            WindowState& state = GameWindow();
            if (!state.full_screen) {
                SDL_GetWindowPosition(access_.window, &state.client_x, &state.client_y);
                SDL_GetWindowSize(access_.window, &state.client_w, &state.client_h);
            }
        }
    }

    // A closed window or a termination signal ends the dialog as cancelled; a signal also
    // cancels every dialog the game opens afterwards, in its end events.
    bool Ending() const { return closed_ || TerminationRequested(); }

    // A true return from RenderState_Refresh leaves the frame to the game's renderer with Modal's
    // overlay; otherwise the window is cleared to its colour and the dialog is drawn and swapped
    // here.
    void Present() {
        if (RenderState_Refresh()) return;
        // No game device yet: the dialog on the window's own colour.
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(access_.window, &w, &h);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glViewport(0, 0, w, h);
        glDisable(GL_SCISSOR_TEST);
        const ImVec4 c = Colour(GameWindow().colour);
        glClearColor(c.x, c.y, c.z, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        SDL_GL_SwapWindow(access_.window);
    }

    // Turns one test item into events: "text:..." types the rest, "quit" closes, an "alt+" prefix
    // holds left Alt, and any other item is an SDL key name pressed and released, so "alt+I" is
    // Alt with I. Names SDL does not know are dropped.
    void PushTestKey() {
        if (pending_.empty()) return;
        std::string item = pending_.front();
        pending_.pop_front();
        SDL_Event e{};
        if (item.rfind("text:", 0) == 0) {
            e.type = SDL_TEXTINPUT;
            e.text.windowID = SDL_GetWindowID(access_.window);
            // The event was zeroed and one byte is left unwritten, so the text stays terminated;
            // longer text is cut to fit.
            std::strncpy(e.text.text, item.c_str() + 5, sizeof e.text.text - 1);
            SDL_PushEvent(&e);
            return;
        }
        if (item == "quit") {
            e.type = SDL_QUIT;
            SDL_PushEvent(&e);
            return;
        }
        Uint16 mod = 0;
        if (item.rfind("alt+", 0) == 0) {
            mod = KMOD_LALT;
            item = item.substr(4);
        }
        const SDL_Keycode key = SDL_GetKeyFromName(item.c_str());
        if (key == SDLK_UNKNOWN) return;
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            e = SDL_Event{};
            e.type = type;
            e.key.windowID = SDL_GetWindowID(access_.window);
            e.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.key.keysym.sym = key;
            e.key.keysym.scancode = SDL_GetScancodeFromKey(key);
            e.key.keysym.mod = mod;
            SDL_PushEvent(&e);
        }
    }

    // Windows are placed and sized by code every frame, and nothing about them is saved.
    static constexpr ImGuiWindowFlags kFixed = ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                                               ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

    // Measures at the font's own size; a wrap of zero measures without wrapping.
    static ImVec2 Measure(ImFont* font, std::string_view text, float wrap = 0.0f) {
        return font->CalcTextSizeA(font->FontSize, FLT_MAX, wrap, text.data(), text.data() + text.size());
    }
    static UiFontKey FontKeyOf(const MessageFont& f) { return {f.name, f.size, f.style, f.charset}; }

    // ---- The message window ----

    std::string AskMessage(const DialogRequest& r) {
        // The game's message settings and resource hooks give the look; the MessageWindow model
        // gives labels, key choices and the layout.
        const MessageSettings& s = CurrentMessageSettings();
        const DialogResourceHooks& hooks = CurrentDialogResourceHooks();
        const MessageWindow model(r.buttons, r.input);
        const std::string message = LineBreaks(r.text);
        Picture background(s.background >= 0 && hooks.background_image ? hooks.background_image(s.background)
                                                                       : nullptr);
        // Faces for a button at rest, hovered and pressed, chosen by index in the button loop.
        std::array<Picture, 3> faces;
        if (s.button_sprite >= 0 && hooks.sprite_image) {
            const TBitmap32* last = nullptr;
            // If the second image is missing, the second face reuses the first; if the first is
            // missing, plain ImGui buttons are used, since every draw checks only faces[0].
            for (int32_t i = 0; i < 3; ++i) {
                // A missing image copies the one before it.
                if (const TBitmap32* b = hooks.sprite_image(s.button_sprite, i)) last = b;
                faces[static_cast<size_t>(i)] = Picture(last);
            }
        }
        for (const MessageFont* f : {&s.text_font, &s.button_font, &s.input_font}) fonts_.Require(FontKeyOf(*f));
        ImFont* const textFont = fonts_.Get(FontKeyOf(s.text_font));
        ImFont* const buttonFont = fonts_.Get(FontKeyOf(s.button_font));
        ImFont* const inputFont = fonts_.Get(FontKeyOf(s.input_font));
        std::string input = r.value;
        // -1 means still open; a clicked button i answers i + 1, and a key answers what the model
        // maps it to.
        int32_t result = -1;
        int32_t frames = 0;
        const int serial = ++serial_;
        Loop([&](const std::vector<KeyPress>& keys) {
            // A key that chooses is taken after the input box has had this frame's typing: a
            // slow frame may hold the last letters and the Enter after them together.
            std::optional<int32_t> chosen;
            for (const KeyPress& k : keys)
                if ((chosen = model.Key(k.key, k.alt))) break;
            const ImGuiStyle& style = ImGui::GetStyle();
            MessageMeasures m;
            m.background_w = background.Ok() ? background.W() : 0;
            m.background_h = background.Ok() ? background.H() : 0;
            const ImVec2 display = ImGui::GetIO().DisplaySize;
            m.screen_w = static_cast<int32_t>(display.x);
            m.screen_h = static_cast<int32_t>(display.y);
            // The text is measured at the wrap width the model allows, and the measured size feeds
            // the layout.
            const float wrap = float(model.TextWidth(s, m));
            const ImVec2 text = Measure(textFont, message, wrap);
            m.text_w = static_cast<int32_t>(std::ceil(text.x));
            m.text_h = static_cast<int32_t>(std::ceil(text.y));
            // With a face, every button takes the face's size; without, height is font size + 12
            // and width is label width + 24 but at least 72, so a 30-pixel label gives 72.
            m.button_h = faces[0].Ok() ? faces[0].H() : static_cast<int32_t>(buttonFont->FontSize + 12);
            for (int i = 0; i < 3; ++i) {
                const float w = Measure(buttonFont, model.Label(i)).x + 24;
                m.button_w[static_cast<size_t>(i)] =
                    faces[0].Ok() ? faces[0].W() : std::max(72, static_cast<int32_t>(std::ceil(w)));
            }
            m.input_h = static_cast<int32_t>(inputFont->FontSize + 2 * style.FramePadding.y);
            const MessageLayout l = model.Layout(s, m);
            // The layout places the client area; with a caption the window starts one title height
            // higher and is that much taller, so the client area lands where the layout put it.
            const float title = s.show_caption ? ImGui::GetFrameHeight() : 0.0f;

            ImGui::PushStyleVar(ImGuiStyleVar_Alpha, float(s.alpha) / 255.0f);
            ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
            ImGui::SetNextWindowPos(ImVec2(float(l.window.x), float(l.window.y) - title));
            ImGui::SetNextWindowSize(ImVec2(float(l.window.w), float(l.window.h) + title));
            // Focusing every frame keeps the message above any other ImGui window of this context.
            ImGui::SetNextWindowFocus();
            // The "##" suffix fixes the window's ID, so the caption text can change without making
            // a new window.
            const std::string caption = s.caption + "##kestrin_message";
            ImGui::Begin(caption.c_str(), nullptr,
                         kFixed | ImGuiWindowFlags_NoScrollbar |
                             (s.show_caption ? 0 : ImGuiWindowFlags_NoTitleBar));
            const ImVec2 origin = ImGui::GetCursorScreenPos();
            if (background.Ok()) {
                ImGui::GetWindowDrawList()->AddImage(
                    background.Id(), origin,
                    ImVec2(origin.x + float(l.window.w), origin.y + float(l.window.h)));
            }
            ImGui::PushFont(textFont);
            ImGui::SetCursorScreenPos(ImVec2(origin.x + float(l.text.x), origin.y + float(l.text.y)));
            ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + float(l.text.w));
            ImGui::PushStyleColor(ImGuiCol_Text, Colour(s.text_font.colour));
            ImGui::TextUnformatted(message.c_str());
            ImGui::PopStyleColor();
            ImGui::PopTextWrapPos();
            ImGui::PopFont();
            if (model.HasInput()) {
                ImGui::PushFont(inputFont);
                ImGui::SetCursorScreenPos(ImVec2(origin.x + float(l.input.x), origin.y + float(l.input.y)));
                ImGui::SetNextItemWidth(float(l.input.w));
                ImGui::PushStyleColor(ImGuiCol_FrameBg, Colour(s.input_colour));
                ImGui::PushStyleColor(ImGuiCol_Text, Colour(s.input_font.colour));
                // Focus is set on the first frame only, so the box takes keyboard focus once and
                // clicks elsewhere are not undone.
                if (frames == 0) ImGui::SetKeyboardFocusHere();
                // A box of its own for each dialog: the last one's box may still be active in
                // the toolkit, with its text, when its dialog closed in the frame it typed into.
                ImGui::PushID(serial);
                // AutoSelectAll selects the preset value when the box takes focus, so typing
                // replaces it.
                ImGui::InputText("##input", &input, ImGuiInputTextFlags_AutoSelectAll);
                ImGui::PopID();
                ImGui::PopStyleColor(2);
                ImGui::PopFont();
            }
            ImGui::PushFont(buttonFont);
            for (int i = 0; i < 3; ++i) {
                const auto k = static_cast<size_t>(i);
                if (!l.visible[k]) continue;
                const Rect& b = l.buttons[k];
                const ImVec2 at(origin.x + float(b.x), origin.y + float(b.y));
                const ImVec2 size(float(b.w), float(b.h));
                ImGui::SetCursorScreenPos(at);
                ImGui::PushID(i);
                const std::string label = model.Label(i);
                if (faces[0].Ok()) {
                    if (ImGui::InvisibleButton("face", size)) result = i + 1;
                    // Pressed beats hovered, which beats the resting face.
                    const size_t face = ImGui::IsItemActive() ? 2 : ImGui::IsItemHovered() ? 1 : 0;
                    ImDrawList* draw = ImGui::GetWindowDrawList();
                    draw->AddImage(faces[face].Id(), at, ImVec2(at.x + size.x, at.y + size.y));
                    const ImVec2 t = Measure(buttonFont, label);
                    // Colours given straight to the draw list take no style alpha, so the
                    // settings' alpha is put into the colour itself.
                    draw->AddText(buttonFont, buttonFont->FontSize,
                                  ImVec2(at.x + (size.x - t.x) / 2, at.y + (size.y - t.y) / 2),
                                  ImGui::ColorConvertFloat4ToU32(
                                      Colour(ImGui::IsItemHovered() ? s.mouse_colour : s.button_font.colour,
                                             float(s.alpha) / 255.0f)),
                                  label.c_str());
                } else {
                    ImGui::PushStyleColor(ImGuiCol_Text, Colour(s.button_font.colour));
                    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, Colour(s.mouse_colour, 0.35f));
                    if (ImGui::Button(label.c_str(), size)) result = i + 1;
                    ImGui::PopStyleColor(2);
                }
                ImGui::PopID();
            }
            ImGui::PopFont();
            ImGui::End();
            ImGui::PopStyleVar(2);
            ++frames;
            // A key choice overrides a button clicked in the same frame, after the input box has
            // taken this frame's typing.
            if (chosen) result = *chosen;
            return result >= 0;
        });
        // A close, a signal or a dialog that ended without a choice all answer 0.
        if (Ending() || result < 0) result = 0;
        // Message dialogs answer the button number; input dialogs answer the typed text only for a
        // result above 0, otherwise the request's own value.
        if (r.kind == DialogKind::Message) return std::to_string(result);
        return result > 0 ? input : r.value;
    }

    // ---- The error window ----

    ImFont* MonospaceFont() const { return fonts_.Monospace() ? fonts_.Monospace() : ImGui::GetFont(); }

    bool AskError(bool allowIgnore) {
        enum class Result { Open, Abort, Ignore };
        Result result = Result::Open;
        int32_t frames = 0;
        // Copies the whole memo as the same text the window shows.
        auto copy = [this] { ImGui::SetClipboardText(ErrorMemoText(memo_).c_str()); };
        Loop([&](const std::vector<KeyPress>& keys) {
            // Enter chooses the default button; Escape closes; the underlined letters (with or
            // without Alt, the memo taking no typing) choose their buttons.
            for (const KeyPress& k : keys) {
                if (k.key == 13 || k.key == 27 || k.key == 'A') result = Result::Abort;
                if (k.key == 'I' && allowIgnore) result = Result::Ignore;
                if (k.key == 'L') memo_.clear();
                if (k.key == 'C') copy();
            }
            // A key choice ends the dialog before this frame is drawn.
            if (result != Result::Open) return true;
            const ImGuiStyle& style = ImGui::GetStyle();
            const ImVec2 client(kErrorWindowWidth, kErrorWindowHeight);
            const float title = ImGui::GetFrameHeight();
            // The title height is added so the client area keeps the fixed size.
            CentreNext(ImVec2(client.x, client.y + title));
            ImGui::SetNextWindowFocus();
            bool open = true;
            ImGui::Begin("Error Messages##kestrin_errors", &open, kFixed | ImGuiWindowFlags_NoScrollbar);
            // The memo leaves exactly one row of buttons below it.
            const float buttons = ImGui::GetFrameHeight() + style.ItemSpacing.y;
            ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(1, 1, 1, 1));
            ImGui::BeginChild("##memo", ImVec2(0, -buttons), true, ImGuiWindowFlags_AlwaysVerticalScrollbar);
            ImGui::PushFont(MonospaceFont());
            ImGui::TextUnformatted(ErrorMemoText(memo_).c_str());
            ImGui::PopFont();
            // The newest message shows at once; the frames after the first settle the height.
            if (frames < 2) ImGui::SetScrollHereY(1.0f);
            ImGui::EndChild();
            ImGui::PopStyleColor();
            struct Button {
                const char* label;
                const char* hint;
                bool shown;
            };
            const Button row[] = {
                {"Abort", "Abort the execution of the game", true},
                {"Ignore", "Ignore the error and continue the game", allowIgnore},
                {"Clear", "Clear the list of error messages", true},
                {"Copy", "Copy the error messages to the clipboard", true},
            };
            const ImVec2 size(88, 0);
            bool first = true;
            for (size_t i = 0; i < std::size(row); ++i) {
                if (!row[i].shown) continue;
                if (!first) ImGui::SameLine();
                first = false;
                // The default button stands out.
                if (i == 0) ImGui::PushStyleColor(ImGuiCol_Border, ImVec4(0, 0, 0, 1));
                if (i == 0) ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
                const bool pressed = ImGui::Button(row[i].label, size);
                if (i == 0) ImGui::PopStyleVar();
                if (i == 0) ImGui::PopStyleColor();
                if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", row[i].hint);
                // Buttons act by their index in row, so the hidden Ignore keeps index 1 and the
                // others keep theirs.
                if (!pressed) continue;
                if (i == 0) result = Result::Abort;
                if (i == 1) result = Result::Ignore;
                if (i == 2) memo_.clear();
                if (i == 3) copy();
            }
            ImGui::End();
            // The window's close box counts as Abort.
            if (!open) result = Result::Abort;
            ++frames;
            return result != Result::Open;
        });
        // Anything but Ignore, including a close or a signal, answers true.
        return result != Result::Ignore;
    }

    // ---- Pop-up menus ----

    std::string AskMenu(const DialogRequest& r) {
        // chosen counts only real items, not separators; -1 means nothing chosen.
        int32_t chosen = -1;
        bool opened = false;
        const WindowState& w = GameWindow();
        // At the mouse uses the stored mouse position; otherwise the request's screen position is
        // made relative to the client area by subtracting its corner.
        const ImVec2 at = r.at_mouse ? ImVec2(float(w.mouse_x), float(w.mouse_y))
                                     : ImVec2(float(r.x - w.client_x), float(r.y - w.client_y));
        Loop([&](const std::vector<KeyPress>& keys) {
            for (const KeyPress& k : keys)
                if (k.key == 27) return true;
            // The popup is opened once; later frames only draw it.
            if (!opened) {
                ImGui::SetNextWindowPos(at);
                ImGui::OpenPopup("##kestrin_menu");
                opened = true;
            }
            // BeginPopup fails once ImGui has closed the popup, as after a click outside it, which
            // ends the menu with nothing chosen.
            if (!ImGui::BeginPopup("##kestrin_menu")) return true;
            int32_t index = 0;
            for (size_t i = 0; i < r.items.size(); ++i) {
                // A "-" item draws a separator and takes no index, so in {"Cut", "-", "Paste"}
                // choosing Paste answers 1.
                if (r.items[i] == "-") {
                    ImGui::Separator();
                    continue;
                }
                // The item's position serves as its ID, so items with the same text stay apart.
                ImGui::PushID(static_cast<int>(i));
                if (ImGui::Selectable(r.items[i].c_str())) chosen = index;
                ImGui::PopID();
                ++index;
            }
            ImGui::EndPopup();
            return chosen >= 0;
        });
        // A close or a signal answers -1, as a dismissed menu does.
        return std::to_string(Ending() ? -1 : chosen);
    }

    // ---- The colour chooser ----

    std::string AskColour(const DialogRequest& r) {
        // A value that does not parse starts the picker at black.
        const auto start = ParseIntegerAnswer(r.value);
        const ImVec4 c = Colour(start ? *start : 0);
        float rgb[3] = {c.x, c.y, c.z};
        // -2 means open, -1 cancelled, anything else the chosen colour.
        int32_t result = -2;
        Loop([&](const std::vector<KeyPress>& keys) {
            for (const KeyPress& k : keys) {
                if (k.key == 27) result = -1;
                // Enter answers the colour as it stands in this frame, before the picker is drawn.
                if (k.key == 13) result = ColourOf(rgb);
            }
            if (result != -2) return true;
            CentreNext(ImVec2(360, 380));
            ImGui::Begin("Colour##kestrin_colour", nullptr, kFixed | ImGuiWindowFlags_NoScrollbar);
            // The picker is as wide as it is tall; it shrinks to leave room for the buttons.
            const ImVec2 room = ImGui::GetContentRegionAvail();
            // The picker is square: the smaller of the room's width and its height less three
            // button rows, but never under 80 pixels.
            const float side =
                std::max(80.0f, std::min(room.x, room.y - 3 * ImGui::GetFrameHeightWithSpacing()));
            ImGui::SetNextItemWidth(side);
            ImGui::ColorPicker3("##picker", rgb,
                                ImGuiColorEditFlags_DisplayRGB | ImGuiColorEditFlags_NoSidePreview);
            if (ImGui::Button("OK", ImVec2(80, 0))) result = ColourOf(rgb);
            ImGui::SameLine();
            if (ImGui::Button("Cancel", ImVec2(80, 0))) result = -1;
            ImGui::End();
            return result != -2;
        });
        // A close or signal, or a loop that ended with no answer, answers -1.
        return std::to_string(Ending() || result == -2 ? -1 : result);
    }

    // The size is clamped to the display, then the window is centred in it.
    static void CentreNext(ImVec2 size) {
        const ImVec2 d = ImGui::GetIO().DisplaySize;
        size.x = std::min(size.x, d.x);
        size.y = std::min(size.y, d.y);
        ImGui::SetNextWindowPos(ImVec2((d.x - size.x) / 2, (d.y - size.y) / 2));
        ImGui::SetNextWindowSize(size);
    }

    // ---- File and folder choosers ----

    std::string AskFile(const DialogRequest& r) {
        // A root is kept only for folder choosers and only if it exists; navigation then never
        // goes above it.
        const bool folders = r.kind == DialogKind::Folder;
        std::error_code ec;
        fs::path root;
        if (folders && !r.root.empty() && fs::is_directory(r.root, ec)) root = fs::absolute(r.root, ec);
        fs::path dir = !root.empty() ? root : fs::current_path(ec);
        // The request's value is the starting folder only when no root was given.
        if (folders && root.empty() && !r.value.empty() && fs::is_directory(r.value, ec))
            dir = fs::absolute(r.value, ec);
        // File choosers prefill the name with the file-name part of the value; folder choosers
        // start with none.
        std::string name = folders ? "" : fs::path(r.value).filename().string();
        std::vector<FileFilter> filters = ParseFileFilter(r.filter);
        // Without any usable filter every file is listed under one entry.
        if (filters.empty()) filters.push_back({"All files", {"*.*"}});
        int filter = 0;
        Listing listing;
        listing.Read(dir);
        std::string result;
        bool done = false;
        const char* title = folders                          ? (r.text.empty() ? "Folder" : r.text.c_str())
                            : r.kind == DialogKind::OpenFile ? "Open"
                                                             : "Save";
        // Folder choosers answer the folder shown. File choosers ignore an empty name, take a
        // relative name inside dir, enter a name that is a folder instead of answering, and for
        // Open answer only an existing regular file; Save answers any path.
        auto accept = [&] {
            if (folders) {
                result = dir.string();
                done = true;
                return;
            }
            if (name.empty()) return;
            const fs::path chosen = fs::path(name).is_absolute() ? fs::path(name) : dir / name;
            std::error_code e;
            if (fs::is_directory(chosen, e)) {
                dir = chosen.lexically_normal();
                name.clear();
                listing.Read(dir);
                return;
            }
            if (r.kind == DialogKind::OpenFile && !fs::is_regular_file(chosen, e)) return;
            result = chosen.lexically_normal().string();
            done = true;
        };
        Loop([&](const std::vector<KeyPress>& keys) {
            for (const KeyPress& k : keys) {
                // Escape cancels before any later Enter in the same frame is looked at.
                if (k.key == 27) return true;
                if (k.key == 13) accept();
            }
            if (done) return true;
            const ImVec2 d = ImGui::GetIO().DisplaySize;
            // The window takes 80% of the display but at least 320 by 240, then CentreNext clamps
            // it to the display.
            CentreNext(ImVec2(std::max(320.0f, d.x * 0.8f), std::max(240.0f, d.y * 0.8f)));
            const std::string caption = std::string(title) + "##kestrin_files";
            ImGui::Begin(caption.c_str(), nullptr, kFixed);
            ImGui::TextUnformatted(dir.string().c_str());
            // Room below the list: one row for the buttons in folder choosers, three for name,
            // filter and buttons in file choosers.
            const float footer = ImGui::GetFrameHeightWithSpacing() * (folders ? 1.0f : 3.0f);
            ImGui::BeginChild("##entries", ImVec2(0, -footer), true);
            // The new folder is read only after EndChild, since reading it while the loops below
            // go over the listing would change the vectors they iterate.
            fs::path next;
            const bool atRoot = !root.empty() && dir.lexically_normal() == root.lexically_normal();
            // "[..]" is hidden at the filesystem root and at the chooser's root.
            if (dir.has_parent_path() && dir != dir.root_path() && !atRoot && ImGui::Selectable("[..]"))
                next = dir.parent_path();
            for (const std::string& f : listing.folders)
                if (ImGui::Selectable(("[" + f + "]").c_str())) next = dir / f;
            if (!folders) {
                for (const std::string& f : listing.files) {
                    // The chosen filter applies to files only; folders always show.
                    if (!FileFilterMatches(filters[static_cast<size_t>(filter)], f)) continue;
                    if (ImGui::Selectable(f.c_str(), f == name, ImGuiSelectableFlags_AllowDoubleClick)) {
                        name = f;
                        // A double click picks the file and accepts it at once.
                        if (ImGui::IsMouseDoubleClicked(0)) accept();
                    }
                }
            }
            ImGui::EndChild();
            if (!next.empty()) {
                dir = next.lexically_normal();
                listing.Read(dir);
            }
            if (!folders) {
                ImGui::SetNextItemWidth(-1);
                ImGui::InputText("##name", &name);
                ImGui::SetNextItemWidth(-1);
                if (ImGui::BeginCombo("##filter", filters[static_cast<size_t>(filter)].description.c_str())) {
                    for (size_t i = 0; i < filters.size(); ++i)
                        if (ImGui::Selectable(filters[i].description.c_str(), int(i) == filter))
                            filter = int(i);
                    ImGui::EndCombo();
                }
            }
            if (ImGui::Button("OK", ImVec2(80, 0))) accept();
            ImGui::SameLine();
            const bool cancel = ImGui::Button("Cancel", ImVec2(80, 0));
            ImGui::End();
            // Cancel leaves result empty, as does a close or signal below.
            return done || cancel;
        });
        return Ending() ? "" : result;
    }

    // ---- The high-score table ----

    std::string AskHighscore(const DialogRequest& r) {
        // The game's high-score settings give colours, font, background and the hint text.
        const HighscoreSettings& s = CurrentHighscoreSettings();
        const DialogResourceHooks& hooks = CurrentDialogResourceHooks();
        Picture background(s.background >= 0 && hooks.background_image ? hooks.background_image(s.background)
                                                                       : nullptr);
        std::string name;
        int32_t frames = 0;
        const int serial = ++serial_;
        // The face always asks for charset 1, whatever the settings hold.
        const UiFontKey fontKey{s.font, s.font_size, s.font_style, 1};
        fonts_.Require(fontKey);
        ImFont* const font = fonts_.Get(fontKey);
        Loop([&](const std::vector<KeyPress>& keys) {
            // Enter or Escape ends the entry once the name box has had this frame's typing.
            bool closing = false;
            // Either key ends the entry; the name is returned in both cases.
            for (const KeyPress& k : keys) closing = closing || k.key == 27 || k.key == 13;
            // The ten ranks and the hint fit the window: rows and font shrink on small ones.
            const ImVec2 display = ImGui::GetIO().DisplaySize;
            const float title = s.border ? ImGui::GetFrameHeight() : 0.0f;
            const float lines = float(r.table.size() + 2);
            float px = font->FontSize;
            // Rows are font size + 8 but shrink to fit the table, the blank row and the hint into
            // the display, never under 8; with a 16-pixel face, ten ranks and a 200-pixel display,
            // rows are (200 - 24) / 12 ≈ 14.7 and the face shrinks to about 12.7.
            float row = std::min(px + 8, std::max(8.0f, (display.y - title - 24) / lines));
            px = std::min(px, row - 2);
            // A background fixes the window's size; without one it is at most 360 wide and as tall
            // as the rows plus 16.
            const float width = background.Ok() ? float(background.W()) : std::min(360.0f, display.x);
            const float height = background.Ok() ? float(background.H()) : row * lines + 16;
            CentreNext(ImVec2(width, height + title));
            ImGui::PushStyleColor(ImGuiCol_WindowBg, Colour(s.back_colour));
            const std::string caption = r.text + "##kestrin_scores";
            ImGui::Begin(caption.c_str(), nullptr,
                         kFixed | ImGuiWindowFlags_NoScrollbar |
                             (s.border ? 0 : ImGuiWindowFlags_NoTitleBar));
            const ImVec2 origin = ImGui::GetCursorScreenPos();
            if (background.Ok())
                ImGui::GetWindowDrawList()->AddImage(
                    background.Id(), ImGui::GetWindowPos(),
                    ImVec2(ImGui::GetWindowPos().x + ImGui::GetWindowSize().x,
                           ImGui::GetWindowPos().y + ImGui::GetWindowSize().y));
            // The face at its own size, shrunk only where the window is too small for it.
            ImGui::PushFont(font);
            // Scales the pushed face down to px; at full size the scale is 1.
            ImGui::SetWindowFontScale(px / font->FontSize);
            const float inner = ImGui::GetContentRegionAvail().x;
            for (size_t i = 0; i < r.table.size(); ++i) {
                // new_rank counts from 1, and only that row gets the name box; zero or any other
                // rank outside the table shows no box.
                const bool fresh = static_cast<int32_t>(i) + 1 == r.new_rank;
                const ImVec2 at(origin.x, origin.y + row * float(i));
                ImGui::PushStyleColor(ImGuiCol_Text, Colour(fresh ? s.new_colour : s.other_colour));
                ImGui::SetCursorScreenPos(at);
                if (fresh) {
                    ImGui::SetNextItemWidth(inner * 0.7f);
                    if (frames == 0) ImGui::SetKeyboardFocusHere();
                    ImGui::PushStyleColor(ImGuiCol_FrameBg, Colour(s.back_colour));
                    ImGui::PushID(serial);
                    ImGui::InputText("##name", &name);
                    ImGui::PopID();
                    ImGui::PopStyleColor();
                } else {
                    ImGui::TextUnformatted(r.table[i].name.c_str());
                }
                const std::string score = std::to_string(r.table[i].score);
                // Scores are right-aligned to the content width, their measured width scaled like
                // the face.
                ImGui::SetCursorScreenPos(ImVec2(at.x + inner - Measure(font, score).x * px / font->FontSize, at.y));
                ImGui::TextUnformatted(score.c_str());
                ImGui::PopStyleColor();
            }
            // The hint sits one blank row below the last rank.
            ImGui::SetCursorScreenPos(ImVec2(origin.x, origin.y + row * float(r.table.size() + 1)));
            ImGui::PushStyleColor(ImGuiCol_Text, Colour(s.other_colour));
            ImGui::TextUnformatted(s.escape.c_str());
            ImGui::PopStyleColor();
            ImGui::PopFont();
            ImGui::End();
            ImGui::PopStyleColor();
            ++frames;
            return closing;
        });
        // The typed name is answered even after Escape, and is empty when no row took input.
        return name;
    }

    // The game window, its GL context and the overlay setter that every dialog uses.
    UiWindowAccess access_;
    ImGuiContext* context_ = nullptr;
    // Numbers each dialog with a text box, so that no box takes over another's state.
    int serial_ = 0;
    bool ok_ = false;
    // Set by Handle when the window is asked to close during the current dialog; Ask turns it into
    // a quit event.
    bool closed_ = false;
    // Synthesized press groups, one taken by each dialog in order.
    std::deque<std::string> test_keys_;
    // The current dialog's presses, one pushed per drawn frame from the third on.
    std::deque<std::string> pending_;
    UiFonts fonts_;
    // Every message of the run until the player clears it.
    std::vector<std::string> memo_;
};

} // namespace

// Answers null when ImGui's SDL or OpenGL backend could not start.
std::unique_ptr<WindowDialogs> MakeUiDialogHost(const UiWindowAccess& access) {
    auto host = std::make_unique<UiDialogHost>(access);
    if (!host->Ok()) return nullptr;
    return host;
}

} // namespace kestrin
