#include "app/WindowPlacement.h"

#include "app/Settings.h"

#include <algorithm>

namespace {

const QString kMaximized = QStringLiteral("wsMaximized");

// Centres a length along an axis that ends at 'end'. Integer division
// truncates towards zero, which is what the stored layouts expect.
int centred(int end, int length)
{
    return (end - length) / 2;
}

} // namespace

PlacementResult ComputeWindowPlacement(const Settings &s, const QRect &workArea)
{
    // The far edges are exclusive (x + width), not QRect::right().
    const int right = workArea.x() + workArea.width();
    const int bottom = workArea.y() + workArea.height();

    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // A negative height can only come from a damaged file: treat it as "no
    // stored placement" rather than opening a window with no client area.
    // The sums are taken wide: a hand-edited file may hold values near the
    // integer limits, whose sum would wrap round and pass the test.
    if (s.Width >= 0 && s.Height >= 0 && qint64(s.Left) + s.Width <= right &&
        qint64(s.Top) + s.Height <= bottom) {
        left = s.Left;
        top = s.Top;
        // A far negative corner can pair with a size larger than the screen.
        width = std::min(s.Width, workArea.width());
        height = std::min(s.Height, workArea.height());
    } else {
        width = 800;
        height = 600;
        left = centred(right, width);
        top = centred(bottom, height);
    }

    if (left < 0) {
        left = centred(right, width);
        if (left < 0)
            left = 0;
    }
    if (top < 0) {
        top = centred(bottom, height);
        if (top < 0)
            top = 0;
    }

    return {QRect(left, top, width, height), s.State == kMaximized};
}

void RecordWindowPlacement(Settings &s, const QRect &normalClientRect, const QString &state)
{
    if (state != kMaximized) {
        s.Left = normalClientRect.x();
        s.Top = normalClientRect.y();
        s.Width = normalClientRect.width();
        s.Height = normalClientRect.height();
    }
    s.State = state;
}
