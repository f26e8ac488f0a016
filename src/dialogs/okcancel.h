#pragma once
// The OK and Cancel buttons of the program's small dialogs: named btOk and btCancel (the tests
// and the access keys find them by name), accepting and rejecting the dialog.
class QDialog;
class QDialogButtonBox;
class QPushButton;

QDialogButtonBox* MakeOkCancelButtons(QDialog& dialog, QPushButton*& ok, QPushButton*& cancel);
