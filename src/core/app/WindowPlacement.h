#pragma once

#include <QRect>
#include <QString>

struct Settings;

// Where the main window goes when it opens: its client area and whether it
// is then maximised.
struct PlacementResult
{
    QRect clientRect;
    bool maximize = false;
};

// Places the main window from the stored [Windows] values inside the work
// area (the screen without its task bars). A stored rectangle that no longer
// fits gives an 800 by 600 client area centred on the work area.
PlacementResult ComputeWindowPlacement(const Settings &s, const QRect &workArea);

// Records the window's normal client rectangle and its state ("wsNormal",
// "wsMinimized" or "wsMaximized"). While maximised only the state is
// recorded, so the last normal position and size are kept.
void RecordWindowPlacement(Settings &s, const QRect &normalClientRect, const QString &state);
