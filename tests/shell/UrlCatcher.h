#pragma once

#include <QList>
#include <QObject>
#include <QUrl>

// Records the addresses handed to the desktop (QDesktopServices::setUrlHandler with "open").
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};
