#include "game/framework/entry.h"

int main() { return RunProgram(); }
