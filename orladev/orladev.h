// The orladev library in one include: text screen and windows, keyboard,
// mouse, memory, timer, cursor and file helpers.
#pragma once

#include "orladev/system/cursor.h"
#include "orladev/system/files.h"
#include "orladev/system/keys.h"
#include "orladev/system/memory.h"
#include "orladev/system/mouse.h"
#include "orladev/system/timer.h"
#include "orladev/window/output_trap.h"
#include "orladev/window/screen.h"
#include "orladev/window/window.h"

inline constexpr char orla_dev_lib_version[] = "3.36";
