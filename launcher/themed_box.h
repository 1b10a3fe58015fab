// Every message box of the launcher: the system message box's arguments
// and answers (1 OK, 2 Cancel, 6 Yes, 7 No) in the launcher's dark look.
// Falls back to the system message box when its window cannot be created.
#pragma once

#include "themed_box_layout.h"

#include <string>

// owner: the owning window (HWND) or null. Runs its own modal loop on the
// calling thread; a quit message ends it and is posted again.
int themedBox(void* owner, const std::wstring& text, const std::wstring& caption, unsigned flags);

// Sets the four title-bar attributes of the launcher's dark look; errors and
// a missing dwmapi.dll are ignored. Shared with the progress window.
void applyDarkTitleBar(void* window);
