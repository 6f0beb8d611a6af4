#include "core/MenuBar1.h"

#include "core/Language.h"
#include "core/Notifications.h"
#include "core/Pictures.h"
#include "platform/Errors.h"
#include "platform/Guard.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QStyle>
#include <QStyleOptionMenuItem>
#include <QTextEdit>
#include <QWindow>

// The update module's text of the update item; the key follows the text convention.
static QString langAppUpdate()
{
    return Localization::lookup(QStringLiteral("UpdateLanguage.langAppUpdate"),
                                QStringLiteral("&Check for update"), QString());
}

namespace {
// A window's bar. While it holds the keyboard (after F10, a menu's mnemonic, or Escape out of an
// open menu) its current title is drawn as an open one is, so the user sees where the keyboard is.
class WindowMenuBar : public QMenuBar {
public:
    explicit WindowMenuBar(QWidget *window) : QMenuBar(window)
    {
        // The control of this window that had the keyboard before the bar took it.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
            if (now == this && old && old != this && old->window() == this->window())
                m_before = old;
        });
    }

protected:
    void initStyleOption(QStyleOptionMenuItem *option, const QAction *action) const override
    {
        QMenuBar::initStyleOption(option, action);
        if (hasFocus() && action == activeAction() && (option->state & QStyle::State_Selected))
            option->state |= QStyle::State_Sunken;
    }
    void focusInEvent(QFocusEvent *event) override
    {
        QMenuBar::focusInEvent(event);
        update();
    }
    void focusOutEvent(QFocusEvent *event) override
    {
        QMenuBar::focusOutEvent(event);
        // Another window took the keyboard while the bar held it, which ends the bar's hold without
        // handing the keyboard back: the window would give it to the bar again when it comes back to
        // the front, and the bar, holding no menu, would take every Escape and Return meant for the
        // window. The window keeps the control that had it before instead, else none.
        if (event->reason() == Qt::ActiveWindowFocusReason && window()->focusWidget() == this) {
            if (m_before && m_before->window() == window() && m_before->isEnabled())
                m_before->setFocus(Qt::OtherFocusReason);
            else
                clearFocus();
        }
        update();
    }

private:
    QPointer<QWidget> m_before;
};

bool isTextControl(const QObject *o)
{
    return qobject_cast<const QLineEdit *>(o) || qobject_cast<const QPlainTextEdit *>(o) ||
           qobject_cast<const QTextEdit *>(o);
}
} // namespace

MenuBar1 *MenuBar1::instance()
{
    // Never released: the bar lives until the process ends.
    static MenuBar1 *bar = [] {
        auto *b = new MenuBar1;
        b->Constructor();
        return b;
    }();
    return bar;
}

MenuBar1::MenuBar1()
{
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::focusWindowChanged, this, &MenuBar1::updateEnabled);
        if (auto *widgets = qobject_cast<QApplication *>(app)) {
            connect(widgets, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
                if (now && !isMenuWidget(now))
                    m_lastFocus = now;
                // The bar gave the keyboard to another control than the text control it took it
                // from (a click elsewhere): that control has lost the focus after all.
                if (m_heldText && old && isMenuWidget(old) && now && !isMenuWidget(now)) {
                    const QPointer<QWidget> held = std::exchange(m_heldText, nullptr);
                    if (held != now) {
                        QFocusEvent out(QEvent::FocusOut, Qt::OtherFocusReason);
                        QCoreApplication::sendEvent(held, &out);
                    }
                }
                updateEnabled();
            });
            widgets->installEventFilter(this);
        }
    }
}

bool MenuBar1::eventFilter(QObject *watched, QEvent *event)
{
    // A window whose bar went to the desktop's global menu is about to go: its bar would tell the
    // registrar, and wait.
    if (event->type() == QEvent::Close && watched->isWidgetType()) {
        const QMenuBar *bar = barOf(static_cast<QWidget *>(watched));
        if (bar && bar->isNativeMenuBar() && askGlobalMenu() == GlobalMenu::GivenUp)
            keepOwnBars();
    }
    // A bar that takes the keyboard takes the focus from the control that had it. A text control
    // would take that for the end of its use: a text field drops its selection, a list's cell editor
    // commits and closes. The control is told what a menu opened with the mouse tells it: a popup
    // has the keyboard for a while. Delivered to the control alone, past the filters that would end
    // an edit, as the mouse's popup does; the bar gives the focus back when it is done.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent *>(event)->reason() == Qt::MenuBarFocusReason && isTextControl(watched)) {
        QFocusEvent popup(QEvent::FocusOut, Qt::PopupFocusReason);
        watched->event(&popup);
        m_heldText = static_cast<QWidget *>(watched);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MenuBar1::Constructor()
{
    Untitled0();
    Untitled1();
    Untitled2();
    Untitled3();
    Untitled4();
    updateEnabled();
}

void MenuBar1::Untitled0()
{
    addMenu(QStringLiteral("FileMenu"), Language::langMnuAblage());
    const QString file = QStringLiteral("FileMenu");
    addItem(file, QStringLiteral("AboutMenu"), Kind::ApplicationMenu, Language::langMnuAbout(),
            QStringLiteral("Cmd+i"), &PurvanexSilver16);
    addItem(file, QStringLiteral("SettingsMenu"), Kind::ApplicationMenu, Language::langMnuSettings(),
            QStringLiteral("Cmd+,"), &OptionsRahmen16);
    addItem(file, QStringLiteral("MnuOpenVolume"), Kind::Plain, Language::langOpenVolume(),
            QStringLiteral("Cmd+O"), &PurvanexSilver16);
    addItem(file, QStringLiteral("MnuVolumeInfo"), Kind::Plain, Language::langVolumeInformation(),
            QStringLiteral("Cmd+v"), &Info_w16);
    // Not localized, by design.
    addItem(file, QStringLiteral("FileQuit"), Kind::Quit, QStringLiteral("&Beenden"), QStringLiteral("Cmd+Q"),
            &quit16);
}

void MenuBar1::Untitled1()
{
    const QString edit = QStringLiteral("EditMenu");
    addMenu(edit, Language::langMnuEdit());
    addItem(edit, QStringLiteral("EditUndo"), Kind::Plain, Language::langMnuUndo(), QStringLiteral("Cmd+Z"));
    addItem(edit, QStringLiteral("UntitledMenu1"), Kind::Separator, QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditCut"), Kind::Plain, Language::langMnuCut(), QStringLiteral("Cmd+X"));
    addItem(edit, QStringLiteral("EditCopy"), Kind::Plain, Language::langMnuCopy(), QStringLiteral("Cmd+C"));
    addItem(edit, QStringLiteral("EditPaste"), Kind::Plain, Language::langMnuPaste(),
            QStringLiteral("Cmd+V"));
    addItem(edit, QStringLiteral("EditClear"), Kind::Plain, Language::langMnuDelete());
    addItem(edit, QStringLiteral("UntitledMenu0"), Kind::Separator, QStringLiteral("-"));
    addItem(edit, QStringLiteral("EditSelectAll"), Kind::Plain, Language::langMnuSelectAll(),
            QStringLiteral("Cmd+A"));
}

void MenuBar1::Untitled2()
{
    addMenu(QStringLiteral("MnuView"), Language::langView());
}

void MenuBar1::Untitled3()
{
    addMenu(QStringLiteral("MnuWindow"), Language::langWindow());
    addItem(QStringLiteral("MnuWindow"), QStringLiteral("MnuWindow1"), Kind::Plain, Language::langTitel(),
            QStringLiteral("Cmd+1"), &PurvanexSilver16);
}

void MenuBar1::Untitled4()
{
    const QString help = QStringLiteral("ZindrelMenu");
    const QString share = QStringLiteral("MnuShareThis");
    addMenu(help, Language::langMnuHelp());
    addItem(help, QStringLiteral("MnuHelpBook"), Kind::Plain, Language::langMnuHelpBook(),
            QStringLiteral("Cmd+?"), &helpBlauWeiss16);
    addItem(help, QStringLiteral("MnuNewInThisRelease"), Kind::Plain, Language::langMnuNewInThisRelease(),
            QString(), &PurvanexSilver16);
    addItem(help, QStringLiteral("MnuCheckForUpdate"), Kind::Plain, langAppUpdate(), QString(),
            &PurvanexSilver16);
    addItem(help, QStringLiteral("UntitledSeparator0"), Kind::Separator, QStringLiteral("-"));
    addItem(help, QStringLiteral("ZindrellangOpenKorvatekHomepage"), Kind::Plain,
            Language::langOpenKorvatekHomepage(), QString(), &ZindrelQuadrat16);
    addItem(help, QStringLiteral("MnuPrivacyPolicy"), Kind::Plain, Language::langPrivacyPolicy(), QString(),
            &Lock16);
    addItem(help, QStringLiteral("MnuProductPage"), Kind::Plain, Language::langProductPage(), QString(),
            &PurvanexSilver16);
    addSubmenu(help, share, Language::langShareThis(), &Share16);
    addItem(share, QStringLiteral("MnuShareTwitter"), Kind::Plain, Language::langShareOnTwitter(), QString(),
            &twitter16);
    addItem(share, QStringLiteral("MnuShareFacebook"), Kind::Plain, Language::langShareOnFacebook(),
            QString(), &facebook16);
    addItem(share, QStringLiteral("UntitledSeparator1"), Kind::Separator, QStringLiteral("-"));
    addItem(share, QStringLiteral("MnuFollowOnTwitter"), Kind::Plain, Language::langFollowOnTwitter(),
            QString(), &twitter16);
    addItem(share, QStringLiteral("MnuLikeOnFacebook"), Kind::Plain, Language::langLikeOnFacebook(),
            QString(), &facebook16);
    addItem(help, QStringLiteral("UntitledSeparator"), Kind::Separator, QStringLiteral("-"));
    addItem(help, QStringLiteral("MnuRequestFeature"), Kind::Plain, Language::langMnuRequestFeature(),
            QString(), &ZindrelQuadrat16);
    addItem(help, QStringLiteral("MnuGetSupport"), Kind::Plain, Language::langMnuReportProblem(), QString(),
            &ZindrelQuadrat16);
}

// ---- building

void MenuBar1::addMenu(const QString &name, const QString &text)
{
    // Menus are shared by every bar, so their titles and icons change in all windows at once.
    auto *menu = new QMenu(text);
    menu->setObjectName(name);
    connect(menu, &QMenu::aboutToShow, this, &MenuBar1::updateEnabled);
    Item item;
    item.name = name;
    item.kind = Kind::Menu;
    item.menu = menu;
    item.action = menu->menuAction();
    item.action->setObjectName(name);
    append(item);
}

void MenuBar1::addSubmenu(const QString &parent, const QString &name, const QString &text, QPixmap (*icon)())
{
    auto *menu = new QMenu(text);
    menu->setObjectName(name);
    Item item;
    item.name = name;
    item.kind = Kind::Submenu;
    item.menu = menu;
    item.parent = parent;
    item.action = menu->menuAction();
    item.action->setObjectName(name);
    if (icon)
        item.action->setIcon(QIcon(icon()));
    find(parent).menu->addMenu(menu);
    append(item);
}

void MenuBar1::addItem(const QString &parent, const QString &name, Kind kind, const QString &text,
                       const QString &shortcut, QPixmap (*icon)())
{
    // The parent is looked up by name for every item, as the bar is built from names alone.
    QMenu *parentMenu = find(parent).menu;
    throwIfNil(!parentMenu, "menu item parent");
    Item item;
    item.name = name;
    item.kind = kind;
    item.parent = parent;
    item.shortcut = shortcut;
    // A separator is a line only: styles draw a separator's text as a heading beside the line.
    auto *action = new QAction(kind == Kind::Separator ? QString() : text, this);
    action->setObjectName(name);
    action->setVisible(true);
    if (kind == Kind::Separator) {
        action->setSeparator(true);
    } else {
        if (icon)
            action->setIcon(QIcon(icon()));
        action->setIconVisibleInMenu(true);
        // Keys work in every window of the application, as with a global menu bar; a disabled item takes
        // no key, and a focused text field keeps its own editing keys.
        action->setShortcutContext(Qt::ApplicationShortcut);
        action->setMenuRole(kind == Kind::Quit              ? QAction::QuitRole
                            : kind == Kind::ApplicationMenu ? QAction::ApplicationSpecificRole
                                                            : QAction::NoRole);
        connect(action, &QAction::triggered, this, [this, name] { dispatch(name); });
        connect(action, &QAction::changed, this, &MenuBar1::assignShortcuts);
    }
    item.action = action;
    parentMenu->addAction(action);
    append(item);
}

void MenuBar1::append(Item item)
{
    m_index.insert(item.name, int(m_items.size()));
    m_items.append(item);
}

QMenuBar *MenuBar1::install(QWidget *window)
{
    throwIfNil(!window, "window for the menu bar");
    // The toolkit tells the desktop's menu registrar of the new bar, and waits for its answer.
    if (askGlobalMenu() == GlobalMenu::GivenUp)
        keepOwnBars();
    auto *bar = new WindowMenuBar(window);
    bar->setObjectName(QStringLiteral("MenuBar1"));
    // Each window carries its own bar; tight items keep all five menus visible on the narrow main window.
    bar->setStyleSheet(QStringLiteral("QMenuBar { spacing: 0px; } QMenuBar::item { padding: 2px 3px; }"));
    for (const Item &item : std::as_const(m_items))
        if (item.kind == Kind::Menu)
            bar->addMenu(item.menu);
    // F10 opens the first menu, as on the desktops this runs on; the arrow keys go on from there. A bar
    // that takes the place of another takes its key too: two would leave the key to neither.
    const QString f10Name = QStringLiteral("MenuBar1.F10");
    delete window->findChild<QShortcut *>(f10Name, Qt::FindDirectChildrenOnly);
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), window);
    f10->setObjectName(f10Name);
    f10->setContext(Qt::WindowShortcut);
    connect(f10, &QShortcut::activated, bar, [bar] {
        if (!bar->actions().isEmpty() && bar->isVisible())
            bar->setActiveAction(bar->actions().constFirst());
    });
    if (auto *main = qobject_cast<QMainWindow *>(window))
        main->setMenuBar(bar);
    else if (window->layout())
        window->layout()->setMenuBar(bar);
    m_bars.append(bar);
    updateEnabled();
    return bar;
}

void MenuBar1::keepOwnBars()
{
    const QList<QPointer<QMenuBar>> bars = m_bars;
    for (const QPointer<QMenuBar> &bar : bars) {
        if (!bar || !bar->isNativeMenuBar())
            continue;
        QWidget *window = bar->parentWidget();
        m_bars.removeAll(bar);
        // Out of its window (whose layout lets go of it) but never deleted: the toolkit tells the
        // registrar of a bar that goes, and waits.
        bar->setParent(nullptr);
        m_handedOver.append(bar);
        if (window)
            install(window);
    }
}

void MenuBar1::serveKeys(QWidget *window)
{
    throwIfNil(!window, "window for the menu keys");
    // An item's key works while one of the widgets that carry the item is shown; the window carries
    // them all, as the bar of another window would.
    for (const Item &item : std::as_const(m_items))
        if (isCommand(item.kind) || item.kind == Kind::Quit)
            window->addAction(item.action);
}

QMenuBar *MenuBar1::barOf(const QWidget *window)
{
    if (!window)
        return nullptr;
    for (const QPointer<QMenuBar> &bar : std::as_const(instance()->m_bars))
        if (bar && bar->parentWidget() == window)
            return bar;
    return nullptr;
}

// ---- lookup

const MenuBar1::Item &MenuBar1::find(const QString &name) const
{
    const auto it = m_index.constFind(name);
    if (it == m_index.constEnd())
        throw NilObjectException("no menu item named " + name.toStdString());
    return m_items[*it];
}

QAction *MenuBar1::item(const QString &name) const
{
    return find(name).action;
}

QMenu *MenuBar1::menu(const QString &name) const
{
    QMenu *m = find(name).menu;
    throwIfNil(!m, "menu");
    return m;
}

MenuBar1::Kind MenuBar1::kind(const QString &name) const
{
    return find(name).kind;
}

QString MenuBar1::shortcutText(const QString &name) const
{
    return find(name).shortcut;
}

QStringList MenuBar1::menuNames() const
{
    QStringList out;
    for (const Item &item : m_items)
        if (item.kind == Kind::Menu)
            out << item.name;
    return out;
}

QStringList MenuBar1::childNames(const QString &menuName) const
{
    QStringList out;
    for (const Item &item : m_items)
        if (item.parent == menuName)
            out << item.name;
    return out;
}

QStringList MenuBar1::allNames() const
{
    QStringList out;
    for (const Item &item : m_items)
        out << item.name;
    return out;
}

QKeySequence MenuBar1::keyFor(const QString &shortcutText)
{
    static const QString prefix = QStringLiteral("Cmd+");
    if (!shortcutText.startsWith(prefix) || shortcutText.size() != prefix.size() + 1)
        return {};
    // The command key is Ctrl here; a letter means its key whatever its case.
    const QChar key = shortcutText.back().toUpper();
    return QKeySequence(QStringLiteral("Ctrl+") + key);
}

// ---- handlers

void MenuBar1::AddMenuHandler(QObject *owner, const QString &name, Handler handler)
{
    throwIfNil(!owner, "menu handler owner");
    MenuBar1 *bar = instance();
    for (Binding &b : bar->m_bindings) {
        if (b.owner == owner && b.name == name) {
            b.handler = std::move(handler);
            bar->updateEnabled();
            return;
        }
    }
    const bool known = std::any_of(bar->m_bindings.cbegin(), bar->m_bindings.cend(),
                                   [owner](const Binding &b) { return b.owner == owner; });
    bar->m_bindings.append(Binding{owner, name, std::move(handler)});
    if (!known)
        connect(owner, &QObject::destroyed, bar, [bar, owner] { bar->forgetOwner(owner); });
    bar->updateEnabled();
}

void MenuBar1::forgetOwner(QObject *owner)
{
    m_bindings.removeIf([owner](const Binding &b) { return b.owner.isNull() || b.owner == owner; });
    updateEnabled();
}

QWidget *MenuBar1::frontWindow() const
{
    if (QWidget *active = QApplication::activeWindow())
        return active;
    // No window has the focus (no window manager, or the application is in the background): the
    // window that had it last, else the window that got a bar last, as long as it is shown.
    if (m_lastActive && m_lastActive->isVisible())
        return m_lastActive;
    for (auto it = m_bars.crbegin(); it != m_bars.crend(); ++it)
        if (*it && (*it)->window()->isVisible())
            return (*it)->window();
    return nullptr;
}

QList<QObject *> MenuBar1::chain() const
{
    QList<QObject *> out;
    if (QWidget *front = frontWindow()) {
        QWidget *focus = QApplication::focusWidget();
        // A menu opened from the keyboard takes the focus (the bar, or its open menu); its commands
        // still mean the control that had the focus before.
        if ((focus && isMenuWidget(focus)) || (!focus && QApplication::activePopupWidget()))
            focus = m_lastFocus;
        for (QWidget *w = (focus && focus->window() == front) ? focus : front; w; w = w->parentWidget()) {
            out << w;
            if (w == front)
                break;
        }
    }
    if (QCoreApplication::instance())
        out << QCoreApplication::instance();
    return out;
}

namespace {
// The Edit commands a focused text field or text area carries out itself, as text controls do on
// every desktop: whether it can now (run false), or doing it (run true).
bool textCommand(QObject *owner, const QString &name, bool run)
{
    bool readOnly = false, selection = false, empty = true, undo = false;
    if (auto *line = qobject_cast<QLineEdit *>(owner)) {
        readOnly = line->isReadOnly();
        undo = line->isUndoAvailable();
        // A password never leaves its field.
        selection = line->hasSelectedText() && line->echoMode() == QLineEdit::Normal;
        empty = line->text().isEmpty();
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(owner)) {
        readOnly = plain->isReadOnly();
        undo = plain->document()->isUndoAvailable();
        selection = plain->textCursor().hasSelection();
        empty = plain->document()->isEmpty();
    } else if (auto *rich = qobject_cast<QTextEdit *>(owner)) {
        readOnly = rich->isReadOnly();
        undo = rich->document()->isUndoAvailable();
        selection = rich->textCursor().hasSelection();
        empty = rich->document()->isEmpty();
    } else {
        return false;
    }
    const QClipboard *clipboard = QGuiApplication::clipboard();
    // The item, whether the control can do it now, and its slot of that name (common to all three).
    const struct {
        const char *item;
        bool possible;
        const char *slot;
    } commands[] = {
        {"EditUndo", undo && !readOnly, "undo"},
        {"EditCopy", selection, "copy"},
        {"EditSelectAll", !empty, "selectAll"},
        {"EditCut", selection && !readOnly, "cut"},
        {"EditPaste", !readOnly && clipboard && !clipboard->text().isEmpty(), "paste"},
        {"EditClear", selection && !readOnly, nullptr},
    };
    for (const auto &c : commands) {
        if (name != QLatin1String(c.item))
            continue;
        if (!c.possible || !run)
            return c.possible;
        if (c.slot)
            QMetaObject::invokeMethod(owner, c.slot);
        else if (auto *line = qobject_cast<QLineEdit *>(owner))
            line->del();
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(owner))
            plain->textCursor().removeSelectedText();
        else
            qobject_cast<QTextEdit *>(owner)->textCursor().removeSelectedText();
        return true;
    }
    return false;
}
} // namespace

const MenuBar1::Binding *MenuBar1::bindingFor(QObject *owner, const QString &name) const
{
    for (const Binding &b : m_bindings)
        if (b.owner == owner && b.name == name && b.handler)
            return &b;
    return nullptr;
}

bool MenuBar1::handledNow(const QString &name) const
{
    const QList<QObject *> owners = chain();
    return std::any_of(owners.cbegin(), owners.cend(), [&](QObject *o) {
        return bindingFor(o, name) != nullptr || textCommand(o, name, false);
    });
}

bool MenuBar1::trigger(const QString &name)
{
    const Item &item = find(name);
    if (item.kind == Kind::Quit) {
        // The quit item is served by the application itself: windows close, then the loop ends.
        leaveSessionBus();
        QApplication::closeAllWindows();
        QCoreApplication::quit();
        return true;
    }
    for (QObject *owner : chain()) {
        const Binding *b = bindingFor(owner, name);
        if (!b) {
            if (textCommand(owner, name, true))
                return true;
            continue;
        }
        // A copy: the handler may rebind or destroy its owner.
        const Handler handler = b->handler;
        bool handled = false;
        if (!Guard::run([&] { handled = handler(); }, qPrintable(QStringLiteral("menu ") + name)))
            return true; // the failure ended the command there
        if (handled)
            return true;
    }
    return false;
}

void MenuBar1::dispatch(const QString &name)
{
    trigger(name);
}

bool MenuBar1::isMenuWidget(const QWidget *w)
{
    return qobject_cast<const QMenuBar *>(w) || qobject_cast<const QMenu *>(w->window());
}

bool MenuBar1::isCommand(Kind kind)
{
    return kind == Kind::Plain || kind == Kind::ApplicationMenu;
}

void MenuBar1::updateEnabled()
{
    // Owners may go after the application object itself (the application is an owner too).
    if (m_updating || !QCoreApplication::instance())
        return;
    if (QWidget *active = QApplication::activeWindow())
        m_lastActive = active;
    m_updating = true;
    for (const Item &item : std::as_const(m_items))
        if (isCommand(item.kind))
            item.action->setEnabled(handledNow(item.name));
    m_updating = false;
    assignShortcuts();
}

// Two items may be designed with one key (Volume Information "Cmd+v" and Paste "Cmd+V"). A key goes to
// exactly one item at a time: the one that can run now (an Edit item before others), else the first.
void MenuBar1::assignShortcuts()
{
    if (m_updating)
        return;
    m_updating = true;
    QHash<QKeySequence, QAction *> owner;
    QHash<QKeySequence, bool> ownerLive;
    for (const Item &item : std::as_const(m_items)) {
        const QKeySequence key = keyFor(item.shortcut);
        if (key.isEmpty() || !item.action)
            continue;
        const bool live = item.action->isEnabled() && item.action->isVisible();
        const bool edit = item.parent == QLatin1String("EditMenu");
        auto it = owner.find(key);
        if (it == owner.end()) {
            owner.insert(key, item.action);
            ownerLive.insert(key, live);
        } else if (live && (!ownerLive.value(key) || edit)) {
            *it = item.action;
            ownerLive[key] = true;
        }
    }
    for (const Item &item : std::as_const(m_items)) {
        const QKeySequence key = keyFor(item.shortcut);
        if (!item.action || item.kind == Kind::Separator || item.kind == Kind::Menu ||
            item.kind == Kind::Submenu)
            continue;
        const QKeySequence wanted =
            (!key.isEmpty() && owner.value(key) == item.action) ? key : QKeySequence();
        if (item.action->shortcut() != wanted)
            item.action->setShortcut(wanted);
    }
    m_updating = false;
}
