#pragma once
// A one-line field for a frequency: the number is typed, the SI prefix and the unit are shown
// by a small label right behind the last character. Prefix keys change the multiplier instead
// of going into the text, "-" toggles the sign, and only keys that keep the text a number are
// taken; pasting is refused in every form (keys, menu, middle click, drops).
#include <QLineEdit>
#include <QTimer>
#include <QWidget>

class TrvSmithChart;

class TscUnitLabel final : public QWidget {
    Q_OBJECT
public:
    explicit TscUnitLabel(QWidget *parent);
    void SetCaption(const QString &caption);
    QString Caption() const { return caption_; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QString caption_;
};

class TscFreqEdit final : public QLineEdit {
    Q_OBJECT
public:
    explicit TscFreqEdit(QWidget *parent = nullptr);

    // The typed number times the multiplier; false (v unchanged) when the text is no number.
    bool Get_Value(double &v) const;
    // Shown reduced to its prefix; only inside a chart, which knows the prefix texts.
    void Set_Value(double v);
    void Set_Unit(const QString &unit);
    int GetTextWidth(const QString &s) const;
    void UpdateUnitPos();
    void UpdateWidthFromUnitChange();

    int Digits() const { return digits_; }
    void SetDigits(int digits);
    double Multiplier() const { return multiplier_; }
    QString UnitText() const { return unit_; }
    bool InPlace() const { return inPlace_; }
    void SetInPlace(bool inPlace) { inPlace_ = inPlace; }
    TscUnitLabel *UnitLabel() const { return unitLabel_; }

Q_SIGNALS:
    void OnConfirm();
    void OnEscape();
    // Focus went to another widget of the program (not to a menu or another window).
    void OnExit();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    TrvSmithChart *chart() const;
    void toggleSign();
    void takePrefixKey(QChar key);
    int formattingLeft() const;

    TscUnitLabel *unitLabel_;
    double multiplier_ = 1.0;
    int digits_ = 10;
    QString unit_;
    bool inPlace_ = false;
    QTimer updateTimer_;
};
