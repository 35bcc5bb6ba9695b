/*
 * Builds the update notice dialog with localized captions and wires Update and Cancel to accept
 * and reject. It then loads the release notes from a file into the memo and centres the window on
 * the primary screen. NotesText chooses the encoding of the notes.
 */
#include "update/TUpdateInfoForm.h"

#include "ui_TUpdateInfoForm.h"

#include "localisation/Localize.h"
#include "platform/CodePage.h"
#include "platform/RegularFile.h"
#include "update/UpdateInfo.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QStringDecoder>

TUpdateInfoForm::TUpdateInfoForm(QWidget *owner, const QString &notesFile)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
    , ui_(std::make_unique<Ui::UpdateInfoForm>())
{
    ui_->setupUi(this);
    setWindowTitle(GetMsg(QStringLiteral("Обновление ПО"), 91));
    ui_->Label1->setText(GetMsg(QStringLiteral("Доступна новая версия прибора"), 92));
    ui_->NoInfo->setText(GetMsg(QStringLiteral("Больше на напоминать"), 93));
    ui_->Update->setText(GetMsg(QStringLiteral("Обновить сейчас"), 94));
    ui_->Cancel->setText(GetMsg(QStringLiteral("Обновить потом"), 95));
    connect(ui_->Update, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // A named pipe of the notes' name would hold the window until a writer came.
    QFile file;
    // The failure throws from the constructor, so the caller never gets a dialog to show.
    if (!openRegularFile(file, notesFile))
        throw NotesFileError("the notes are no regular file that can be read");
    // Bytes past NotesSizeLimit are dropped without any error.
    const QByteArray bytes = file.read(NotesSizeLimit);
    if (file.error() != QFileDevice::NoError)
        throw NotesFileError(file.errorString().toStdString());
    ui_->InfoMemo->setPlainText(SplitInfoLines(NotesText(bytes)).join(QLatin1Char('\n')));

    resize(532, 367);
    // Without a primary screen the window keeps its default position.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TUpdateInfoForm::~TUpdateInfoForm() = default;

QLabel *TUpdateInfoForm::Label1() const { return ui_->Label1; }
QPlainTextEdit *TUpdateInfoForm::InfoMemo() const { return ui_->InfoMemo; }
QCheckBox *TUpdateInfoForm::NoInfo() const { return ui_->NoInfo; }

QString NotesText(const QByteArray &bytes)
{
    // Decodes the whole buffer in one call and checks hasError afterwards; any invalid sequence
    // sends the bytes to the code page 1251 reading instead.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromCp1251(bytes);
}
