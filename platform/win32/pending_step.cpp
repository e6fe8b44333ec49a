/*
 * Records the step's name and returns -1 when the host asks it to fail.
 */
#include "platform/win32/pending_step.h"

#include "platform/host/host.h"

int NotePendingStep(const char* name) {
    host::RecordCall(name);
    return host::ShouldFail(name) ? -1 : 0;
}
