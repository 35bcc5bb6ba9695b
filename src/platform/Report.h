#pragma once
// A small report model for one-page printouts: a page laid out in report pixels (96 per inch)
// holding bands, labels, line and box shapes and pictures at fixed places. Every component is
// a named QObject, so the language file reaches a label's caption by its name, and the program
// fills captions and pictures before it opens the preview. The page paints itself on any
// printer (the preview's, a PDF file's) scaled from report pixels to the printer's resolution.
#include <QColor>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QRect>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

class QPainter;
class QPrinter;
class QWidget;

// Report pixels per inch: every position and size of a report is given in these.
inline constexpr int ReportDpi = 96;

// What every component has: a place (relative to the band that holds it, or to the page).
class ReportComponent : public QObject
{
    Q_OBJECT
public:
    ReportComponent(QObject *parent, const QString &name, const QRect &place);

    QRect place() const { return place_; }
    void setPlace(const QRect &place) { place_ = place; }
    int Left() const { return place_.left(); }
    int Top() const { return place_.top(); }
    int Width() const { return place_.width(); }
    int Height() const { return place_.height(); }
    void setLeft(int left) { place_.moveLeft(left); }
    void setTop(int top) { place_.moveTop(top); }
    void setWidth(int width) { place_.setWidth(width); }
    void setHeight(int height) { place_.setHeight(height); }

    // Paints the component with the painter's origin at its parent's top left corner.
    virtual void paint(QPainter &painter, const QFont &reportFont) const = 0;

private:
    QRect place_;
};

// A band across the page: a white (or coloured) area whose components are placed inside it.
class ReportBand : public ReportComponent
{
    Q_OBJECT
public:
    ReportBand(QObject *parent, const QString &name, const QRect &place, const QColor &colour = Qt::white);
    void paint(QPainter &painter, const QFont &reportFont) const override;

private:
    QColor colour_;
};

// A label: a caption the program sets (the language file too, through "caption"), on an
// opaque white background, word-wrapped inside its place unless it sizes itself to its text.
// A carriage return or a line feed in the caption (or the pair, in either order) breaks the
// line.
class ReportLabel : public ReportComponent
{
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    ReportLabel(QObject *parent, const QString &name, const QRect &place, const QString &caption = QString());

    QString caption() const { return caption_; }
    void setCaption(const QString &caption) { caption_ = caption; }

    Qt::Alignment alignment = Qt::AlignLeft;
    bool wordWrap = true;
    // The label takes the width of its caption (one line) instead of its place's width.
    bool autoSize = false;
    // A frame on all four sides.
    bool frame = false;
    // Without a font of its own the label uses the report's.
    std::optional<QFont> font;

    // The caption as it is drawn: every line break form made one break.
    QString drawnText() const;
    void paint(QPainter &painter, const QFont &reportFont) const override;

private:
    QString caption_;
};

// A line or a box drawn with a pen of whole report pixels. A horizontal line lies along the
// top of its place and a vertical one along its left side; a box's border lies inside its
// place.
class ReportShape : public ReportComponent
{
    Q_OBJECT
public:
    enum class Kind { HorizontalLine, VerticalLine, Box };
    ReportShape(QObject *parent, const QString &name, Kind kind, const QRect &place, int penWidth = 1);

    Kind kind() const { return kind_; }
    int penWidth() const { return penWidth_; }
    void paint(QPainter &painter, const QFont &reportFont) const override;

private:
    Kind kind_;
    int penWidth_;
};

// A picture: a bitmap or a decoded JPEG, stretched to its place or drawn at its own size from
// the place's top left corner (and cut at the place's edges).
class ReportImage : public ReportComponent
{
    Q_OBJECT
public:
    ReportImage(QObject *parent, const QString &name, const QRect &place, bool stretch = false);

    QImage &picture() { return picture_; }
    const QImage &picture() const { return picture_; }
    void setPicture(const QImage &picture) { picture_ = picture; }
    bool stretch() const { return stretch_; }
    void paint(QPainter &painter, const QFont &reportFont) const override;

private:
    QImage picture_;
    bool stretch_;
};

// The report: one landscape A4 page (1123 x 794 report pixels) with 10 mm margins, a report
// font, and its own printer set-up, kept for the report's life. Components are its children
// (or a band's); the page paints bands and pictures first, then labels, then shapes, so no
// label's background hides a box border.
class ReportPage : public QObject
{
    Q_OBJECT
public:
    static constexpr int PageWidth = 1123;
    static constexpr int PageHeight = 794;
    static constexpr double MarginMm = 10.0;

    explicit ReportPage(QObject *parent, const QString &name = QStringLiteral("Report"));
    ~ReportPage() override;

    int Width() const { return PageWidth; }
    int Height() const { return PageHeight; }
    // Times New Roman italic, 13 pixels high.
    QFont font;

    // The components in paint order (see the class comment).
    QList<ReportComponent *> components() const;
    template<class T> T *component(const QString &name) const { return findChild<T *>(name); }

    // Paints the page in report pixels.
    void paint(QPainter &painter) const;
    // Prints the one page on a printer, scaled from report pixels to its resolution; false
    // when the printer cannot be painted on (a PDF file that cannot be created, for example).
    // A print to a file goes to a temporary file beside it, which replaces the file only when
    // it is whole: after a failure (a full disk) the old file is as it was.
    bool print(QPrinter *printer) const;

    // The report's printer: A4 landscape, 10 mm margins until the user sets it up otherwise.
    QPrinter &printer() const { return *printer_; }
    // The preview (the user prints from it) and the printer set-up, through the prompter.
    // When a print to a file from the preview fails, `printToFileFailed` tells the user.
    void Preview(QWidget *parent) const;
    bool PrinterSetup(QWidget *parent) const;
    std::function<void(QWidget *parent)> printToFileFailed;

private:
    bool paintOn(QPrinter &printer) const;

    std::unique_ptr<QPrinter> printer_;
};

// A font of the report forms by family, pixel height, weight and slant.
QFont reportFont(const QString &family, int pixelHeight, bool bold, bool italic);

// Layout tables of report forms: labels (with a fixed caption or none) and shapes, each made
// a child of `parent` in the table's order.
struct ReportLabelPlace {
    const char *name;
    QRect place;
    const char *caption;   // UTF-8
};
struct ReportShapePlace {
    const char *name;
    ReportShape::Kind kind;
    QRect place;
    int penWidth = 1;
};
void addReportLabels(QObject *parent, std::initializer_list<ReportLabelPlace> labels,
                     const std::optional<QFont> &font = std::nullopt);
void addReportShapes(QObject *parent, std::initializer_list<ReportShapePlace> shapes);
