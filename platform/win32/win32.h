// The Windows-style interface of the platform stand-in: one include for the engine.
// Each area of the interface lives in its own header next to this one.
#pragma once

#include "platform/win32/com.h"
#include "platform/win32/display.h"
#include "platform/win32/drop.h"
#include "platform/win32/dwmapi.h"
#include "platform/win32/files.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/menu.h"
#include "platform/win32/module.h"
#include "platform/win32/process.h"
#include "platform/win32/region.h"
#include "platform/win32/sync.h"
#include "platform/win32/sysinfo.h"
#include "platform/win32/text.h"
#include "platform/win32/time.h"
#include "platform/win32/virtual_memory.h"
#include "platform/win32/win32_types.h"
#include "platform/win32/window.h"
