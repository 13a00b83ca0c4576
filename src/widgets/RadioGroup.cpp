#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

RadioGroup::RadioGroup(const QString &Caption, const QStringList &Items, int Columns,
                       QWidget *Parent)
    : QGroupBox(Caption, Parent), FGroup(new QButtonGroup(this))
{
    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(8, 4, 8, 4);
    grid->setVerticalSpacing(2);
    Columns = qMax(1, Columns);
    const int rows = (int(Items.size()) + Columns - 1) / Columns;
    for (int i = 0; i < Items.size(); ++i) {
        auto *b = new QRadioButton(Items[i], this);
        FGroup->addButton(b, i);
        FButtons << b;
        grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    }
    connect(FGroup, &QButtonGroup::idClicked, this, &RadioGroup::Clicked);
}

int RadioGroup::ItemIndex() const { return FGroup->checkedId(); }

void RadioGroup::SetItemIndex(int Index)
{
    if (Index >= 0 && Index < FButtons.size()) {
        FButtons[Index]->setChecked(true);
        return;
    }
    // An exclusive group keeps one button checked; lift that while clearing.
    FGroup->setExclusive(false);
    for (QRadioButton *b : FButtons)
        b->setChecked(false);
    FGroup->setExclusive(true);
}
