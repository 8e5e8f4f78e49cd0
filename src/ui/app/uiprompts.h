#pragma once
// The real dialogs behind the shared message boxes and prompts of data/util.h.

#include <QString>

namespace kalvero {

// Installs message boxes, the password and input dialogs and the file dialogs.
void installUiPrompts();

// "\r" (and "\r\n") of the program's texts as line breaks of a message box.
QString messageBoxText(const QString& text);

// A filter of the form "description|pattern;pattern|..." as a Qt file dialog
// filter "description (pattern pattern);;...".
QString qtFileFilter(const QString& filter);

} // namespace kalvero
