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
    int WeightDecimals = 0;
    char DecimalSeparator = '.';

    // The data's extent for "Auto": the last time of the weight trace and the
    // lowest and highest value on the weight axis (all 0 without data).
    struct DataExtent
    {
        double LastTime = 0;
        double Lowest = 0;
        double Highest = 0;
    };
    std::function<DataExtent()> DataRange;

    // A number as the fields show it: two decimals, the decimal separator.
    QString FieldText(double Value) const;
    // A field's value as a number (the decimal separator as the point).
    double FieldValue(const QLineEdit *Edit) const;

    // Leaving a field, or Enter in it: normalises its text and checks its
    // range; false (the error shown) when out of range.
    bool EdtExit(QLineEdit *Edit);
    void BtnAutoClick();
    void BtnOkClick();

    // The keys a number field takes: control characters, space, digits,
    // "+", ",", "-" and ".".
    static bool AcceptsKey(QChar C);

    QLineEdit *EdtTstart;
    QLineEdit *EdtTend;
    QLineEdit *Edtminwgt;
    QLineEdit *EdtMaxWgt;
    QLineEdit *EdtComment;
    QLabel *LblMinUnits;
    QLabel *LblMaxUnits;
    QPushButton *BtnAuto;
    QPushButton *BtnOk;
    QPushButton *BtnCancel;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    // Normalises the field's text; true when its value is in range.
    bool Normalise(QLineEdit *Edit);
    bool IsTimeField(const QLineEdit *Edit) const { return Edit == EdtTstart || Edit == EdtTend; }

    UserInteraction &m_ui;
};
