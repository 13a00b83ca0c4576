// The Ok and Cancel buttons that most dialogs end with.
#pragma once

class QPushButton;
class QWidget;

struct OkCancelButtons
{
    QPushButton *Ok;
    QPushButton *Cancel;
};

// Makes "Ok" (object name "okButton", the default button) and "Cancel"
// ("cancelButton", never pressed by Enter) in Parent; the caller connects and
// lays them out.
OkCancelButtons MakeOkCancelButtons(QWidget *Parent);
