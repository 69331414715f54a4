#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Template files on disk (".fpt": the template bytes and nothing else). Paths are the file system's own
// bytes; they are only ever opened, never handed to a shell.

// Reads at most nCapacity bytes from the head of a file into pbyBuffer. The number of bytes read, or -1
// when the file cannot be opened for reading or a read fails. Only a regular file is read: a folder, a
// pipe or a device gives -1 at once.
int ReadFileHead(const std::string& path, uint8_t* pbyBuffer, int nCapacity);

// Replaces the file with the bytes, or creates it: in full or not at all, so that a failed write leaves
// the file that was there. False when it cannot be written or not all bytes reach the disk; a folder, a
// pipe or a device in the path's place is refused before anything is written.
bool WriteWholeFile(const std::string& path, const uint8_t* pbyData, int nCount);

// Whether the name ends in ".fpt", in any letter case.
bool EndsWithTemplateExtension(const std::string& name);

// The template files of a folder: the regular files (or links to them) whose name ends in ".fpt" in any
// letter case, as full paths in natural name order (NaturalLess). Empty when there are none or the folder
// cannot be read.
std::vector<std::string> ListTemplateFiles(const std::string& folder);
