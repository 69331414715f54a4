#pragma once
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "operations/FingerImage.h"

class QWidget;

// Finger image files as Open image and Enroll From Image take them.

// A file filter as the workflows state it ("Text(*.txt)|*.txt|All(*.*)|*.*||"), in the form Qt's dialogs
// take.
QString QtFileFilter(const char* pszFilter);

// Asks for a BMP file to open, starting at "Finger.bmp"; the path in the system's narrow character set,
// or nothing when the user cancelled.
std::optional<std::string> PickImageToOpen(QWidget* parent);

// Reads a finger image file as grey pixels. A file that cannot be read as BMP shows "Load Fail!!!", one of
// another size "Image size is not correct!"; false then, with no pixels.
bool LoadFingerImage(const std::string& strPath, FingerImage& image);
