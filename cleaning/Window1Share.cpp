// The share button's menu: the desktop's services for the product's short link.
#include "cleaning/SharingServicePicker.h"
#include "cleaning/Window1.h"

#include "platform/Errors.h"

void Window1::Share(Canvas *anchor, const std::shared_ptr<SharingServiceItems> &items)
{
    // Each share makes a new picker; the last one is released. The new one is kept even when the
    // share fails below, as it is made first.
    if (picker)
        picker->deleteLater();
    auto *shown = new SharingServicePicker(items, this);
    picker = shown;
    throwIfNil(!anchor, "Window1.Share: no view to anchor the share menu");
    // The menu hangs from the share button itself, so it stays with the window.
    shown->showRelativeToRect(QRectF(anchor->rect()), anchor, SharingServicePicker::MaxYEdge);
}
