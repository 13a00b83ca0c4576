/*
 * Puts each radio button into an exclusive button group with its item position as its id, so the
 * group's checked id is the item index and a click is reported by that position.
 */
#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString &Caption, const QStringList &Items, int Columns,
                       QWidget *Parent)
    : QGroupBox(Caption, Parent), m_group(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    Columns = qMax(1, Columns);
    // Rows per column, rounded up: 7 items in 3 columns gives 3 rows, so item 4 lands in row 1,
    // column 1.
    const int rows = (int(Items.size()) + Columns - 1) / Columns;
    for (int i = 0; i < Items.size(); ++i) {
        auto *b = new QRadioButton(Items[i], this);
        m_group->addButton(b, i);
        m_buttons << b;
        grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    connect(m_group, &QButtonGroup::idClicked, this, &RadioGroup::indexClicked);
}

int RadioGroup::ItemIndex() const { return m_group->checkedId(); }

void RadioGroup::SetItemIndex(int Index)
{
    if (Index >= 0 && Index < m_buttons.size()) {
        m_buttons[Index]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; lift that while clearing.
    m_group->setExclusive(false);
    for (QRadioButton *b : m_buttons)
        b->setChecked(false);
    m_group->setExclusive(true);
}
