/*
 * Implements the six bitmap controls on top of the base control's edit calls. Knob, slider and
 * switch open a press with beginDragEdit, keep the edit open while moves call changeValue, and
 * close it on release. The on/off button opens and closes its edit inside the press itself. The
 * kick button tracks the pointer while pressed and reports only on release. The strip-based
 * controls draw through drawStripImage with the image index from frameForValue, while the slider
 * maps its value to a handle position and back.
 */
#include "gui/controls.h"

#include <algorithm>
#include <cmath>

namespace {
// Draws sub-image `index` of a strip whose images are `imageHeight` high
// (nothing when that lies beyond any picture).
void drawStripImage(CBitmap* bitmap, CDrawContext* context, const CRect& size, const CPoint& offset,
                    long index, CCoord imageHeight) {
    CCoord top = 0;
    // The index times the image height gives the top of the chosen image inside the bitmap; a
    // product or sum that overflows draws nothing.
    if (!bitmap || __builtin_mul_overflow(index, imageHeight, &top) ||
        __builtin_add_overflow(top, offset.v, &top))
        return;
    // The bitmap is drawn into the control's rectangle starting from that point, so only the
    // chosen image fills it.
    bitmap->draw(context, size, CPoint(offset.h, top));
}
} // namespace

// --- CAnimKnob ---

CAnimKnob::CAnimKnob(const CRect& rect, CControlListener* owner, long id, long images,
                     CCoord imageHeight, CBitmap* bitmap, const CPoint& origin)
    : CControl(rect, owner, id, bitmap), subPixmaps(images), heightOfOneImage(imageHeight),
      offset(origin) {}

void CAnimKnob::draw(CDrawContext* context) {
    drawStripImage(background, context, size, offset, frameForValue(subPixmaps), heightOfOneImage);
}

CMouseEventResult CAnimKnob::onMouseDown(CPoint& where, const long& buttons) {
    // beginDragEdit has already answered a press without the left button or the reset gesture;
    // only a press that leaves the drag open records its start.
    if (const CMouseEventResult start = beginDragEdit(buttons); start != kMouseEventHandled)
        return start;
    pressPoint = where;
    pressValue = value;
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseMoved(CPoint& where, const long& buttons) {
    // A move without the left button is taken but changes nothing.
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Screen y grows downward, so dragging up is positive: 50 pixels up over the range 0..1 adds
    // 50 / 200 = 0.25 to the value at the press.
    const double travel = static_cast<double>(pressPoint.v - where.v) / kDragRange;
    // changeValue clamps, so a drag past either end holds the value there until the pointer
    // travels back inside the range.
    changeValue(static_cast<float>(pressValue + travel * (vmax - vmin)));
    return kMouseEventHandled;
}

CMouseEventResult CAnimKnob::onMouseUp(CPoint& /*where*/, const long& /*buttons*/) {
    endEdit();
    return kMouseEventHandled;
}

bool CAnimKnob::onWheel(CPoint& /*where*/, const float& distance, const long& buttons) {
    turnByWheel(distance, buttons);
    return true;
}

// --- CVerticalSlider ---

CVerticalSlider::CVerticalSlider(const CRect& rect, CControlListener* owner, long id, long top,
                                 long bottom, CBitmap* handleBitmap, CBitmap* bitmap,
                                 const CPoint& origin, long sliderStyle)
    : CControl(rect, owner, id, bitmap), minPos(std::clamp(top, -kCoordLimit, kCoordLimit)),
      maxPos(std::clamp(bottom, -kCoordLimit, kCoordLimit)), handle(handleBitmap), offset(origin),
      style(sliderStyle) {
    // The slider takes its own reference on the handle bitmap and gives it up in the destructor.
    if (handle) handle->remember();
}

CVerticalSlider::~CVerticalSlider() {
    if (handle) handle->forget();
}

CRect CVerticalSlider::getHandleRect() const {
    const CCoord width = handle ? handle->getWidth() : 0;
    const CCoord height = handle ? handle->getHeight() : 0;
    const float range = vmax - vmin;
    // Share 0 puts the handle top at minPos. With minPos 10, maxPos 110, kBottom and value 0.25,
    // share flips to 0.75 and the top lands at 10 + 75 = 85.
    double share = range > 0.f ? (value - vmin) / range : 0.0;
    if (style & kBottom) share = 1.0 - share;
    const CCoord top = minPos + std::lround(share * static_cast<double>(maxPos - minPos));
    // The handle is centred across the slider's width.
    const CCoord left = size.left + (size.width() - width) / 2;
    return CRect(left, top, left + width, top + height);
}

float CVerticalSlider::valueForHandleTop(CCoord handleTop) const {
    const CCoord travel = maxPos - minPos;
    // With maxPos at or above minPos there is no travel to map, so the value stays as it is.
    if (travel <= 0) return value;
    // A handle top above or below the travel pins to its ends.
    double share = std::clamp(static_cast<double>(handleTop - minPos) / travel, 0.0, 1.0);
    if (style & kBottom) share = 1.0 - share;
    return static_cast<float>(vmin + share * (vmax - vmin));
}

void CVerticalSlider::draw(CDrawContext* context) {
    // A transparent slider draws no background, leaving its area to what the container drew.
    if (!transparent && background) background->draw(context, size, offset);
    if (handle) handle->drawTransparent(context, getHandleRect());
}

CMouseEventResult CVerticalSlider::onMouseDown(CPoint& where, const long& buttons) {
    if (const CMouseEventResult start = beginDragEdit(buttons); start != kMouseEventHandled)
        return start;
    const CRect handleRect = getHandleRect();
    // A press inside the handle's vertical span keeps its distance from the handle top, so the
    // handle does not jump.
    if (where.v >= handleRect.top && where.v < handleRect.bottom) {
        grabOffset = where.v - handleRect.top;
        return kMouseEventHandled;
    }
    // Otherwise the press is handled as the first move with the grab point at mid-handle.
    grabOffset = handleRect.height() / 2;
    return onMouseMoved(where, buttons);
}

CMouseEventResult CVerticalSlider::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Subtracting grabOffset keeps the spot taken on the handle under the pointer throughout the
    // drag.
    changeValue(valueForHandleTop(where.v - grabOffset));
    return kMouseEventHandled;
}

CMouseEventResult CVerticalSlider::onMouseUp(CPoint& /*where*/, const long& /*buttons*/) {
    endEdit();
    return kMouseEventHandled;
}

bool CVerticalSlider::onWheel(CPoint& /*where*/, const float& distance, const long& buttons) {
    turnByWheel(distance, buttons);
    return true;
}

// --- COnOffButton ---

COnOffButton::COnOffButton(const CRect& rect, CControlListener* owner, long id, CBitmap* bitmap,
                           long buttonStyle)
    : CControl(rect, owner, id, bitmap), style(buttonStyle) {}

void COnOffButton::draw(CDrawContext* context) {
    // frameForValue(2) picks the lower half of the bitmap for values from 0.5 up in the range
    // 0..1.
    if (background)
        drawStripImage(background, context, size, CPoint(), frameForValue(2),
                       background->getHeight() / 2);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint& /*where*/, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // Above the midpoint the value goes to vmin; at or below it, the midpoint itself included, it
    // goes to vmax.
    setValue(value > (vmin + vmax) / 2 ? vmin : vmax);
    invalid();
    notifyValueChanged();
    endEdit();
    // The whole edit has already begun and ended, so no move or release events are needed.
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// --- CKickButton ---

CKickButton::CKickButton(const CRect& rect, CControlListener* owner, long id, CCoord imageHeight,
                         CBitmap* bitmap, const CPoint& origin)
    : CControl(rect, owner, id, bitmap), heightOfOneImage(imageHeight), offset(origin) {}

void CKickButton::draw(CDrawContext* context) {
    drawStripImage(background, context, size, offset, frameForValue(2), heightOfOneImage);
}

CMouseEventResult CKickButton::onMouseDown(CPoint& /*where*/, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventNotHandled;
    beginEdit();
    // The press only shows the pressed image; the listener hears nothing until release.
    setValue(vmax);
    invalid();
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    // Sliding off the button shows it released and sliding back shows it pressed, without telling
    // the listener.
    const float pressed = size.pointInside(where) ? vmax : vmin;
    if (pressed != value) {
        setValue(pressed);
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint& where, const long& /*buttons*/) {
    // Both reports depend on the same pointInside test, so a release over the button gives both of
    // them and a release elsewhere gives neither.
    if (size.pointInside(where)) {
        setValue(vmax);
        notifyValueChanged();
    }
    setValue(vmin);
    if (size.pointInside(where)) notifyValueChanged();
    invalid();
    endEdit();
    return kMouseEventHandled;
}

// --- CVerticalSwitch ---

CVerticalSwitch::CVerticalSwitch(const CRect& rect, CControlListener* owner, long id, long images,
                                 CCoord imageHeight, long positions, CBitmap* bitmap,
                                 const CPoint& origin)
    : CControl(rect, owner, id, bitmap), subPixmaps(images), heightOfOneImage(imageHeight),
      maxPositions(positions), offset(origin) {}

void CVerticalSwitch::draw(CDrawContext* context) {
    drawStripImage(background, context, size, offset, frameForValue(maxPositions),
                   heightOfOneImage);
}

CMouseEventResult CVerticalSwitch::onMouseDown(CPoint& where, const long& buttons) {
    if (const CMouseEventResult start = beginDragEdit(buttons); start != kMouseEventHandled)
        return start;
    // Handling the press as a move selects the band under the pointer at once, so a click alone
    // sets the position.
    return onMouseMoved(where, buttons);
}

CMouseEventResult CVerticalSwitch::onMouseMoved(CPoint& where, const long& buttons) {
    if (!(buttons & kLButton)) return kMouseEventHandled;
    changeValue(static_cast<float>(vmin + positionAt(where) * (vmax - vmin)));
    return kMouseEventHandled;
}

double CVerticalSwitch::positionAt(const CPoint& where) const {
    // Guards the division by maxPositions - 1 and a zero band height.
    if (maxPositions <= 1 || heightOfOneImage <= 0) return 0.0;
    const double step = static_cast<double>(heightOfOneImage) / maxPositions;
    // With an image height of 60 and 3 positions the bands are 20 pixels high; a pointer 45 pixels
    // below the top is in band 2, giving value 2 / 2 = 1.
    const double band = std::trunc(static_cast<double>(where.v - size.top) / step);
    // Points above the first band or below the last one pin to the first or last position.
    return std::clamp(band / static_cast<double>(maxPositions - 1), 0.0, 1.0);
}

CMouseEventResult CVerticalSwitch::onMouseUp(CPoint& /*where*/, const long& /*buttons*/) {
    endEdit();
    return kMouseEventHandled;
}

// --- CMovieBitmap ---

CMovieBitmap::CMovieBitmap(const CRect& rect, CControlListener* owner, long id, long images,
                           CCoord imageHeight, CBitmap* bitmap, const CPoint& origin)
    : CControl(rect, owner, id, bitmap), subPixmaps(images), heightOfOneImage(imageHeight),
      offset(origin) {}

void CMovieBitmap::draw(CDrawContext* context) {
    // It overrides no mouse handler, so only setValue changes the image it shows.
    drawStripImage(background, context, size, offset, frameForValue(subPixmaps), heightOfOneImage);
}
