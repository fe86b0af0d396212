/*
 * Helpers for the custom controls: the kick button reaches its editor through its frame, or
 * through a saved editor once the frame is gone, and the vertical switch inverts its position.
 */
#include "editor/custom_controls.h"

AEffGUIEditor* CMyKickButton::frameEditor() const {
    return frame != nullptr ? frame->getEditor() : nullptr;
}

void CMyKickButton::endEditAfterNotifying(AEffGUIEditor* editor) {
    if (frame != nullptr || editor == nullptr) {
        endEdit();
        return;
    }
    editor->endEdit(static_cast<VstInt32>(tag));
    if (listener != nullptr) listener->controlEndEdit(this);
}

float CMyVerticalSwitch::valueAt(const CPoint& where) const {
    return 1.0f - static_cast<float>(positionAt(where));
}
