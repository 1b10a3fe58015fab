// Starts the installed game from the launcher folder, outside the build's
// job, so that it outlives the launcher.
#pragma once

// Shows an error box owned by `owner` (a window, or null) when the game
// cannot be started; true when its process was created.
bool startGame(void* owner);
