#pragma once

// The program's entry: applies the start-up settings, runs the scenes from the splash
// scene, ends the engine. Returns 0 in every case.
int RunProgram();
