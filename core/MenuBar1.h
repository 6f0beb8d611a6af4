#pragma once

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class QAction;
class QMenu;
class QMenuBar;
class QPixmap;
class QWidget;

// The application's one menu bar: a model of named items (QActions, shared by every window that shows
// the bar). Items carry no actions of their own; objects bind handlers to item names. A trigger runs the
// handler of the front window (the active one; the focused widget and its parents first), else the
// application's; an item that nobody would handle right now is disabled. Main thread only.
class MenuBar1 : public QObject {
    Q_OBJECT
public:
    // A handler returns true when it handled the command; false passes it on to the application's.
    using Handler = std::function<bool()>;

    enum class Kind { Menu, Plain, ApplicationMenu, Quit, Separator, Submenu };

    // The single bar; the first call builds it.
    static MenuBar1 *instance();

    // Binds handler to the item name for owner: a window (or a widget in it) or the application object
    // (QCoreApplication::instance()). A later binding of the same name by the same owner replaces the
    // earlier one; the binding ends when the owner is destroyed.
    static void AddMenuHandler(QObject *owner, const QString &name, Handler handler);

    // A new QMenuBar showing the shared items, parented to window. A QMainWindow gets it as its menu
    // bar; any other window gets it at the top of its layout when it has one. F10 in the window opens
    // its first menu. However a menu was opened, its items act on the widget that had the focus before.
    QMenuBar *install(QWidget *window);
    // Every open window whose bar went to the desktop's global menu gets a bar of its own in its place.
    void keepOwnBars();
    // A window without a bar answers the items' keys as a window with one does: which of them act
    // stays the handlers' rule (its own, then the application's).
    void serveKeys(QWidget *window);
    // The bar that install() gave window, or nullptr.
    static QMenuBar *barOf(const QWidget *window);

    // The item of that name anywhere in the tree (menus, their items, submenu items).
    // Throws NilObjectException when no item bears the name.
    QAction *item(const QString &name) const;
    // The QMenu of a menu or submenu item. Throws NilObjectException for any other name.
    QMenu *menu(const QString &name) const;
    Kind kind(const QString &name) const;
    // The shortcut as designed ("Cmd+i"), "" for none.
    QString shortcutText(const QString &name) const;
    // The names of the menus in bar order, and of a menu's direct items in menu order.
    QStringList menuNames() const;
    QStringList childNames(const QString &menuName) const;
    // Every item name in display order (menus before their items).
    QStringList allNames() const;

    // Runs the item's command as a trigger would; false when nobody handled it.
    bool trigger(const QString &name);
    // Re-evaluates which items are enabled (done by itself on focus and binding changes).
    void updateEnabled();

    // The key that "Cmd+<key>" is turned into.
    static QKeySequence keyFor(const QString &shortcutText);

protected:
    MenuBar1();
    bool eventFilter(QObject *watched, QEvent *event) override;
    void Constructor();
    void Untitled0(); // File
    void Untitled1(); // Edit
    void Untitled2(); // View
    void Untitled3(); // Window
    void Untitled4(); // Help with its share submenu

private:
    struct Item {
        QString name;
        Kind kind = Kind::Plain;
        QString shortcut;
        QAction *action = nullptr;
        QMenu *menu = nullptr; // menus and the submenu
        QString parent;        // menu or submenu name; empty for a menu
    };
    struct Binding {
        QPointer<QObject> owner;
        QString name;
        Handler handler;
    };

    void addMenu(const QString &name, const QString &text);
    void addItem(const QString &parent, const QString &name, Kind kind, const QString &text,
                 const QString &shortcut = QString(), QPixmap (*icon)() = nullptr);
    void addSubmenu(const QString &parent, const QString &name, const QString &text, QPixmap (*icon)());
    void append(Item item);
    const Item &find(const QString &name) const;
    // The window whose handlers come first.
    QWidget *frontWindow() const;
    // The owners asked for name, in the order they are asked.
    QList<QObject *> chain() const;
    const Binding *bindingFor(QObject *owner, const QString &name) const;
    bool handledNow(const QString &name) const;
    void dispatch(const QString &name);
    void assignShortcuts();
    void forgetOwner(QObject *owner);
    static bool isCommand(Kind kind);
    // A menu bar, or a widget of an open menu.
    static bool isMenuWidget(const QWidget *w);

    QList<Item> m_items;
    QHash<QString, int> m_index;
    QList<Binding> m_bindings;
    QList<QPointer<QMenuBar>> m_bars;
    QList<QMenuBar *> m_handedOver; // bars put aside from the global menu, kept to the end
    QPointer<QWidget> m_lastActive;
    // The last widget that had the focus outside the menus.
    QPointer<QWidget> m_lastFocus;
    // The text control whose focus a menu bar took from the keyboard, told only that a popup came.
    QPointer<QWidget> m_heldText;
    bool m_updating = false;
};
