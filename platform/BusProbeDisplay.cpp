/*
 * Reads the accessibility bus address that an X server's root window publishes. The address is
 * read from the X connection the GUI application already holds. It returns empty when the
 * application is not a QGuiApplication on X, when the display's screen does not exist, or when the
 * atom or property is missing.
 */
#include "platform/BusProbe.h"

#include <QGuiApplication>

#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace BusProbe {

QString accessibilityBusOfDisplay()
{
    // The native X11 interface exists only on the xcb platform, so on Wayland or other platforms
    // this chain ends in null and no address is returned.
    const auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    const auto *x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *c = x11 ? x11->connection() : nullptr;
    if (!c)
        return {};
    // The root window of the screen the display names, as the toolkit takes it.
    char *host = nullptr;
    int display = 0, screenNumber = 0;
    // Passing null reads the DISPLAY environment variable; if it cannot be parsed, screen 0 is
    // used, so ":0.1" picks the second root.
    if (!xcb_parse_display(nullptr, &host, &display, &screenNumber))
        screenNumber = 0;
    // xcb_parse_display allocates the host name, and only the screen number is needed here.
    std::free(host);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The loop stops early when the screens run out, and the check below then rejects a screen
    // number larger than the server has.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0)
        return {};
    const char name[] = "AT_SPI_BUS";
    // only_if_exists is 1, so the atom is never created; if no one has set the property,
    // XCB_ATOM_NONE comes back.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr), &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return {};
    // The length the toolkit reads, in 32-bit units.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(
            c, xcb_get_property(c, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 128), nullptr),
        &std::free);
    // A reply of another type, or none when the property is absent, gives an empty address; 128
    // units cap the value at 512 bytes.
    if (!property || property->type != XCB_ATOM_STRING)
        return {};
    // The value length is in bytes for an 8-bit STRING property, so the text is taken exactly as
    // stored, with no terminator assumed.
    return QString::fromLatin1(static_cast<const char *>(xcb_get_property_value(property.get())),
                               xcb_get_property_value_length(property.get()));
}

} // namespace BusProbe
