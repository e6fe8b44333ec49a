/*
 * Holds the archive-extension settings call. It records its name as a pending step through the
 * platform trace, then sets the archive name's extension and returns that call's result.
 */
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

int ChangeArchiveExtension(const char* extension) {
    Step("ChangeArchiveExtension");
    return SetArchiveNameExtension(extension);
}
