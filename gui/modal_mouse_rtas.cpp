// The older generation's modal mouse, the whole path of a press from the
// host's call to the release, in the order it runs.
//
// Who calls: the host's window takes the clicks (the editor's X11 window does
// not ask for them) and the host calls the view's __mouseDeprecated(x, y),
// window coordinates, on its user-interface thread, the one that opened the
// editor. Everything below runs on that thread, inside that call: it returns
// once the button is let go.
//
// The path: __mouseDeprecated makes a context for the frame and hands the
// press to the frame's single modal entry, mouse(context, where, buttons),
// with the buttons held now (-1). A container passes it to the front-most
// enabled view under the point; a control remembers the context so that its
// listener hears of its changes through it; a view runs its handlers: the
// press, then, while the left button stays down, a move for every reading of
// the pointer with an idle pass after each (the editor redraws, the host
// idles), then the release at the last reading. Controls that replace mouse
// with tracking of their own follow the pointer with followPointer.
//
// How the pointer is followed: every reading of the buttons
// (CDrawContext::getMouseButtons) reads the pointer anew through the frame. A
// window frame asks the X server (PlatformWindow::queryPointer); a display
// that cannot be asked reads as released, so no loop waits on it. An
// off-screen frame takes the next state of its script (setScriptedPointer),
// and once the script is used up the buttons read as released where the
// pointer last was. The location is the one the last reading found.
//
// The mouse word (gui/mouse.h): left button 1, shift 8, control 16, alt 32,
// Super 64. The reset gesture, left button with control, is 17.
#include "gui/control.h"
#include "gui/draw_context.h"
#include "gui/editor.h"
#include "gui/frame.h"
#include "gui/view.h"

#include <utility>

VstInt32 AEffGUIEditor::__mouseDeprecated(VstInt32 x, VstInt32 y) {
    // A frame whose window is gone (its display lost) takes no presses.
    if (!frame || !frame->isOpen()) return 0;
    CDrawContext context(frame, nullptr, systemWindow);
    CPoint where(x, y);
    frame->mouse(&context, where.limit());
    return 1;
}

void CViewContainer::mouse(CDrawContext* context, CPoint& where, long buttons) {
    CView* target = getViewAt(where);
    if (!target) return;
    CPoint local = toChildSpace(target, where);
    // The handler may take the view out of this container.
    target->remember();
    target->mouse(context, local, buttons);
    target->forget();
}

void CControl::mouse(CDrawContext* context, CPoint& where, long buttons) {
    CDrawContext* outer = mouseContext;
    mouseContext = context;
    CView::mouse(context, where, buttons);
    mouseContext = outer;
}

void CView::mouse(CDrawContext* context, CPoint& where, long buttons) {
    if (!context || !mouseEnabled) return;
    if (buttons == -1) buttons = context->getMouseButtons();
    CPoint point = where;
    if (onMouseDown(point, buttons) != kMouseEventHandled) return;
    long now = buttons;
    while ((now = context->getMouseButtons()) & kLButton) {
        getMouseLocation(context, point);
        onMouseMoved(point, now);
        doIdleStuff();
    }
    getMouseLocation(context, point);
    onMouseUp(point, now);
}

bool CView::followPointer(CDrawContext* context, CPoint& where, long held) {
    doIdleStuff();
    if (context->getMouseButtons() != held) return false;
    getMouseLocation(context, where);
    return true;
}

void CView::getMouseLocation(CDrawContext* context, CPoint& where) const {
    if (!context) return;
    where = context->getMouseLocation();
    const CRect inFrame = getFrameRect();
    where.offset(size.left - inFrame.left, size.top - inFrame.top);
}

void CView::doIdleStuff() {
    if (frame && frame->getEditor()) frame->getEditor()->doIdleStuff();
}

long CDrawContext::getMouseButtons() {
    return frame ? frame->pollPointer() : 0;
}

CPoint CDrawContext::getMouseLocation() const {
    return frame ? frame->getPointerLocation() : CPoint();
}

long CFrame::pollPointer() {
    if (window) {
        CPoint where;
        long buttons = 0;
        // A window that cannot be asked (its display gone) reads as released,
        // so that no tracking loop waits on it.
        if (window->queryPointer(where, buttons))
            pointer = {where.limit(), buttons};
        else
            pointer.buttons = 0;
    } else if (!script.empty()) {
        pointer = script.front();
        pointer.where.limit();
        script.pop_front();
    } else {
        pointer.buttons = 0;
    }
    return pointer.buttons;
}

void CFrame::setScriptedPointer(std::deque<PointerState> states) {
    script = std::move(states);
}
