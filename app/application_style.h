// What every window of the program shares: the toolkit's default font and the one icon.
#pragma once

class QApplication;

// A sans-serif at the size the windows were drawn for, so every caption fits its control.
void applyApplicationStyle(QApplication &app);
// The pictures live in this static library, so they are registered by hand; any window that
// shows one calls this first (calling it again does nothing).
void registerResources();
