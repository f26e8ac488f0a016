// Commands whose units are still being written.
#include "app/mainbox.h"
#include "app/projectfile.h"

void TForm1::sbWriteClick() {}
void TForm1::SaveResultImage(const QImage&) {}
void TForm1::sbBrowseClick() {}
void TForm1::sbSettingsClick() {}
void TForm1::Contents1Click() {}
void TForm1::Emailsupport1Click() {}
void TForm1::Website1Click() {}
void TForm1::About1Click() {}
void TForm1::Checkupdate1Click() {}
void TForm1::Checkupdateautomatically1Click() {}
void TForm1::TimerUpdateTimer() {}
