#pragma once
#include <cstdint>
#include <string>

// The text shown to the user for a module result code or COMM_FAILED. The low 8 bits pick the text;
// codes without a text of their own read "Fail, error code=<the whole code>".
std::string GetResultText(int32_t nResult);

// The text for what a device-link method returned: GetResultText's, and for an image the link refused
// for its size (IMAGE_SIZE_REFUSED) the words used for an image file of a size the tools do not take.
std::string LinkResultText(int nResult);
