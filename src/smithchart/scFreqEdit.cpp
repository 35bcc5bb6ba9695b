/*
 * A frequency entry field built on QLineEdit, with a child label that paints the SI prefix and
 * unit just after the typed number. Set_Value asks the parent chart to reduce a value to a
 * mantissa text, a prefix and a multiplier; Get_Value multiplies the parsed text by that
 * multiplier. Keys are filtered: Enter and Escape become signals, "-" toggles a leading sign,
 * digits and "." pass only when ReadPlainNumber accepts the resulting text, and other printable
 * keys are tried as prefix keys. The label is re-placed on every text change and by a 100 ms timer
 * that runs only while the field has focus.
 */
#include "smithchart/scFreqEdit.h"

#include "smithchart/SmithText.h"
#include "smithchart/rvSmithChart.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

#include <algorithm>

namespace {

// QLineEdit keeps this many pixels between its contents rectangle and the first character.
constexpr int lineEditTextMargin = 2;

} // namespace

TscUnitLabel::TscUnitLabel(QWidget *parent) : QWidget(parent)
{
    // paintEvent fills the whole rectangle itself, so Qt need not erase the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::IBeamCursor);
}

void TscUnitLabel::SetCaption(const QString &caption)
{
    // The width is measured with the field's font when the parent is a TscFreqEdit, because
    // paintEvent draws with that same font; the height is left unchanged.
    const QWidget *field = qobject_cast<TscFreqEdit *>(parentWidget());
    const QFontMetrics metrics(field ? field->font() : font());
    resize(metrics.horizontalAdvance(caption), height());
    caption_ = caption;
    update();
}

void TscUnitLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const auto *field = qobject_cast<TscFreqEdit *>(parentWidget());
    if (field) {
        painter.fillRect(rect(), field->palette().color(QPalette::Base));
        painter.setFont(field->font());
        painter.setPen(field->palette().color(QPalette::Text));
    } else {
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(palette().color(QPalette::WindowText));
    }
    // Vertically the unit sits on the number's line: the field centres its text likewise.
    painter.drawText(QRect(0, 0, width() + 100, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     caption_);
}

void TscUnitLabel::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    // A click on the label focuses the field, so the label behaves like part of the text area.
    if (parentWidget())
        parentWidget()->setFocus(Qt::MouseFocusReason);
}

TscFreqEdit::TscFreqEdit(QWidget *parent) : QLineEdit(parent), unitLabel_(new TscUnitLabel(this))
{
    setAcceptDrops(false);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // The label starts one space's width from the left with zero width until a caption is set.
    unitLabel_->setGeometry(QFontMetrics(font()).horizontalAdvance(QLatin1Char(' ')), 0, 0,
                            height());
    unitLabel_->show();
    updateTimer_.setInterval(100);
    connect(&updateTimer_, &QTimer::timeout, this, &TscFreqEdit::UpdateUnitPos);
    // The label is moved first, so that UpdateWidthFromUnitChange reads its new position.
    connect(this, &QLineEdit::textChanged, this, [this] {
        UpdateUnitPos();
        UpdateWidthFromUnitChange();
    });
}

TrvSmithChart *TscFreqEdit::chart() const
{
    // Null when the parent is not a chart; Set_Value and prefix keys then do nothing.
    return qobject_cast<TrvSmithChart *>(parentWidget());
}

void TscFreqEdit::SetDigits(int digits)
{
    // For example, 25 becomes 17 and 0 becomes 1.
    digits_ = std::clamp(digits, 1, 17);
}

bool TscFreqEdit::Get_Value(double &v) const
{
    const std::optional<double> number = ReadPlainNumber(text());
    if (!number)
        return false;
    // The multiplier is whatever Set_Value or the last prefix key set; with text "1.5" and
    // multiplier 1e6 this gives 1.5e6.
    v = *number * multiplier_;
    return true;
}

void TscFreqEdit::Set_Value(double v)
{
    const TrvSmithChart *owner = chart();
    if (!owner)
        return;
    QString reduced;
    // ParamReduce writes the mantissa text into reduced, stores the multiplier through its
    // reference argument, and returns the prefix text.
    const QString prefix = owner->ParamReduce(reduced, v, digits_, multiplier_);
    unitLabel_->SetCaption(prefix + unit_);
    setText(reduced);
    if (inPlace_)
        resize(GetTextWidth(reduced + QLatin1Char(' ')) + unitLabel_->width(), height());
    UpdateUnitPos();
}

void TscFreqEdit::Set_Unit(const QString &unit)
{
    unit_ = unit;
    double v = 0;
    // If the text is no number, v stays 0 and the field is set to zero; without a chart Set_Value
    // returns early and the caption keeps the old unit.
    Get_Value(v);
    Set_Value(v);
}

int TscFreqEdit::GetTextWidth(const QString &s) const
{
    return QFontMetrics(font()).horizontalAdvance(s);
}

int TscFreqEdit::formattingLeft() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect contents = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    // The x where the first character is drawn: the style's contents edge, plus the text margins,
    // plus QLineEdit's fixed margin.
    return contents.left() + textMargins().left() + lineEditTextMargin;
}

void TscFreqEdit::UpdateUnitPos()
{
    const QString t = text();
    // For example, contents left 3, no margins, text width 40 and space width 4 put the label at 3
    // + 0 + 2 + 40 + 4 = 49.
    const int x = formattingLeft() + GetTextWidth(t) + GetTextWidth(QStringLiteral(" "));
    if (x != unitLabel_->x())
        unitLabel_->move(x, 0);
}

void TscFreqEdit::UpdateWidthFromUnitChange()
{
    // Only an in-place field grows; it grows only to cover the label's right edge, only while 10
    // pixels of the parent remain beyond it, and it never shrinks.
    if (!inPlace_)
        return;
    const int r = unitLabel_->x() + unitLabel_->width();
    const QWidget *parent = parentWidget();
    if (r > width() && parent && x() + r + 10 < parent->width())
        resize(r, height());
}

void TscFreqEdit::toggleSign()
{
    const bool selected = hasSelectedText();
    // The caret or selection is kept on the same characters when the sign is added or removed.
    int start = selected ? selectionStart() : cursorPosition();
    int length = selected ? static_cast<int>(selectedText().size()) : 0;
    QString t = text();
    if (t.startsWith(QLatin1Char('-'))) {
        t.remove(0, 1);
        // Removing the sign shifts the start left by one; a selection starting at 0 included the
        // sign, so it is shortened instead. For example, "-12" with the caret at 3 becomes "12"
        // with the caret at 2.
        if (start > 0)
            --start;
        else if (length > 0)
            --length;
    } else {
        t.prepend(QLatin1Char('-'));
        ++start;
    }
    setText(t);
    if (length > 0)
        setSelection(start, length);
    else
        setCursorPosition(start);
}

void TscFreqEdit::takePrefixKey(QChar key)
{
    const TrvSmithChart *owner = chart();
    if (!owner)
        return;
    const std::optional<SubMultiple> sub = owner->KeyToSubMultiple(key);
    if (!sub)
        return;
    multiplier_ = sub->multiplier;
    unitLabel_->SetCaption(sub->prefix + unit_);
    UpdateWidthFromUnitChange();
}

void TscFreqEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        Q_EMIT OnConfirm();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        Q_EMIT OnEscape();
        return;
    }
    // Paste by shortcut is swallowed, keeping pasted text out of the field.
    if (event->matches(QKeySequence::Paste)) {
        event->accept();
        return;
    }
    const QString typed = event->text();
    // Editing and navigation keys, control characters and Ctrl or Alt combinations go to QLineEdit
    // unchanged.
    if (typed.size() != 1 || typed.at(0).category() == QChar::Other_Control ||
        (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar key = typed.at(0);
    // From here on no printable key reaches QLineEdit unless it passes the number check below.
    event->accept();
    if (key == QLatin1Char('-')) {
        toggleSign();
        return;
    }
    if (key.isDigit() || key == QLatin1Char('.')) {
        if (key.unicode() > 0x7F)
            return; // digits of other scripts never read as a number here
        const bool selected = hasSelectedText();
        const int start = selected ? selectionStart() : cursorPosition();
        const int length = selected ? static_cast<int>(selectedText().size()) : 0;
        const QString t = text();
        // The text as it would read after the key replaces the selection or is inserted at the
        // caret.
        const QString result = t.left(start) + key + t.mid(start + length);
        if (ReadPlainNumber(result))
            QLineEdit::keyPressEvent(event);
        return;
    }
    // Any other printable key never enters the text: it sets the prefix if the chart maps it, and
    // is dropped otherwise.
    takePrefixKey(key);
}

void TscFreqEdit::focusInEvent(QFocusEvent *event)
{
    QLineEdit::focusInEvent(event);
    updateTimer_.start();
    // Entered by keyboard or opened by the chart, the field holds its whole number selected so
    // that typing replaces it; Qt selects nothing for a focus set by the program. The sign stays
    // out of the selection. A click places the caret, and focus coming back from a menu or
    // another window keeps what the user had selected.
    switch (event->reason()) {
    case Qt::TabFocusReason:
    case Qt::BacktabFocusReason:
    case Qt::ShortcutFocusReason:
    case Qt::OtherFocusReason: {
        // For example, "-2.5" gets characters 1 to 3 selected, leaving the sign out.
        const int signLength = text().startsWith(QLatin1Char('-')) ? 1 : 0;
        setSelection(signLength, static_cast<int>(text().size()) - signLength);
        break;
    }
    default:
        break;
    }
}

void TscFreqEdit::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Stopped here and started on focus in, so the timer runs only while the field has focus.
    updateTimer_.stop();
    const Qt::FocusReason reason = event->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        reason != Qt::MenuBarFocusReason)
        Q_EMIT OnExit();
}

void TscFreqEdit::resizeEvent(QResizeEvent *event)
{
    QLineEdit::resizeEvent(event);
    // The label always spans the field's full height so its vertically centred text lines up with
    // the number.
    unitLabel_->resize(unitLabel_->width(), height());
}

void TscFreqEdit::contextMenuEvent(QContextMenuEvent *event)
{
    // The field's own menu: the standard one without Paste. Qt before 6.5 names none of the
    // standard menu's actions and sets no shortcut on them, so its Paste cannot be told apart.
    // The texts are Qt's own, translated with the standard dialogs.
    const auto label = [](const char *text, QKeySequence::StandardKey key) {
        // Builds "text<Tab>shortcut", or the translated text alone when the platform has no
        // shortcut for the key.
        const QString shortcut = QKeySequence(key).toString(QKeySequence::NativeText);
        const QString translated = QCoreApplication::translate("QLineEdit", text);
        return shortcut.isEmpty() ? translated : translated + QLatin1Char('\t') + shortcut;
    };
    const bool editable = !isReadOnly();
    const bool selected = hasSelectedText();
    QMenu menu(this);
    menu.addAction(label("&Undo", QKeySequence::Undo), this, &QLineEdit::undo)->setEnabled(editable && isUndoAvailable());
    menu.addAction(label("&Redo", QKeySequence::Redo), this, &QLineEdit::redo)->setEnabled(editable && isRedoAvailable());
    menu.addSeparator();
    menu.addAction(label("Cu&t", QKeySequence::Cut), this, &QLineEdit::cut)->setEnabled(editable && selected);
    menu.addAction(label("&Copy", QKeySequence::Copy), this, &QLineEdit::copy)->setEnabled(selected);
    // Delete has no standard key here, so its caption is the plain translated text.
    menu.addAction(QCoreApplication::translate("QLineEdit", "Delete"), this, &QLineEdit::del)
        ->setEnabled(editable && selected);
    menu.addSeparator();
    menu.addAction(label("Select All", QKeySequence::SelectAll), this, &QLineEdit::selectAll)
        ->setEnabled(!text().isEmpty() && selectedText() != text());
    menu.exec(event->globalPos());
}

void TscFreqEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::MiddleButton) {
        event->accept(); // the X selection would be pasted
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TscFreqEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // Press and release are both consumed, so the base class handles no part of a middle click.
    if (event->button() == Qt::MiddleButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}
