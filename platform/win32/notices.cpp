/*
 * On Windows a notice is accepted and dropped without effect.
 */
#include "platform/notices.h"

namespace qel::platform {

void Notify(Notice, std::uint32_t, const WString&, const WString*) {}

}  // namespace qel::platform
