/*
 * Holds one shared set of message settings, applies script font and alpha values to it, and works
 * out the message window's geometry and key handling without drawing anything. The host measures
 * the wrapped text, the buttons and the input box, then passes those measures and the settings to
 * Layout and draws the rectangles it gets back. Key turns a pressed key into a result: 1 to 3 for
 * a button, 0 for Escape. A button whose text is empty is hidden, and the character after its
 * first "&" is its shortcut.
 */
#include "ui/message_window.h"

#include <algorithm>
#include <cmath>

namespace kestrin {

namespace {

// The settings CurrentMessageSettings hands out by reference; ResetMessageSettings assigns
// defaults over this same object, so references already taken see the reset.
MessageSettings g_settings;

char32_t UpperAscii(char32_t c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}

} // namespace

MessageSettings& CurrentMessageSettings() {
    return g_settings;
}

void ResetMessageSettings() {
    g_settings = MessageSettings();
}

void ChangeMessageFont(MessageFont& font, std::string_view name, int32_t size, int32_t colour,
                       int32_t style) {
    if (!name.empty()) font.name = std::string(name);
    if (size >= 0) font.size = size;
    if (colour >= 0) font.colour = colour;
    // Unlike the other parts, a style outside 0..3 does not keep the old value: it falls back to 0
    // (normal).
    font.style = style >= 0 && style <= 3 ? style : 0;
}

int32_t MessageAlphaByte(double alpha) {
    if (!(alpha > 0)) return 0; // NaN too
    if (alpha >= 1) return 255;
    // Rounds to the nearest byte, for example 0.5 * 255 = 127.5 becomes 128.
    return static_cast<int32_t>(std::lround(alpha * 255));
}

MessageWindow::MessageWindow(const std::array<std::string, 3>& buttons, bool input)
    : buttons_(buttons), input_(input) {}

std::string MessageWindow::Label(int index) const {
    const std::string& text = buttons_[static_cast<size_t>(index)];
    const size_t amp = text.find('&');
    if (amp == std::string::npos) return text;
    // Only the first "&" is removed, so "&&Save" shows as "&Save".
    return text.substr(0, amp) + text.substr(amp + 1);
}

char32_t MessageWindow::Shortcut(int index) const {
    const std::string& text = buttons_[static_cast<size_t>(index)];
    const size_t amp = text.find('&');
    // A trailing "&" with nothing after it gives no shortcut.
    if (amp == std::string::npos || amp + 1 >= text.size()) return 0;
    const auto c = static_cast<unsigned char>(text[amp + 1]);
    // Keys arrive as virtual-key codes, which only name ASCII letters and digits.
    if (c >= 0x80) return 0;
    return UpperAscii(c);
}

int32_t MessageWindow::Width(const MessageSettings& s, const MessageMeasures& m) const {
    if (s.width >= 1) return s.width;
    if (m.background_w > 0) return m.background_w;
    // Screen width 300 gives 268, width 1920 gives 360, and width 100 gives the floor of 200.
    return std::clamp(m.screen_w - 32, 200, kDefaultWidth);
}

int32_t MessageWindow::TextWidth(const MessageSettings& s, const MessageMeasures& m) const {
    return std::max(Width(s, m) - 2 * kMargin, 1);
}

MessageLayout MessageWindow::Layout(const MessageSettings& s, const MessageMeasures& m) const {
    MessageLayout out;
    const int32_t width = Width(s, m);
    // Vertical space is text, buttons and 48 of padding, plus the input box and 16 more when there
    // is one; a fixed height of at least 1 replaces the sum.
    int32_t height = m.text_h + m.button_h + 48 + (input_ ? m.input_h + 16 : 0);
    if (s.height >= 1) height = s.height;
    out.window.w = width;
    out.window.h = height;
    // Only -1 centres; any other value, negative ones included, is used as given.
    out.window.x = s.x != -1 ? s.x : (m.screen_w - width) / 2;
    out.window.y = s.y != -1 ? s.y : (m.screen_h - height) / 2;
    out.text = {kMargin, kTop, TextWidth(s, m), m.text_h};
    if (input_) out.input = {kMargin, kTop + m.text_h + 16, std::max(width - 2 * kMargin, 1), m.input_h};
    const int32_t by = height - 16 - m.button_h;
    for (int i = 0; i < 3; ++i) {
        const auto k = static_cast<size_t>(i);
        out.visible[k] = Visible(i);
        const int32_t bw = m.button_w[k];
        // Button 0 sits at the left margin, button 1 is centred, and button 2 sits at the right
        // margin.
        const int32_t bx = i == 0 ? kMargin : i == 1 ? (width - bw) / 2 : width - kMargin - bw;
        out.buttons[k] = {bx, by, bw, m.button_h};
    }
    return out;
}

std::optional<int32_t> MessageWindow::Key(int32_t key, bool alt) const {
    if (key == 27) return 0;
    // Enter, or Space when there is no input box, chooses the first visible button; with an input
    // box, Space is typed into it.
    if (key == 13 || (key == 32 && !input_)) {
        for (int i = 0; i < 3; ++i)
            if (Visible(i)) return i + 1;
        return std::nullopt;
    }
    // Typing goes to the input box; Alt still reaches the buttons.
    if (input_ && !alt) return std::nullopt;
    if (key <= 0) return std::nullopt;
    const char32_t wanted = UpperAscii(static_cast<char32_t>(key));
    for (int i = 0; i < 3; ++i)
        if (Visible(i) && Shortcut(i) != 0 && Shortcut(i) == wanted) return i + 1;
    return std::nullopt;
}

} // namespace kestrin
