#pragma once
#include <string>

// Natural name order: runs of digits compare by their value ("2" before "10"), letters without regard to
// case; names equal that way fall back to their bytes.
bool NaturalLess(const std::string& a, const std::string& b);
