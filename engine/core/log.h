// The engine log.
#pragma once

int LogWrite(const char* text);
int LogWriteText(const char* text);
int LogWriteFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));
int LogIndentIn();
int LogIndentOut();
