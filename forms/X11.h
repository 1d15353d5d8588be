// What Qt leaves undone on X11. Each does nothing on other window systems.
#pragma once

#include <QMargins>
#include <optional>

class QWidget;

namespace forms::x11 {

// The frame the window manager announced for `window`, in the screen's pixels
// (_NET_FRAME_EXTENTS): all 0 until it has; none off X11.
std::optional<QMargins> AnnouncedFrame(const QWidget &window);

// X11 reports a held key as a release and a press at each auto-repeat, which Qt
// does not always tell from real ones. Asks the X server for the repeated presses
// alone, so that only a real release reaches the program.
void ReportOnlyRealKeyReleases();

// Qt names a window that has an empty title after the program's file; this
// clears the name again, once the window exists.
void KeepEmptyTitle(const QWidget &window);

} // namespace forms::x11
