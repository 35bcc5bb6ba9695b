#include "localisation/LocalizeForm.h"

#include "localisation/GradientBands.h"
#include "localisation/Localize.h"
#include "platform/Colors.h"
#include "platform/Numbers.h"

#include <QAbstractButton>
#include <QAction>
#include <QDockWidget>
#include <QEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVariant>

namespace {
constexpr const char *FormProperty = "halvoForm";

// The components a form owns: its descendants, without descending into nested forms.
void collectOwned(QObject *parent, QList<QObject *> &owned)
{
    for (QObject *child : parent->children()) {
        auto *widget = qobject_cast<QWidget *>(child);
        if (widget && IsForm(widget))
            continue;
        owned << child;
        collectOwned(child, owned);
    }
}

QObject *findOwned(const QList<QObject *> &owned, const QString &name)
{
    for (QObject *object : owned)
        if (!object->objectName().isEmpty() && object->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return object;
    return nullptr;
}

bool hasProperty(const QObject *object, const char *name)
{
    return object->metaObject()->indexOfProperty(name) >= 0 || object->dynamicPropertyNames().contains(name);
}

void setCaption(QObject *object, const QString &text)
{
    if (auto *label = qobject_cast<QLabel *>(object))
        label->setText(text);
    else if (auto *button = qobject_cast<QAbstractButton *>(object))
        button->setText(text);
    else if (auto *group = qobject_cast<QGroupBox *>(object))
        group->setTitle(text);
    else if (auto *dock = qobject_cast<QDockWidget *>(object))
        dock->setWindowTitle(text);
    else if (qobject_cast<QWidget *>(object) && hasProperty(object, "caption"))
        object->setProperty("caption", text);   // panels and other captioned widgets of ours
}

void setMenuItem(QObject *object, const QString &text)
{
    if (auto *menu = qobject_cast<QMenu *>(object))
        menu->setTitle(text);
    else if (auto *action = qobject_cast<QAction *>(object))
        action->setText(text);
}

void setMenuItemHint(QObject *object, const QString &text)
{
    QAction *action = qobject_cast<QAction *>(object);
    if (auto *menu = qobject_cast<QMenu *>(object))
        action = menu->menuAction();
    if (action) {
        action->setStatusTip(text);
        action->setToolTip(text);
    }
}

void setTableHeader(QObject *object, const QStringList &texts)
{
    if (auto *tree = qobject_cast<QTreeWidget *>(object)) {
        QTreeWidgetItem *header = tree->headerItem();
        const int columns = tree->columnCount();
        for (int j = 0; j < texts.size() && j < columns; ++j)
            header->setText(j, texts[j]);
    } else if (auto *table = qobject_cast<QTableWidget *>(object)) {
        for (int j = 0; j < texts.size() && j < table->columnCount(); ++j) {
            if (QTableWidgetItem *item = table->horizontalHeaderItem(j))
                item->setText(texts[j]);
            else
                table->setHorizontalHeaderItem(j, new QTableWidgetItem(texts[j]));
        }
    }
}

void apply(QObject *component, const LocComponentEntry &entry, const LanguageTables &language)
{
    switch (entry.kind) {
    case LocKind::Caption:
        setCaption(component, entry.text);
        break;
    case LocKind::Hint:
        if (auto *widget = qobject_cast<QWidget *>(component))
            widget->setToolTip(entry.text);
        break;
    case LocKind::MenuItem:
        setMenuItem(component, entry.text);
        break;
    case LocKind::MenuItemHint:
        setMenuItemHint(component, entry.text);
        break;
    case LocKind::ReportCaption:
        if (!qobject_cast<QWidget *>(component) && hasProperty(component, "caption"))
            component->setProperty("caption", entry.text);
        break;
    case LocKind::TableHeader:
        if (const QStringList *texts = language.stringList(entry.text.toInt()))
            setTableHeader(component, *texts);
        break;
    }
}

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
    return type == Qt::Window || type == Qt::Dialog || widget->property(FormProperty).toBool();
}

void LocalizeForm(QWidget *form)
{
    if (!form)
        return;
    const LanguageTables &language = CurrentLanguage();
    const int formIndex = language.findFormFor(form->objectName());
    if (formIndex < 0)
        return;
    const LocFormEntry &entry = language.forms()[size_t(formIndex)];
    if (entry.hasCaption && !entry.caption.isEmpty())
        form->setWindowTitle(entry.caption);

    QList<QObject *> owned;
    collectOwned(form, owned);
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
    const int depth = canvas.device() ? canvas.device()->depth() : 32;
    for (const GradientBand &band : GradientBands(left, top, right, bottom, depth, startColour, endColour))
        canvas.fillRect(band.rect, fromTColor(band.colour));
}

void PaintFormGradient(QWidget *control, const QRect &rect, std::uint32_t startColour, std::uint32_t endColour)
{
    if (!control || !control->isVisible())
        return;
    QPainter painter(control);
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
    const int column = subItem + 1;
    for (int row = 0; row < list->topLevelItemCount(); ++row) {
        if (row == skipRow)
            continue;
        const QTreeWidgetItem *item = list->topLevelItem(row);
        if (column >= item->columnCount())
            continue;   // a row without that sub-item is no match
        if (trimControls(item->text(column)) == text)
            return row;
    }
    return -1;
}

int FindListItemBySubItem(const QString &text, const QTreeWidget *list, int subItem)
{
    return FindOtherListItemBySubItem(text, list, subItem, -1);
}
