// Names compared as Windows compares them: without regard to case.
#pragma once

#include "platform/wide_text.h"

namespace qel::platform {

// `text` upper-cased unit by unit, as NTFS, FAT and exFAT compare names:
// two texts name the same file there exactly when their keys are equal.
// Where the platform cannot map the text, the text itself.
WString CaseFoldedKey(const WString& text);

// The same key, written over `key`, whose storage is reused.
void CaseFoldInto(WStringView text, WString& key);

}  // namespace qel::platform
