// A modal message box with one "OK" button, centred on the screen.
#pragma once

#include <QString>

namespace forms {

enum class TMsgIcon { Error, Warning, Information };

// Shows the box and returns when the user has closed it. "OK" is both the
// default button (Enter) and the cancel button (Escape).
void MessageBox(const QString &text, const QString &caption, TMsgIcon icon);

} // namespace forms
