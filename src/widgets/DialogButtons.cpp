/*
 * Creates the two dialog buttons as children of Parent, which owns them, and returns them
 * unconnected.
 */
#include "widgets/DialogButtons.h"

#include <QPushButton>

OkCancelButtons MakeOkCancelButtons(QWidget *Parent)
{
    auto *ok = new QPushButton(QStringLiteral("Ok"), Parent);
    ok->setObjectName(QStringLiteral("okButton"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), Parent);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // Keeps a focused Cancel from taking Enter.
    cancel->setAutoDefault(false);
    return {ok, cancel};
}
