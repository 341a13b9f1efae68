// A file system whose folders list their entries in the order they were
// made: an ext4 image without hashed directories, on a loop device. On it
// a card written in date order is also listed in date order, as a camera's
// own FAT card is; on an ordinary ext4 folder the same card is listed in
// hash order.
#pragma once

#include <string>

namespace bench {

class ListedVolume {
 public:
  // Mounts the image kept in `work`, made first if there is none.
  // mounted() says whether it worked, and why() why not.
  explicit ListedVolume(const std::string& work);
  ~ListedVolume();
  ListedVolume(const ListedVolume&) = delete;
  ListedVolume& operator=(const ListedVolume&) = delete;

  bool mounted() const { return why_.empty(); }
  const std::string& why() const { return why_; }
  const std::string& root() const { return root_; }

 private:
  std::string image_;
  std::string root_;
  std::string why_;
};

}  // namespace bench
