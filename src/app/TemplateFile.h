#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Template files on disk (".fpt": the template bytes and nothing else). Paths are the file system's own
// bytes; they are only ever opened, never handed to a shell.

// Reads at most nCapacity bytes from the head of a file into pbyBuffer. The number of bytes read, or -1
// when the file cannot be opened for reading (a folder cannot).
int ReadFileHead(const std::string& path, uint8_t* pbyBuffer, int nCapacity);

// Creates the file, or empties an existing one, and writes the bytes. False when it cannot be created or
// not all bytes reach it.
bool WriteWholeFile(const std::string& path, const uint8_t* pbyData, int nCount);

// The template files of a folder: the regular files (or links to them) whose name ends in ".fpt" in any
// letter case, as full paths in natural name order. Empty when there are none or the folder cannot be read.
std::vector<std::string> ListTemplateFiles(const std::string& folder);

// Natural name order: runs of digits compare by their value ("2" before "10"), letters without regard to
// case; names equal that way fall back to their bytes.
bool NaturalLess(const std::string& a, const std::string& b);
