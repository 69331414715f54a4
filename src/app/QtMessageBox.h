#pragma once

// Shows the program's message boxes as Qt message boxes; a box without title carries the program's name.
void BindMessageBoxesToQt();
