// The locales the date harnesses format in: those QEL_FUZZ_LOCALES names
// (separated by ":"; LOCPATH may point at them), else the C locale. The
// library under test finds the chosen one through LC_ALL, as it finds the
// user's; the harness's own reference uses the same data directly.
#pragma once

#include <locale.h>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace qel::fuzz {

class FuzzLocales {
 public:
  FuzzLocales() {
    const char* names = std::getenv("QEL_FUZZ_LOCALES");
    std::istringstream list(names != nullptr && *names != '\0' ? names : "C");
    for (std::string name; std::getline(list, name, ':');) {
      locale_t locale = newlocale(LC_TIME_MASK, name.c_str(), nullptr);
      if (locale == nullptr) continue;  // not installed: the library would fall back to C
      names_.push_back(name);
      locales_.push_back(locale);
    }
    if (names_.empty()) {
      names_.push_back("C");
      locales_.push_back(newlocale(LC_TIME_MASK, "C", nullptr));
    }
  }

  ~FuzzLocales() {
    for (const locale_t locale : locales_) freelocale(locale);
  }
  FuzzLocales(const FuzzLocales&) = delete;
  FuzzLocales& operator=(const FuzzLocales&) = delete;

  // Makes locale `choice` (modulo their number) the user's; returns its data.
  locale_t Use(std::uint8_t choice) const {
    const std::size_t index = choice % names_.size();
    setenv("LC_ALL", names_[index].c_str(), 1);
    return locales_[index];
  }

 private:
  std::vector<std::string> names_;
  std::vector<locale_t> locales_;
};

}  // namespace qel::fuzz
