/*
 * Runs data operations from event handlers: runDataAction turns a thrown std::exception into a
 * MsgError message and false, and the pop-up helpers act only on a dataset in edit state.
 */
#include "ui/widgets/dataguard.h"

#include "core/data/dataset.h"
#include "core/data/fb.h"
#include "core/data/filterexpr.h"
#include "core/data/util.h"
#include "ui/widgets/speedform.h"

namespace kalvero {

bool runDataAction(const std::function<void()>& action) {
    try {
        action();
        return true;
    } catch (const std::exception& error) {
        MsgError(errorText(error));
        return false;
    }
}

void postFromPopup(TSpeedForm& form, Dataset* dataset) {
    if (!dataset || !dataset->isEditing())
        return;
    // A refused post sets the modal result back to ResultNone, so the pop-up stays open with the
    // typed values.
    if (!runDataAction([dataset] { dataset->post(); }))
        form.setModalResult(TSpeedForm::ResultNone);
}

void cancelEditing(Dataset* dataset) {
    if (dataset && dataset->isEditing())
        dataset->cancel();
}

} // namespace kalvero
