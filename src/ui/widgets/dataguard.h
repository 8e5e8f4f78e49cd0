#pragma once
// Runs a data operation started from an event handler (key, click, typing):
// an error of the database or the dataset is shown with MsgError instead of
// leaving through the event loop.

#include <QString>
#include <functional>

namespace kalvero {

// False when the action failed; its message has been shown.
bool runDataAction(const std::function<void()>& action);

class Dataset;
class TSpeedForm;

// "Записать" of an edit pop-up: posts the record being edited; a refused post
// is shown and keeps the pop-up open with what was typed.
void postFromPopup(TSpeedForm& form, Dataset* dataset);
// "Отмена" of an edit pop-up, or a pop-up closed by its frame: nothing half
// edited stays behind in the shared dataset.
void cancelEditing(Dataset* dataset);

} // namespace kalvero
