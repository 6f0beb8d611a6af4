/*
 * Holds the process's single listener. A span calls it when created and when destroyed, but only
 * if one was set at creation and, at the end, is still set.
 */
#include "platform/Probe.h"

namespace {
Probe::Listener &listener()
{
    static Probe::Listener l;
    return l;
}
} // namespace

namespace Probe {

void setListener(Listener l)
{
    listener() = std::move(l);
}

Span::Span(Kind kind, const QString &what) : m_kind(kind), m_listened(bool(listener()))
{
    if (m_listened) {
        m_what = what;
        listener()(m_kind, m_what, false);
    }
}

Span::~Span()
{
    if (m_listened && listener())
        listener()(m_kind, m_what, true);
}

} // namespace Probe
