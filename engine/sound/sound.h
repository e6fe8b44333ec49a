// Sound: the start and end calls of the engine's start-up and shut-down. Sound itself is
// not built yet: both are empty steps that report success.
#pragma once

int InitSound();
int EndSound();
int StopBackgroundMusic();
