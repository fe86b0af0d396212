// The older generation's drawing on the host's request: a context made for a
// frame draws on its surface, and the frame draws and shows an area, or a
// view's, through it (the editor's __drawDeprecated comes here).
#include "gui/draw_context.h"
#include "gui/frame.h"
#include "gui/frame_regions.h"

namespace {
cairo_surface_t* surfaceOf(CFrame* frame) {
    return frame ? frame->getSurface() : nullptr;
}
} // namespace

CDrawContext::CDrawContext(CFrame* owner, void* /*systemContext*/, void* /*hostWindow*/)
    : CDrawContext(surfaceOf(owner) ? surfaceOf(owner)
                                    : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0)) {
    frame = owner;
    if (!surfaceOf(owner)) ownSurface.reset(cairo_get_target(cairo));
}

void CFrame::drawRect(CDrawContext* context, const CRect& area) {
    if (!surface || !context) return;
    CRect bounded = area;
    bounded.bound(size);
    if (bounded.isEmpty()) return;
    paint(*context, bounded);
    RegionHolder shown{cairo_region_create()};
    addRect(shown.region, bounded, size);
    present(shown.region);
}

void CFrame::draw(CView* view) {
    if (!surface) return;
    CDrawContext context(surface);
    drawRect(&context, view && view->getFrame() == this ? view->getFrameRect() : size);
}
