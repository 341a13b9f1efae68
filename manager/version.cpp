// The library's version, as the build's project version gives it. The
// public header repeats it for hosts; the build stops where the two part.
#include <string_view>

#include "qelman.h"

static_assert(QEL_VERSION_MAJOR == QEL_PROJECT_VERSION_MAJOR &&
                  QEL_VERSION_MINOR == QEL_PROJECT_VERSION_MINOR &&
                  QEL_VERSION_PATCH == QEL_PROJECT_VERSION_PATCH,
              "include/qelman.h's QEL_VERSION_* differ from project(qelman VERSION)");
static_assert(std::string_view(QEL_VERSION_TEXT) == QEL_PROJECT_VERSION,
              "include/qelman.h's QEL_VERSION_TEXT differs from project(qelman VERSION)");

extern "C" QEL_API uint32_t QEL_CDECL QelVersion(void) { return QEL_VERSION_NUMBER; }

extern "C" QEL_API const char* QEL_CDECL QelVersionText(void) { return QEL_VERSION_TEXT; }
