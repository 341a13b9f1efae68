// Environment variables set for a scope and restored afterwards (Linux).
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace qel::test {

class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    Set(value);
  }
  ~ScopedEnv() {
    if (saved_) {
      setenv(name_, saved_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

  void Set(const char* value) { setenv(name_, value, 1); }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// TZ for a scope. Setting leaves the C library's zone state alone, as the
// calls under test must notice the change themselves; restoring updates it
// for the rest of the process.
class ScopedTimeZone : public ScopedEnv {
 public:
  explicit ScopedTimeZone(const char* zone) : ScopedEnv("TZ", zone) {}
  ~ScopedTimeZone() { tzset(); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;
};

}  // namespace qel::test
