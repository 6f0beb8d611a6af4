#pragma once

#include <QString>

class QWidget;

// Window frames saved by window title in a file of their own (config folder / window-frames.json).
namespace WindowFrames {
// Gives window the frame saved under title, if any, and from now on saves its frame under that title
// whenever it is hidden or closed. A later call for the same window changes the title it saves under.
void autosave(QWidget *window, const QString &title);
// Saves window's frame under title now.
void save(QWidget *window, const QString &title);
// Restores the frame saved under title; false when none is saved.
bool restore(QWidget *window, const QString &title);
QString filePath();
} // namespace WindowFrames
