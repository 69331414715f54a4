/*
 * Whorlix until a program's main or a test sets it.
 */
#include "platform/Edition.h"

Edition g_edition = Edition::Whorlix;
