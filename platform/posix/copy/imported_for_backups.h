// The main destinations that a keep-both collection found holding their
// card file already and still handed to the copy, so that each backup
// gets the file where it lacks it: the copy keeps such a main destination
// as it is, as already there, rather than asking whether it goes.
//
// Noted while the collection runs and read while the copy runs, which
// come one after the other; the copy's workers only read it. So it needs
// no lock.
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
