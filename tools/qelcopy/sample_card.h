// The sample card: a few pictures in DCIM folders and a document, last
// changed over the past days, so that a first run has something to import.
#pragma once

#include <string>

#include "files.h"
#include "text.h"

namespace qelcopy {

// Writes the sample card's folders and files into `card`, which is made
// when missing. It refuses a folder that holds a DCIM or DOCS entry
// already, so that a real card is never written over.
bool WriteSampleCard(const Text& card, std::string& error);

// A sample card and an empty destination beside it, in a new folder under
// the system's temporary folder.
class FreshSample {
 public:
  bool Make(std::string& error);
  // Removes the card once it was imported; the destination stays.
  void RemoveCard();

  const Text& cardFolder() const { return cardFolder_; }
  // What the transfer reads: the card folder, on Windows through a drive.
  const Text& source() const;
  const Text& destination() const { return destination_; }

 private:
  Text cardFolder_;
  Text destination_;
#ifdef _WIN32
  FolderDrive drive_;
#endif
};

}  // namespace qelcopy
