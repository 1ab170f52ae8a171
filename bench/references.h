#pragma once

#include <QDialog>
#include <QStringList>

#include <cstddef>
#include <memory>

namespace telvara::bench {

// The plainest way to do what a step does, on the same data: what the step is held to.

// Reads the whole file with read(2) in 64 KiB chunks; the number of bytes read.
std::size_t ReadInChunks(const char* name);

// The live names of user.dat, read in 64 KiB chunks; sorted as a sorted list box sorts
// them (ignoring case, equal ones in file order) when asked.
QStringList ReadUserNames(bool sorted);

// The names of the phone.dat entries filed under the letter, sorted as a sorted list box
// sorts them.
QStringList ReadPhoneNames(char letter);

// A bare Qt dialog of 16 widgets, shown and painted.
std::unique_ptr<QDialog> ShowBareDialog();

// A dialog holding a QListWidget with uniform item sizes, filled with the names in the
// order given, shown and painted.
std::unique_ptr<QDialog> ShowNameList(const QStringList& names);

// A dialog holding an empty QListWidget with uniform item sizes, shown and painted; the
// list is its only child.
std::unique_ptr<QDialog> ShowEmptyList();

// Copies the file to a scratch file and back, with one flush of each file.
void CopyThereAndBack(const char* name, const char* scratch);

}  // namespace telvara::bench
