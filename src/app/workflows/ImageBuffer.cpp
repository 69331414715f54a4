#include "app/workflows/ImageBuffer.h"

uint8_t g_imageBuffer[IMAGE_BUFFER_SIZE];
int g_imageWidth = 0;
int g_imageHeight = 0;
uint8_t g_imageScratch[IMAGE_BUFFER_SIZE];
