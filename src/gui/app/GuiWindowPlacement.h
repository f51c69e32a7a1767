#pragma once

class QWidget;
struct Settings;

// Applies the stored [Windows] values to the main window, within the work
// area of the screen it is on (the primary screen before it is shown).
void RestoreWindowPlacement(QWidget *window, const Settings &s);
// Records the main window's position, client size and state into s.
void SaveWindowPlacement(QWidget *window, Settings &s);
