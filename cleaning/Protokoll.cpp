#include "cleaning/Protokoll.h"

#include <QVBoxLayout>

Protokoll::Protokoll() : SingleWindow(this)
{
    setWindowTitle(QStringLiteral("Protokoll"));
    resize(300, 180);
    ProtokollText = new TextArea(this);
    ProtokollText->setObjectName(QStringLiteral("ProtokollText"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ProtokollText);
}
