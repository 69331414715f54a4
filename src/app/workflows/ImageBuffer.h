#pragma once
#include <cstdint>

#include "operations/FingerImageSize.h"

// The current finger image, shared by every image workflow: 8-bit grey pixels, top row first, rows of
// exactly g_imageWidth bytes. Width and height are 0 until the first image arrives.
extern uint8_t g_imageBuffer[IMAGE_BUFFER_SIZE];
extern int g_imageWidth;
extern int g_imageHeight;

// Makes the image the current one; false, with the current one kept, for a size the buffer cannot hold.
bool SetCurrentImage(const uint8_t* pixels, int width, int height);
