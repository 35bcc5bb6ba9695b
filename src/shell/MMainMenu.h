#pragma once
// The main-menu class that no window of the program uses: where a form would place one, it
// creates the key "Software\Norvak\ZU6241\" and shows its placeholder box, on construction and
// on a menu character that no item of the bar answers.
#include <QMenuBar>

class QKeyEvent;

class TMMainMenu : public QMenuBar
{
    Q_OBJECT
public:
    explicit TMMainMenu(QWidget *owner = nullptr);

    // Sounds the beep, creates the key, shows the box "gfh" (caption "fgh", OK and Cancel) and
    // hands the key to the menu bar's own handling.
    void ProcessMenuChar(QKeyEvent *message);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void placeholder();
    bool answersCharacter(QChar character) const;
};

namespace Mmainmenu {
// Registers TMMainMenu on the component palette page "Samples".
void Register();
} // namespace Mmainmenu
