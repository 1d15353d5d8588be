// A modal message box with the error icon and one "OK" button, centred on the
// screen.
#pragma once

#include <QString>

namespace forms {

// Shows the box and returns when the user has closed it. The text is shown as
// plain text. "OK" is both the default button (Enter) and the cancel button
// (Escape).
void ErrorBox(const QString &text, const QString &caption);

} // namespace forms
