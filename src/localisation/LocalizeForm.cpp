/*
 * Translates a form in place. LocalizeForm gathers the components the form owns and puts back
 * every built-in text an earlier language replaced. It then applies the form caption and each
 * component entry of the language in force. Before an entry changes a component, keepBuiltIn
 * stores what that kind of entry would overwrite in a dynamic property on the component, so the
 * next language can undo it. builtInValue and restoreValue read and write the same shape of value
 * for each kind, so they must change together. The rest of the file paints gradients through an
 * event filter and searches tree-widget rows by sub-item text.
 */
#include "localisation/LocalizeForm.h"

#include "localisation/GradientBands.h"
#include "localisation/Localize.h"
#include "platform/Colors.h"
#include "platform/Numbers.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVariant>

namespace {
// The dynamic property that MarkAsForm sets; IsForm reads it alongside the window type.
constexpr const char *FormProperty = "halvoForm";

// The components a form owns: its descendants, without descending into nested forms.
void collectOwned(QObject *parent, QList<QObject *> &owned)
{
    // The walk is depth first: each child is listed before its own descendants. A nested form is
    // skipped with its whole subtree, so its components wait for its own LocalizeForm call.
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && IsForm(widget))
            continue;
        // Non-widget children such as QAction objects are listed too, so menu actions can be found
        // by name.
        owned << child;
        collectOwned(child, owned);
    }
}

// The first match in collectOwned's order wins when two components share a name up to case. An
// object with an empty name never matches, whatever the entry's name.
QObject *findOwned(const QList<QObject *> &owned, const QString &name)
{
    for (QObject *object : owned)
        if (!object->objectName().isEmpty() && object->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return object;
    return nullptr;
}

// True for a declared property of the object's class, or for a dynamic property already set on it.
bool hasProperty(const QObject *object, const char *name)
{
    return object->metaObject()->indexOfProperty(name) >= 0 || object->dynamicPropertyNames().contains(name);
}

// A combo box's text: an editable one takes it as its edit text; a drop-down list shows the item
// of that text when it holds one (its items are no texts of the language file) and otherwise
// keeps its choice.
void setComboText(QComboBox *combo, const QString &text)
{
    if (combo->isEditable()) {
        combo->setEditText(text);
        return;
    }
    // Only an exact match changes the choice; when the text is not an item, the current index
    // stays.
    const int item = combo->findText(text, Qt::MatchExactly);
    if (item >= 0)
        combo->setCurrentIndex(item);
}

void setCaption(QObject *object, const QString &text)
{
    // A component of any other kind changes nothing. A non-widget's "caption" property is set only
    // by a ReportCaption entry (see apply).
    if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(text);
    else if (auto *edit = qobject_cast<QLineEdit *>(object))
        edit->setText(text);
    else if (auto *combo = qobject_cast<QComboBox *>(object))
        setComboText(combo, text);
    else if (auto *group = qobject_cast<QGroupBox *>(object))
        group->setTitle(text);
    else if (auto *dock = qobject_cast<QDockWidget *>(object))
        dock->setWindowTitle(text);
    else if (qobject_cast<QWidget *>(object) && hasProperty(object, "caption"))
        object->setProperty("caption", text);   // panels and other captioned widgets of ours
}

QString caption(const QObject *object)
{
    if (auto *label = qobject_cast<const QLabel *>(object))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(object))
        return button->text();
    if (auto *edit = qobject_cast<const QLineEdit *>(object))
        return edit->text();
    if (auto *combo = qobject_cast<const QComboBox *>(object))
        return combo->currentText();
    if (auto *group = qobject_cast<const QGroupBox *>(object))
        return group->title();
    if (auto *dock = qobject_cast<const QDockWidget *>(object))
        return dock->windowTitle();
    // Any other object reads its "caption" property; without one, the invalid QVariant turns into
    // an empty string.
    return object->property("caption").toString();
}

void setMenuItem(QObject *object, const QString &text)
{
    // A menu's own text is its title; other objects are left alone.
    if (auto *menu = qobject_cast<QMenu *>(object))
        menu->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setText(text);
}

QString menuItem(const QObject *object)
{
    if (auto *menu = qobject_cast<const QMenu *>(object))
        return menu->title();
    if (auto *action = qobject_cast<const QAction *>(object))
        return action->text();
    return QString();
}

// A menu's hint belongs to its item in the menu bar: on the pop-up itself it would cover the
// items it lists.
QAction *hintedAction(QObject *object)
{
    // menuAction is the action that stands for the menu in its parent menu or menu bar.
    if (auto *menu = qobject_cast<QMenu *>(object))
        return menu->menuAction();
    return qobject_cast<QAction *>(object);
}

void setMenuItemHint(QObject *object, const QString &text)
{
    if (QAction *action = hintedAction(object)) {
        // The status-bar text and the tool tip both get the same text.
        action->setStatusTip(text);
        action->setToolTip(text);
    }
}

void setHint(QObject *object, const QString &text)
{
    // A Hint entry on a menu goes, like a MenuItemHint, to its menu action; setHint has no effect
    // on other non-widgets.
    if (qobject_cast<QMenu *>(object))
        setMenuItemHint(object, text);
    else if (auto *widget = qobject_cast<QWidget *>(object))
        widget->setToolTip(text);
}

void setTableHeader(QObject *object, const QStringList &texts)
{
    // The column count is never changed: extra texts are dropped and extra columns keep their
    // header. For example, 3 texts on a 5-column tree set columns 0 to 2.
    if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        QTreeWidgetItem *header = tree->headerItem();
        const int columns = tree->columnCount();
        for (int j = 0; j < texts.size() && j < columns; ++j)
            header->setText(j, texts[j]);
    } else if (auto *table = qobject_cast<QTableWidget *>(object)) {
        for (int j = 0; j < texts.size() && j < table->columnCount(); ++j) {
            // A column with no header item gets a new one, which the table then owns.
            if (QTableWidgetItem *item = table->horizontalHeaderItem(j))
                item->setText(texts[j]);
            else
                table->setHorizontalHeaderItem(j, new QTableWidgetItem(texts[j]));
        }
    }
}

QStringList tableHeader(const QObject *object)
{
    QStringList texts;
    // Every column is read back, so a restore sets each header column to the text kept for it.
    if (auto *tree = qobject_cast<const QTreeWidget *>(object)) {
        for (int j = 0; j < tree->columnCount(); ++j)
            texts << tree->headerItem()->text(j);
    } else if (auto *table = qobject_cast<const QTableWidget *>(object)) {
        for (int j = 0; j < table->columnCount(); ++j)
            texts << (table->horizontalHeaderItem(j) ? table->horizontalHeaderItem(j)->text() : QString());
    }
    return texts;
}

// What one kind of entry sets on a component, read and written as one value.
QVariant builtInValue(const QObject *component, LocKind kind)
{
    // An invalid QVariant means there is nothing to keep, and keepBuiltIn then stores nothing.
    switch (kind) {
    case LocKind::Caption:
        // A drop-down list's choice is the user's: only an edit text is a text to restore.
        if (auto *combo = qobject_cast<const QComboBox *>(component); combo && !combo->isEditable())
            return QVariant();
        return caption(component);
    case LocKind::Hint:
        // A menu's hint lives on its menu action and is kept as the pair (status tip, tool tip),
        // the same shape restoreValue unpacks. A plain widget keeps only its tool tip.
        if (auto *menu = qobject_cast<const QMenu *>(component))
            return QStringList{menu->menuAction()->statusTip(), menu->menuAction()->toolTip()};
        if (auto *widget = qobject_cast<const QWidget *>(component))
            return widget->toolTip();
        return QVariant();
    case LocKind::MenuItem:
        return menuItem(component);
    case LocKind::MenuItemHint:
        // hintedAction takes a non-const pointer, but here it is only read through.
        if (QAction *action = hintedAction(const_cast<QObject *>(component)))
            return QStringList{action->statusTip(), action->toolTip()};
        return QVariant();
    case LocKind::ReportCaption:
        // The property is kept as it is; an object without one gives an invalid value, so nothing
        // is stored.
        return component->property("caption");
    case LocKind::TableHeader:
        return tableHeader(component);
    }
    // Reached only for a kind value outside the enumeration.
    return QVariant();
}

void restoreValue(QObject *component, LocKind kind, const QVariant &value)
{
    switch (kind) {
    case LocKind::Caption:
        setCaption(component, value.toString());
        break;
    case LocKind::Hint:
        if (qobject_cast<QMenu *>(component)) {
            // tips.value(i) gives an empty string when the stored list is shorter.
            const QStringList tips = value.toStringList();
            QAction *action = hintedAction(component);
            action->setStatusTip(tips.value(0));
            action->setToolTip(tips.value(1));
        } else if (auto *widget = qobject_cast<QWidget *>(component)) {
            widget->setToolTip(value.toString());
        }
        break;
    case LocKind::MenuItem:
        setMenuItem(component, value.toString());
        break;
    case LocKind::MenuItemHint:
        if (QAction *action = hintedAction(component)) {
            const QStringList tips = value.toStringList();
            action->setStatusTip(tips.value(0));
            action->setToolTip(tips.value(1));
        }
        break;
    case LocKind::ReportCaption:
        component->setProperty("caption", value);
        break;
    case LocKind::TableHeader:
        setTableHeader(component, value.toStringList());
        break;
    }
}

// The built-in texts a language has replaced are kept on the component itself, one property per
// kind of entry, so that the next language (the built-in one included) starts from them.
QByteArray builtInProperty(LocKind kind) { return "halvoBuiltIn" + QByteArray::number(int(kind)); }
// This name shares the "halvoBuiltIn" prefix, so restoreBuiltIn must pass over it by name.
// LocalizeForm restores the form title itself. Kind names look like "halvoBuiltIn1" for Hint.
constexpr const char *BuiltInCaptionProperty = "halvoBuiltInFormCaption";

void keepBuiltIn(QObject *component, LocKind kind)
{
    const QByteArray name = builtInProperty(kind);
    // Only the first value is kept. If a second language stored again, the first language's text
    // would be taken as the built-in one.
    if (component->dynamicPropertyNames().contains(name))
        return;
    const QVariant value = builtInValue(component, kind);
    if (value.isValid())
        component->setProperty(name.constData(), value);
}

void restoreBuiltIn(QObject *component)
{
    for (const QByteArray &name : component->dynamicPropertyNames()) {
        if (!name.startsWith("halvoBuiltIn") || name == BuiltInCaptionProperty)
            continue;
        bool ok = false;
        // "halvoBuiltIn4" gives kind 4, ReportCaption; a suffix that is not a number is skipped.
        const int kind = name.mid(int(qstrlen("halvoBuiltIn"))).toInt(&ok);
        if (ok)
            restoreValue(component, LocKind(kind), component->property(name.constData()));
    }
}

void apply(QObject *component, const LocComponentEntry &entry, const LanguageTables &language)
{
    // The built-in value is kept before the write so that the next LocalizeForm can undo it.
    keepBuiltIn(component, entry.kind);
    switch (entry.kind) {
    case LocKind::Caption:
        setCaption(component, entry.text);
        break;
    case LocKind::Hint:
        setHint(component, entry.text);
        break;
    case LocKind::MenuItem:
        setMenuItem(component, entry.text);
        break;
    case LocKind::MenuItemHint:
        setMenuItemHint(component, entry.text);
        break;
    case LocKind::ReportCaption:
        // Only non-widget objects take a report caption; a captioned widget takes its caption from
        // a Caption entry instead.
        if (!qobject_cast<QWidget *>(component) && hasProperty(component, "caption"))
            component->setProperty("caption", entry.text);
        break;
    case LocKind::TableHeader:
        // The entry text holds the string-list index in decimal, and toInt gives 0 for a text that
        // is not a number. When stringList gives no list, the header stays as it is.
        if (const QStringList *texts = language.stringList(entry.text.toInt()))
            setTableHeader(component, *texts);
        break;
    }
}

// An event filter parented to the control, so it is deleted with it. It paints the gradient first
// on each paint event of the control.
class GradientBackground : public QObject
{
public:
    GradientBackground(QWidget *control, std::uint32_t start, std::uint32_t end)
        : QObject(control), control_(control), start_(start), end_(end)
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == control_ && event->type() == QEvent::Paint)
            PaintFormGradient(control_, control_->rect(), start_, end_);
        // Returning false passes the paint event on to the widget.
        return false;   // the widget paints its own content on top
    }

private:
    QWidget *control_;
    std::uint32_t start_;
    std::uint32_t end_;
};
} // namespace

void MarkAsForm(QWidget *form) { form->setProperty(FormProperty, true); }

bool IsForm(const QWidget *widget)
{
    // Pop-up menus are windows too, but they belong to their form.
    const Qt::WindowType type = widget->windowType();
    // Top-level windows and dialogs count without marking; any other widget counts only after
    // MarkAsForm.
    return type == Qt::Window || type == Qt::Dialog || widget->property(FormProperty).toBool();
}

void LocalizeForm(QWidget *form)
{
    if (!form)
        return;
    // Every language starts from the built-in texts: what an earlier language replaced and this
    // one leaves alone shows as built in again.
    QList<QObject *> owned;
    // Every component goes back to built in before any entry applies, so entries only the earlier
    // language had leave no trace.
    collectOwned(form, owned);
    for (QObject *object : owned)
        restoreBuiltIn(object);
    // The form's title is kept under its own property, so it also goes back to built in first.
    const QVariant builtInCaption = form->property(BuiltInCaptionProperty);
    if (builtInCaption.isValid())
        form->setWindowTitle(builtInCaption.toString());

    const LanguageTables &language = CurrentLanguage();
    // With no entry for the form, it simply keeps the built-in texts restored above.
    const int formIndex = language.findFormFor(form->objectName());
    if (formIndex < 0)
        return;
    const LocFormEntry &entry = language.forms()[size_t(formIndex)];
    // An empty caption leaves the built-in title in place.
    if (entry.hasCaption && !entry.caption.isEmpty()) {
        // The title is stored only the first time, for the same reason as in keepBuiltIn.
        if (!builtInCaption.isValid())
            form->setProperty(BuiltInCaptionProperty, form->windowTitle());
        form->setWindowTitle(entry.caption);
    }

    // Entries of all forms share one table, and only this form's index matches. An entry whose
    // component is not among the owned ones is passed over.
    for (const LocComponentEntry &component : language.components()) {
        if (component.formIndex != formIndex)
            continue;
        if (QObject *object = findOwned(owned, component.componentName))
            apply(object, component, language);
    }
}

void DrawGradient(QPainter &canvas, int left, int top, int right, int bottom,
                  std::uint32_t startColour, std::uint32_t endColour)
{
    // Without a paint device, a depth of 32 is assumed.
    const int depth = canvas.device() ? canvas.device()->depth() : 32;
    for (const GradientBand &band : GradientBands(left, top, right, bottom, depth, startColour, endColour))
        canvas.fillRect(band.rect, fromTColor(band.colour));
}

void PaintFormGradient(QWidget *control, const QRect &rect, std::uint32_t startColour, std::uint32_t endColour)
{
    // A missing or hidden widget is not painted.
    if (!control || !control->isVisible())
        return;
    QPainter painter(control);
    // QRect::right() is the last pixel inside the rectangle, so adding 1 passes the edge just past
    // it. A 100-pixel-wide rectangle at x 0 passes right 100.
    DrawGradient(painter, rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1, startColour, endColour);
}

void InstallGradientBackground(QWidget *control, std::uint32_t startColour, std::uint32_t endColour)
{
    control->installEventFilter(new GradientBackground(control, startColour, endColour));
}

int FindOtherListItemBySubItem(const QString &text, const QTreeWidget *list, int subItem, int skipRow)
{
    if (!list || subItem < 0)
        return -1;
    // Sub-item n is column n + 1, so subItem 0 searches column 1.
    const int column = subItem + 1;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (row == skipRow)
            continue;
        const QTreeWidgetItem *item = list->topLevelItem(row);
        // An item can hold fewer columns than the tree, so the check is made per row.
        if (column >= item->columnCount())
            continue;   // a row without that sub-item is no match
        // Only the cell text is trimmed; the searched text is compared exactly as given.
        if (trimControls(item->text(column)) == text)
            return row;
    }
    return -1;
}

int FindListItemBySubItem(const QString &text, const QTreeWidget *list, int subItem)
{
    // skipRow -1 matches no row, so every row is searched.
    return FindOtherListItemBySubItem(text, list, subItem, -1);
}
