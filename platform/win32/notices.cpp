#include "platform/notices.h"

namespace qel::platform {

void Notify(std::uint32_t, std::uint32_t, const WString&, const WString*) {}

}  // namespace qel::platform
