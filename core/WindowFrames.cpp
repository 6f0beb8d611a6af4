#include "core/WindowFrames.h"

#include "platform/JsonStore.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace WindowFrames {

namespace {
const char titleProperty[] = "pxFrameTitle";

// Saves the frame of the window it watches when the window hides or closes.
class Saver : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Hide || event->type() == QEvent::Close) {
            auto *w = static_cast<QWidget *>(watched);
            const QString title = w->property(titleProperty).toString();
            if (!title.isEmpty() && w->isWindow())
                save(w, title);
        }
        return false;
    }
};

// A frames file that cannot be read is put aside without a word (the frames are only a
// convenience), so it is not read again at every window. False when it is still in the way: it is
// then never written over, nor through (it may be a link to a device).
bool load(JsonStore &store)
{
    return store.load() != JsonStore::Load::Unreadable || !store.setAside().isEmpty();
}
} // namespace

QString filePath()
{
    return JsonStore::configDir() + QStringLiteral("/window-frames.json");
}

void save(QWidget *window, const QString &title)
{
    if (!window || title.isEmpty())
        return;
    JsonStore store(filePath());
    if (!load(store))
        return;
    store.setValue(title, QString::fromLatin1(window->saveGeometry().toBase64()));
    store.sync();
}

bool restore(QWidget *window, const QString &title)
{
    if (!window || title.isEmpty())
        return false;
    JsonStore store(filePath());
    load(store);
    const auto saved = store.stringValue(title);
    return saved && window->restoreGeometry(QByteArray::fromBase64(saved->toLatin1()));
}

void autosave(QWidget *window, const QString &title)
{
    if (!window)
        return;
    const bool watched = !window->property(titleProperty).toString().isEmpty();
    window->setProperty(titleProperty, title);
    restore(window, title);
    if (!watched)
        window->installEventFilter(new Saver(window));
}

} // namespace WindowFrames
