#pragma once
// Translating windows by component name, and the small drawing and list helpers that share
// the language unit.
#include <QColor>
#include <QRect>
#include <cstdint>

class QPainter;
class QTreeWidget;
class QWidget;

// Marks a widget as a form of its own: translation of an enclosing form stops at it, and the
// form is translated by its own entry (a document window inside the main window, for example).
void MarkAsForm(QWidget *form);
bool IsForm(const QWidget *widget);

// Applies the loaded language to a form: its caption and every component the form owns whose
// objectName (compared without regard to case) has an entry. A form named "RGDoc_2" is
// translated by the entry "RGDoc". Forms call it from non-spontaneous show events.
void LocalizeForm(QWidget *form);

// Fills left..right x top..bottom with horizontal bands from the start colour (top) towards
// the end colour, as many as the device's colour depth allows.
void DrawGradient(QPainter &canvas, int left, int top, int right, int bottom,
                  std::uint32_t startColour, std::uint32_t endColour);

// Paints the gradient over a rectangle of a visible widget. Call it from the widget's paint
// event; the widget's children paint on top of it afterwards.
void PaintFormGradient(QWidget *control, const QRect &rect, std::uint32_t startColour, std::uint32_t endColour);

// Gives a widget a gradient background over its whole area, repainted with it.
void InstallGradientBackground(QWidget *control, std::uint32_t startColour, std::uint32_t endColour);

// The first row whose sub-item (the column after the caption column: sub-item 0 is column 1),
// trimmed of blanks and control characters, equals the text exactly; -1 when none does.
int FindListItemBySubItem(const QString &text, const QTreeWidget *list, int subItem);
// The same search passing over one row (a name being edited against all other rows).
int FindOtherListItemBySubItem(const QString &text, const QTreeWidget *list, int subItem, int skipRow);
