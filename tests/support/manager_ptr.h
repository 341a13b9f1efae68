// A manager that is released when its owner goes away.
#pragma once

#include <memory>

#include "manager/qel_man.h"
#include "qelman.h"

namespace qel::test {

struct ReleaseManager {
  void operator()(IQelMan* manager) const { manager->Release(); }
};

using ManagerPtr = std::unique_ptr<IQelMan, ReleaseManager>;

inline ManagerPtr NewManager() { return ManagerPtr(CQelMan::Create()); }

}  // namespace qel::test
