#include "engine/core/pending_steps.h"

#include <cstdio>
#include <cstring>

#include "engine/core/system_state.h"
#include "engine/files/archive_files.h"
#include "engine/graphics/draw_settings.h"
#include "platform/win32/pending_step.h"
#include "platform/win32/time.h"

namespace {

// A step that cannot fail.
int Step(const char* name) {
    NotePendingStep(name);
    return 0;
}

// A start step, which a test may make fail.
int StartStep(const char* name) {
    return NotePendingStep(name);
}

}  // namespace

int ForceWindowForeground() {
    return Step("ForceWindowForeground");
}
int ChangeArchiveExtension(const char* extension) {
    Step("ChangeArchiveExtension");
    return SetArchiveNameExtension(extension);
}

int CollectMenuItems(HMENU) {
    return Step("CollectMenuItems");
}
int GetMenuItemText(int, char* text) {
    if (text) text[0] = '\0';
    return -1;
}

int SettleFullScreenMode() {
    return Step("SettleFullScreenMode");
}
namespace {
int gScreenWidth = 640;
int gScreenHeight = 480;
}  // namespace

int SetScreenMode(int width, int height, int colourBits, int) {
    if (width <= 0 || height <= 0) return -1;
    if (colourBits != 8 && colourBits != 16 && colourBits != 32) return -1;
    DrawSettings.screenColourBits = colourBits;
    gScreenWidth = width;
    gScreenHeight = height;
    return Step("SetScreenMode");
}
int IsDisplayChangedByEngine() {
    return 0;  // the engine sets no full-screen mode yet
}
int GetScreenSize(int* width, int* height) {
    if (width) *width = gScreenWidth;
    if (height) *height = gScreenHeight;
    return 0;
}
int InstallGraphRestoreCallback(void (*)(void)) {
    return Step("InstallGraphRestoreCallback");
}
int StartGraphicsSystem() {
    return StartStep("StartGraphicsSystem");
}
int ShutdownGraphicsSystem() {
    return Step("ShutdownGraphicsSystem");
}
int InitModelSystem() {
    return Step("InitModelSystem");
}
int TerminateModelSystem() {
    return Step("TerminateModelSystem");
}
int PresentScreen() {
    Sleep(1000 / 60);
    return 0;
}
