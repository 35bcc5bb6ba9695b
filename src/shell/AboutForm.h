#pragma once
// TAboutDlg: the about box "О программе" with the product picture, the program version, the
// maker line and the maker's web address (the local machine's settings may name the maker and
// show another address; a click always opens the built-in one).
#include <QDialog>
#include <QPixmap>
#include <QUrl>
#include <memory>

namespace Ui {
class AboutDlg;
}

class TAboutDlg : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutDlg(QWidget *parent = nullptr);
    ~TAboutDlg() override;

    // The address a click on the web address opens.
    static QUrl BuiltInUrl();
    // The product picture's height: taller for the Russian interface.
    static int PictureHeight(const QString &languageName);
    // The product picture at a size.
    static QPixmap ProductPicture(const QSize &size);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormShow();
    void Button1Click();
    void Label4Click();

    std::unique_ptr<Ui::AboutDlg> ui_;
    // The texts as designed, from which every showing starts, so the version is added once.
    QString versionText_;
    QString makerText_;
    QString addressText_;
};

// The about box, set while it exists.
extern TAboutDlg *AboutDlg;
