// A framed group of radio buttons that acts as one control with an item index
// (-1 when no button is checked), laid out in a given number of columns,
// filled column by column.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

class RadioGroup : public QGroupBox
{
    Q_OBJECT
public:
    RadioGroup(const QString &Caption, const QStringList &Items, int Columns = 1,
               QWidget *Parent = nullptr);

    int ItemIndex() const;
    // Checks item Index; any index outside the items unchecks them all.
    void SetItemIndex(int Index);
    int Count() const { return int(m_buttons.size()); }
    QRadioButton *Button(int Index) const { return m_buttons.value(Index); }

signals:
    // The person checked an item (not emitted by SetItemIndex).
    void indexClicked(int Index);

private:
    QButtonGroup *m_group;
    QList<QRadioButton *> m_buttons;
};
