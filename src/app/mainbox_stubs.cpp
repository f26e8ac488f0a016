// Commands whose units are still being written.
#include "app/mainbox.h"
#include "app/projectfile.h"

void TForm1::Contents1Click() {}
void TForm1::Emailsupport1Click() {}
void TForm1::Website1Click() {}
void TForm1::About1Click() {}
void TForm1::Checkupdate1Click() {}
void TForm1::Checkupdateautomatically1Click() {}
void TForm1::TimerUpdateTimer() {}
