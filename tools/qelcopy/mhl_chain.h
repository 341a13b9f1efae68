// Linux, with --mhl: the chain file of a media hash history (ASC MHL
// v2.0, ascmhl/ascmhl_chain.xml), which names every generation's manifest
// with the C4 id of its bytes, read and written.
#pragma once

#include <string>
#include <vector>

namespace qelcopy {

// One generation: the manifest's file name in the history's folder.
struct ChainLink {
  std::string manifest;
  std::string c4;
};

// The generations of the chain `text`, in their order. False with
// `problem` set where it is not a chain this program can continue: not
// XML, another root or namespace, a generation without its manifest's
// name or C4 id, a name that leaves the folder, or generations not
// numbered 1, 2, 3, ...
bool ReadChain(const std::string& text, std::vector<ChainLink>& links, std::string& problem);

// The chain of `links`, numbered from 1; empty when libxml2 failed.
std::string ChainText(const std::vector<ChainLink>& links);

}  // namespace qelcopy
