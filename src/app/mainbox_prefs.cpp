// Preferences kept in the key store between runs.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "common/errorreport.h"
#include "common/kubiqoerror.h"
#include "common/myregistry.h"

#include <QComboBox>
#include <QLabel>
#include <QStringList>

namespace {
const QString Section = QStringLiteral("Preference");

// Reads one value; a value the store cannot read keeps its default and its error is collected,
// so a damaged store still lets the program start with what can be read.
template <typename T, typename Read> T readOr(T fallback, QStringList& problems, Read read) {
    try {
        return read();
    } catch (const KubiqoError& error) {
        problems << error.message();
        return fallback;
    }
}

bool isBlankOrControl(QChar c) { return c.unicode() <= 0x20; }

QString trimmedBlanksAndControls(const QString& text) {
    int first = 0, last = text.size();
    while (first < last && isBlankOrControl(text[first]))
        ++first;
    while (last > first && isBlankOrControl(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}
} // namespace

void TForm1::ReadPreferences() {
    TMyRegistry& store = *MyRegistry;
    QStringList problems;
    auto text = [&](const char* ident, const QString& fallback) {
        return readOr(fallback, problems, [&] { return store.ReadString(Section, ident, fallback); });
    };
    auto integer = [&](const char* ident, int fallback) {
        return readOr(fallback, problems, [&] { return store.ReadInteger(Section, ident, fallback); });
    };

    ProjectFolder = text("Project Folder", ProjectFolder);
    OutputFolder = text("Output Folder", OutputFolder);
    DataFolder = text("Data Folder", DataFolder);
    BaseName = text("BaseName", QStringLiteral("Image"));
    cbClass->setCurrentIndex(integer("Size mode", 1));
    cbMode->setCurrentIndex(integer("Form mode", 0));
    cbFog->setCurrentIndex(integer("Fog", 0));
    pColor->setColor(uint32_t(integer("Background color", 0xFFFFFF)));
    const int format = integer("Output format", 0);
    OutputFormat = uint8_t(format < 0 || format > 4 ? 0 : format);
    OutputQuality = integer("Quality", 70);
    OutputTransparent =
        readOr(false, problems, [&] { return store.ReadBool(Section, "Transparent", false); });
    ApplyBackgroundColor();
    cbFogChange();
    StatusPanels[2]->setText(OutputFolder);
    if (!problems.isEmpty())
        showErrorMessage(problems.join('\n'));
}

void TForm1::WritePreferences() {
    if (trimmedBlanksAndControls(BaseName).isEmpty())
        BaseName = QStringLiteral("Image");
    TMyRegistry& store = *MyRegistry;
    store.WriteString(Section, "Project Folder", ProjectFolder);
    store.WriteString(Section, "Output Folder", OutputFolder);
    store.WriteString(Section, "Data Folder", DataFolder);
    store.WriteString(Section, "BaseName", BaseName);
    store.WriteInteger(Section, "Size mode", cbClass->currentIndex());
    store.WriteInteger(Section, "Form mode", cbMode->currentIndex());
    store.WriteInteger(Section, "Fog", cbFog->currentIndex());
    store.WriteInteger(Section, "Background color", int(pColor->color()));
    store.WriteInteger(Section, "Output format", OutputFormat);
    store.WriteInteger(Section, "Quality", OutputQuality);
    store.WriteBool(Section, "Transparent", OutputTransparent);
}
