// Shows a reflectogram document window for people to look at: writes a realistic "*.tdr"
// (probe pulse, a cable splice and an open end) when given a missing file name, opens it and
// places the markers.  Usage: rg_demo <file.tdr> [width height]
#include "documents/RGForm.h"
#include "documents/TdrFile.h"
#include "support/DocumentHosts.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <cmath>

namespace {
void writeDemoFile(const QString &path)
{
    TRGHeader h;
    const QByteArray name = "Feeder 12";
    h.NameLen = std::uint8_t(name.size());
    std::copy(name.begin(), name.end(), h.Name.begin());
    h.Flags = TRGHeader::NewFormFlag;
    h.KukCode = 500;
    h.Pulse = 1;
    h.Impedance = 75;
    h.OldOffset = 0xFF;
    h.ScaleExp = 17;   // trunc(log2(200 m x 1.5 / 300) + 17), as the control-mode panels store it
    h.Averages = 8;
    h.GainCode = 4;
    h.RangeExp = 4;   // 200 m
    const int count = 2010;   // what the live document reads for 200 m at Kuk 1.5
    QByteArray samples(count, char(127));
    QRandomGenerator random(12);
    auto bump = [](double i, double at, double width) { return std::exp(-std::pow((i - at) / width, 2)); };
    for (int i = 0; i < count; ++i) {
        double v = 127 + random.bounded(5) - 2;
        if (i > 20)
            v += 110 * std::exp(-(i - 20) / 6.0);
        v += 35 * bump(i, 700, 7) - 18 * bump(i, 735, 10);   // splice
        v -= 60 * bump(i, 1550, 11);                        // short circuit
        samples[i] = char(std::clamp(int(v), 0, 255));
    }
    h.Marker1 = storedMarkerFromPosition(690, count, h.ScaleExp);
    h.Marker2 = storedMarkerFromPosition(1545, count, h.ScaleExp);
    writeTdrFile(path, h, samples, count);
}
// The main window's marker, name and status fields as plain widgets.
class DemoFields : public TestDocumentHost
{
public:
    explicit DemoFields(QWidget *owner)
        : marker1(new QLineEdit(owner)), marker2(new QLineEdit(owner)), nameEdit(new QLineEdit(owner)),
          statusLabel(new QLabel(owner))
    {
    }
    QLineEdit *marker1;
    QLineEdit *marker2;
    QLineEdit *nameEdit;
    QLabel *statusLabel;

    QString markerField(int marker) const override { return (marker == 0 ? marker1 : marker2)->text(); }
    void setMarkerField(int marker, const QString &text) override { (marker == 0 ? marker1 : marker2)->setText(text); }
    QString nameField() const override { return nameEdit->text(); }
    void showName(const QString &text) override { nameEdit->setText(text); }
    void setStatusText(const QString &text) override { statusLabel->setText(text); }
};
} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString path = args.value(1, QStringLiteral("demo.tdr"));
    if (!QFileInfo::exists(path))
        writeDemoFile(path);

    QWidget mainWindow;
    mainWindow.setWindowTitle(QStringLiteral("Halvoscope"));
    auto *layout = new QVBoxLayout(&mainWindow);
    auto *fields = new QWidget(&mainWindow);
    auto *fieldRow = new QHBoxLayout(fields);
    DemoFields host(fields);
    fieldRow->addWidget(new QLabel(QStringLiteral("M1:")));
    fieldRow->addWidget(host.marker1);
    fieldRow->addWidget(new QLabel(QStringLiteral("M2:")));
    fieldRow->addWidget(host.marker2);
    fieldRow->addWidget(host.nameEdit);
    layout->addWidget(fields);
    auto *doc = new TRGDoc(&mainWindow);
    doc->setHost(&host);
    layout->addWidget(doc, 1);
    layout->addWidget(host.statusLabel);
    if (!doc->Open(path)) {
        qWarning("%s", qPrintable(doc->OpenFailureReason()));
        return 1;
    }
    mainWindow.resize(args.value(2, QStringLiteral("900")).toInt(), args.value(3, QStringLiteral("600")).toInt());
    mainWindow.show();
    return app.exec();
}
