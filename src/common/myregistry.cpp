// Placeholder until the store lands.
#include "common/myregistry.h"
#include <QSettings>
std::unique_ptr<TMyRegistry> MyRegistry;
TMyRegistry::TMyRegistry(const QString&) {}
TMyRegistry::~TMyRegistry() = default;
QString TMyRegistry::ReadString(const QString&, const QString&, const QString& d) { return d; }
void TMyRegistry::WriteString(const QString&, const QString&, const QString&) {}
int TMyRegistry::ReadInteger(const QString&, const QString&, int d) { return d; }
void TMyRegistry::WriteInteger(const QString&, const QString&, int) {}
bool TMyRegistry::ReadBool(const QString&, const QString&, bool d) { return d; }
void TMyRegistry::WriteBool(const QString&, const QString&, bool) {}
double TMyRegistry::ReadDate(const QString&) { return 0; }
void TMyRegistry::WriteDate(const QString&, double) {}
QString TMyRegistry::openProblem() const { return problem; }
QString TMyRegistry::location() const { return {}; }
QString NewGUIDText() { return {}; }
