#pragma once

// The program's entry: applies the start-up settings, runs the scenes, ends the engine.
int RunProgram();
