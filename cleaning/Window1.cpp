#include "cleaning/Window1.h"

#include "core/Language.h"

Window1::Window1() : SingleWindow(this)
{
    setWindowTitle(Language::langTitel());
    auto *content = new QWidget(this);
    setCentralWidget(content);
    content->setFixedSize(215, 303);
    ProtokollText = new TextArea(content);
    ProtokollText->setObjectName(QStringLiteral("ProtokollText"));
    ProtokollText->hide();
}
