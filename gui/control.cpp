/*
 * Implements the base control: keeping the value in range, reporting real changes to the listener,
 * and bracketing each user edit for the listener and the frame's editor. Both toolkit generations
 * build from this code. The only difference is whether valueChanged also receives the drawing
 * context of the press. frameForValue turns the value into the index of the strip image that the
 * bitmap controls draw.
 */
#include "gui/control.h"

#include "gui/editor.h"
#include "gui/frame.h"

#include <algorithm>
#include <cmath>

#ifdef TARVEX_RTAS
// The older generation hands the listener the drawing context of the press
// being handled (see CControl::mouse).
long CControlListener::controlModifierClicked(CDrawContext*, CControl*, long) {
    return 0;
}

void CControl::notifyValueChanged() {
    // Passes the context stored in mouseContext, the one set for the press being handled.
    if (listener) listener->valueChanged(mouseContext, this);
}
#else
long CControlListener::controlModifierClicked(CControl*, long) {
    return 0;
}

void CControl::notifyValueChanged() {
    if (listener) listener->valueChanged(this);
}
#endif

void CControlListener::controlBeginEdit(CControl*) {}

void CControlListener::controlEndEdit(CControl*) {}

CControl::CControl(const CRect& rect, CControlListener* owner, long id, CBitmap* bitmap)
    : CView(rect), listener(owner), tag(id) {
    setBackground(bitmap);
}

CControl::~CControl() = default;

void CControl::setValue(float newValue) {
    // NaN fails every comparison, so bounceValue alone would keep it; mapping it to vmin first
    // keeps every stored value comparable.
    value = std::isnan(newValue) ? vmin : newValue;
    bounceValue();
}

void CControl::bounceValue() {
    if (value > vmax) value = vmax;
    if (value < vmin) value = vmin;
}

bool CControl::isDirty() const {
    // A forced redraw, or a value that moved since setDirty(false) last recorded it, both mark the
    // control for redrawing.
    return dirty || value != oldValue;
}

void CControl::setDirty(bool state) {
    dirty = state;
    if (!state) oldValue = value;
}

void CControl::beginEdit() {
    if (listener) listener->controlBeginEdit(this);
    // The tag is handed to the editor as the parameter index of the gesture; the listener hears
    // first here, and endEdit reverses the order.
    if (frame && frame->getEditor()) frame->getEditor()->beginEdit(static_cast<VstInt32>(tag));
}

void CControl::endEdit() {
    if (frame && frame->getEditor()) frame->getEditor()->endEdit(static_cast<VstInt32>(tag));
    if (listener) listener->controlEndEdit(this);
}

bool CControl::checkDefaultValue(long buttons) {
    // Exact match only: the left button with control plus any further modifier bit is not the
    // reset gesture.
    if (buttons != (kLButton | kControl)) return false;
    changeValue(defaultValue);
    return true;
}

CMouseEventResult CControl::beginDragEdit(long buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    if (checkDefaultValue(buttons)) {
        endEdit();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    return kMouseEventHandled;
}

void CControl::changeValue(float newValue) {
    const float before = value;
    setValue(newValue);
    // Compared after clamping, so dragging further past vmax while already at vmax reports nothing
    // and asks for no redraw.
    if (value != before) {
        notifyValueChanged();
        invalid();
    }
}

void CControl::turnByWheel(float distance, long buttons) {
    // With wheelInc 0.1 over the range 0..1, one notch moves the value by 0.1, or by 0.01 with
    // shift held.
    const float notch = (buttons & kShift) ? wheelInc / 10.f : wheelInc;
    float next = value + distance * notch * (vmax - vmin);
    // A NaN distance or range would pass through clamp unchanged, so such a turn is dropped.
    if (std::isnan(next)) return;
    next = std::clamp(next, vmin, vmax);
    // A turn against an end of the range opens no edit, so the editor gets no gesture that changes
    // nothing.
    if (next == value) return;
    beginEdit();
    changeValue(next);
    endEdit();
}

long CControl::frameForValue(long count) const {
    // A strip of one image or none always shows image 0.
    if (count <= 1) return 0;
    float range = vmax - vmin;
    // An empty or inverted range counts as the bottom of the strip.
    float normal = range > 0.f ? (value - vmin) / range : 0.f;
    // Rounds to the nearest image: with count 5 and value 0.6, the position is 4 x 0.6 + 0.5 =
    // 2.9, giving image 2.
    double position = static_cast<double>(count - 1) * normal + 0.5;
    // Written as a negated comparison so a NaN position also lands on image 0.
    if (!(position >= 0.0)) return 0;
    // Values above vmax stop at the last image, which also keeps the cast below within range.
    if (position >= static_cast<double>(count - 1)) return count - 1;
    return static_cast<long>(position);
}
