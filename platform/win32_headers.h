// The Win32 declarations the library is written against: the system's own
// headers on Windows, the platform layer's equivalents on Linux.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>
#else
#include "platform/posix/win32_types.h"
#endif
