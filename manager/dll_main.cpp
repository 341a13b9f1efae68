// The DLL's entry point: loading and unloading do nothing observable.
#include "platform/win32_headers.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD /*reason*/, LPVOID /*reserved*/) {
  return TRUE;
}
