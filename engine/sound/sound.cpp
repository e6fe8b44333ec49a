#include "engine/sound/sound.h"

#include "platform/win32/pending_step.h"

int InitSound() {
    NotePendingStep("InitSound");
    return 0;
}

int EndSound() {
    NotePendingStep("EndSound");
    return 0;
}

int StopBackgroundMusic() {
    NotePendingStep("StopBackgroundMusic");
    return 0;
}
