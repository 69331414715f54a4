#pragma once
#include <optional>
#include <string>

#include "station/PlanTable.h"

// The files a plan names: where they are, and that they hold what the plan pins.

// The folder of a plan file's path, with its closing slash; empty for a name in the current folder.
std::string PlanFolderOf(const std::string& planPath);
// A file name as the plan gives it, resolved against the plan's folder unless absolute.
std::string ResolvePlanPath(const std::string& folder, const std::string& file);

// The table's "sha256": 64 hex digits, handed out in lower case; a mistake for anything else.
std::optional<std::string> PinnedHash(PlanTable& table, Need need);
// A mistake at the table's "file" when the file cannot be read (missing, not a regular file, too long), or
// at its "sha256" when the file's digest is not the pinned one, naming the file and both digests.
void CheckPinnedFile(PlanTable& table, const std::string& path, const std::string& sha256);
// A mistake at the table's "file" when the file cannot be read through (as for CheckPinnedFile).
void CheckReadableFile(PlanTable& table, const std::string& path);
