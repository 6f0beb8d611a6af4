#include "settings/SettingsControls.h"

#include <QWidget>

namespace SettingsControls {

QCheckBox *makeCheckBox(QWidget *page, const char *name, const QString &caption)
{
    auto *box = new QCheckBox(page);
    box->setObjectName(QLatin1String(name));
    // A check box shows its caption as it stands; no mnemonic, no markup.
    QString plain = caption;
    box->setText(plain.replace(u'&', QLatin1String("&&")));
    box->setChecked(false);
    return box;
}

} // namespace SettingsControls
