// A scene's input state for the frame: the window's messages are processed here, so a
// closed window reaches the scene as the quit flag.
#pragma once

class InputManager {
public:
    // Processes this frame's window messages; true once the window has closed.
    bool UpdateInput();
    // The window has closed.
    bool QuitRequested() const { return quit_; }
    // Escape (scan code 1) is held down.
    bool EscapeDown() const;

private:
    bool quit_ = false;
};
