#include "engine/core/pending_steps.h"

#include <cstdio>
#include <cstring>

#include "engine/core/system_state.h"
#include "engine/files/archive_files.h"
#include "platform/win32/pending_step.h"

namespace {

// A step that cannot fail.
int Step(const char* name) {
    NotePendingStep(name);
    return 0;
}

}  // namespace

int ForceWindowForeground() {
    return Step("ForceWindowForeground");
}
int ChangeArchiveExtension(const char* extension) {
    Step("ChangeArchiveExtension");
    return SetArchiveNameExtension(extension);
}

int InitCharInput() {
    return Step("InitCharInput");
}
int EndNetwork() {
    return Step("EndNetwork");
}

int StartFontSystem() {
    return 0;
}
int EndFontSystem() {
    return 0;
}
IDirect3DBaseTexture9* GraphFirstTileTexture(int) {
    return nullptr;
}
int ReleaseDeviceResources() {
    return 0;
}
int ReloadAllGraphs() {
    return 0;
}

int InitModelSystem() {
    return Step("InitModelSystem");
}
int TerminateModelSystem() {
    return Step("TerminateModelSystem");
}
int InitScreenLog() {
    // Needs the graphics device and the main window, which do not exist yet.
    return -1;
}
int EndScreenLog() {
    return 0;
}
