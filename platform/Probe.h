#pragma once

#include <QString>

#include <functional>

// Spans of work that a benchmark times from outside the application code: the shell object marks each
// command line it runs, the tree deletion each tree. Nothing listens in the application, where a span
// costs one test.
namespace Probe {
enum class Kind { Command, TreeDeletion };
// Called on the thread doing the work, when a span begins (ended false) and when it ends.
using Listener = std::function<void(Kind kind, const QString &what, bool ended)>;
// An empty listener stops listening.
void setListener(Listener listener);

class Span {
public:
    Span(Kind kind, const QString &what);
    ~Span();
    Span(const Span &) = delete;
    Span &operator=(const Span &) = delete;

private:
    Kind m_kind;
    QString m_what; // held only while someone listens
    bool m_listened;
};
} // namespace Probe
