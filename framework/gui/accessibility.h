// What screen readers read of a window beyond its text: a control with no label before it is
// named by the program, as the platform's dynamic annotation does.
#pragma once
#include "win32/types.h"

// Names the control for screen readers; a null or empty name gives it back its label's name.
// FALSE when the window is no control of the framework's classes.
BOOL AfxSetAccessibleName(HWND window, LPCSTR name);
// What screen readers say of the control after its name and value (the reason behind a status);
// a null or empty text removes it. FALSE as above.
BOOL AfxSetAccessibleDescription(HWND window, LPCSTR description);
