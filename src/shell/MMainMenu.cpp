/*
 * A menu bar that treats a printable key which no item's mnemonic answers as a menu character: it
 * beeps, creates its settings key, shows the prompt, then passes the key on to QMenuBar's own
 * handling. Construction does the key and the prompt once as well.
 */
#include "shell/MMainMenu.h"

#include "platform/ComponentPalette.h"
#include "platform/Prompter.h"
#include "platform/SettingsStore.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>

TMMainMenu::TMMainMenu(QWidget *owner) : QMenuBar(owner)
{
    placeholder();
}

void TMMainMenu::placeholder()
{
    SettingsStore::createKey(QStringLiteral("Software\\Norvak\\ZU6241\\"));
    showMessage(this, QStringLiteral("gfh"), QStringLiteral("fgh"), prompt::Buttons::OkCancel);
}

void TMMainMenu::ProcessMenuChar(QKeyEvent *message)
{
    QApplication::beep();
    placeholder();
    QMenuBar::keyPressEvent(message);
}

// Compares the character after the first '&' of each action's caption with the key, ignoring case,
// so 'f' matches "&File". A caption with no '&', or one ending in '&', matches nothing.
bool TMMainMenu::answersCharacter(QChar character) const
{
    for (const QAction *action : actions()) {
        const QString caption = action->text();
        const qsizetype mark = caption.indexOf(u'&');
        if (mark >= 0 && mark + 1 < caption.size() && caption.at(mark + 1).toUpper() == character.toUpper())
            return true;
    }
    return false;
}

void TMMainMenu::keyPressEvent(QKeyEvent *event)
{
    const QString character = event->text();
    // Only a single printable character that no item answers reaches ProcessMenuChar. Empty text,
    // control keys and mnemonic hits go straight to the menu bar.
    if (character.size() == 1 && character.at(0).isPrint() && !answersCharacter(character.at(0)))
        ProcessMenuChar(event);
    else
        QMenuBar::keyPressEvent(event);
}

namespace Mmainmenu {
void Register() { RegisterComponents(QStringLiteral("Samples"), {&TMMainMenu::staticMetaObject}); }
} // namespace Mmainmenu
