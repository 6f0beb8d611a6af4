#pragma once

#include <QPointer>
#include <QWidget>

// A window class that exists at most once. W::instance() returns the open window or makes one.
// The window records itself before its controls are built, so a request made while it is
// being built gets that very window; closing it deletes it, and the next request makes a new one.
template <class W> class SingleWindow {
public:
    static W *instance()
    {
        if (!slot())
            new W;
        return slot();
    }
    // The open window, or nullptr; never creates one.
    static W *existing() { return slot(); }

protected:
    explicit SingleWindow(W *self)
    {
        slot() = self;
        self->setAttribute(Qt::WA_DeleteOnClose);
    }

private:
    static QPointer<W> &slot()
    {
        static QPointer<W> p;
        return p;
    }
};
