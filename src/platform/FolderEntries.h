#pragma once

#include <string>
#include <vector>

// Names of the entries of a folder, without "." and "..", in the order the file system gives them; empty
// when the folder cannot be read.
std::vector<std::string> FolderEntries(const std::string& path);

// The path of an entry of a folder: the folder, a separator unless it ends in one, the name.
std::string EntryPath(const std::string& folder, const std::string& name);
