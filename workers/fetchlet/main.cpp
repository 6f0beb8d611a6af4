// The fetch helper: fetches the address it is given and writes the reply as frames to stdout.
// Trusted certificates (PEM), if any, come on stdin.
#include "workers/Fetchlet.h"

#include <QCoreApplication>
#include <QFile>
#include <QUrl>

#include <cstdio>
#include <unistd.h>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: Fetchlet URL\n");
        return 2;
    }
    QFile in, out;
    if (!in.open(STDIN_FILENO, QIODevice::ReadOnly) ||
        !out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered))
        return 2;
    const QByteArray caCertificates = in.readAll();
    Fetchlet fetch(&out);
    QObject::connect(&fetch, &Fetchlet::done, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    fetch.start(QUrl::fromEncoded(argv[1], QUrl::StrictMode), caCertificates);
    return app.exec();
}
