#pragma once
// The dialogs of the game window, drawn with Dear ImGui over the last frame. A dialog runs
// its own loop until it is answered: it pumps the window's events, keeps the window drawn
// when it is resized or exposed, and does not step the game. Closing the window cancels the
// dialog and leaves the close request for the game; a termination signal cancels it and
// every later one. A dialog sleeps on the window's events while nothing happens.

#include <functional>
#include <memory>

#include "script/errors.h"
#include "ui/dialogs.h"

struct SDL_Window;

namespace kestrin {

struct UiWindowAccess {
    SDL_Window* window = nullptr;
    void* gl_context = nullptr;
    // Installs a routine drawn into the window just before each present (null removes it).
    std::function<void(std::function<void()>)> set_overlay;
};

// The dialogs and the error window, one ImGui context over the game window.
class WindowDialogs : public DialogHost, public ErrorWindow {};

// Null when Dear ImGui cannot start on the window's context.
std::unique_ptr<WindowDialogs> MakeUiDialogHost(const UiWindowAccess& access);

} // namespace kestrin
