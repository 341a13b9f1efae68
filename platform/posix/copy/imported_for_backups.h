// The main destinations that a keep-both collection found holding their
// card file already and still handed to the copy, so that each backup
// gets the file where it lacks it: the copy keeps such a main destination
// as it is, as already there, rather than asking whether it goes.
//
// Noted while the collection runs and read while the copy runs, on the
// transfer's thread; under a lock, as two managers may transfer at once.
// Such transfers share the list: each may see the other's (kept only
// where the file still holds its card file), and the end of one's copy
// forgets the other's too, whose main destinations are then asked about.
#pragma once

#include <string>

namespace qel::posix {

// `mainTarget`, a Linux path, holds its card file already.
void NoteImportedForBackups(std::string mainTarget);
bool ImportedForBackups(const std::string& mainTarget);
// Forgets them all: once their copy request ended, and when the host
// sets new copy options.
void ForgetImportedForBackups();

}  // namespace qel::posix
