#include "engine/sound/sound.h"

#include "platform/host/host.h"

int InitSound() {
    host::RecordCall("InitSound");
    return 0;
}

int EndSound() {
    host::RecordCall("EndSound");
    return 0;
}

int StopBackgroundMusic() {
    host::RecordCall("StopBackgroundMusic");
    return 0;
}
