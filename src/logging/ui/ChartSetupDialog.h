// ChartSetupDialog: the "Chart Setup" dialog. The person sets the time axis
// (whole seconds, 0 to 1000), the weight axis (with the weight's decimals)
// and the chart's comment; "Auto" fills in the range of the data.
#pragma once

#include <QDialog>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class UserInteraction;

class ChartSetupDialog : public QDialog
{
    Q_OBJECT
public:
    explicit ChartSetupDialog(UserInteraction &Ui, QWidget *Parent = nullptr);

    // Decimals of the weight fields, and the decimal separator of all four;
    // set before the dialog is shown.
    void SetNumberFormat(int WeightDecimals, char Separator);
    int WeightDecimals() const { return m_weightDecimals; }
    char DecimalSeparator() const { return m_separator; }

    // The data's extent for "Auto": the last time of the weight trace and the
    // lowest and highest value on the weight axis (all 0 without data).
    struct DataExtent
    {
        double LastTime = 0;
        double Lowest = 0;
        double Highest = 0;
    };
    void SetDataRange(std::function<DataExtent()> Range) { m_dataRange = std::move(Range); }

    // The four number fields, each shown as FieldText gives it, and read
    // with the decimal separator as the point.
    void SetFields(double TimeStart, double TimeEnd, double MinWeight, double MaxWeight);
    double TimeStart() const;
    double TimeEnd() const;
    double MinWeight() const;
    double MaxWeight() const;
    // The units name beside the weight fields.
    void SetUnitsName(const QString &Name);
    void SetComment(const QString &Text);
    QString Comment() const;

    // A number as the fields show it: two decimals, the decimal separator.
    QString FieldText(double Value) const;

    // Leaving a field, or Enter in it: normalises its text and checks its
    // range; false (the error shown) when out of range.
    bool EdtExit(QLineEdit *Edit);
    void BtnAutoClick();
    void BtnOkClick();

    // The keys a number field takes: control characters, space, digits,
    // "+", ",", "-" and ".".
    static bool AcceptsKey(QChar C);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Normalises the field's text; true when its value is in range.
    bool Normalise(QLineEdit *Edit);
    bool IsTimeField(const QLineEdit *Edit) const { return Edit == m_timeStartEdit || Edit == m_timeEndEdit; }
    // A field's value as a number (the decimal separator as the point).
    double FieldValue(const QLineEdit *Edit) const;

    UserInteraction &m_ui;
    int m_weightDecimals = 0;
    char m_separator = '.';
    std::function<DataExtent()> m_dataRange;

    QLineEdit *m_timeStartEdit;
    QLineEdit *m_timeEndEdit;
    QLineEdit *m_minWeightEdit;
    QLineEdit *m_maxWeightEdit;
    QLineEdit *m_commentEdit;
    QLabel *m_minUnitsLabel;
    QLabel *m_maxUnitsLabel;
    QPushButton *m_autoButton;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
};
