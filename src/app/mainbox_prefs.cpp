// Preferences kept in the key store between runs.
#include "app/formwidgets.h"
#include "app/mainbox.h"
#include "common/errorreport.h"
#include "common/myregistry.h"
#include "dialogs/settingdlg.h"
#include "picture/kubiqoerror.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "shot/shotsettings.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QStringList>

namespace {
// Loads the program's options from the key store into the form's fields and controls, and writes
// them back. Reads go through PreferenceReader, which puts a fallback in place of a value that
// fails and gathers the errors, so one message can show them together at the end. ReadPreferences
// fills the controls first and hands colour and fog to the view afterwards. Reading and writing
// must agree on section, key and type for each value, or a saved option is not found again at the
// next run.
const QString Section = QStringLiteral("Preference");
// The studio look has a section of its own: options of the program, never of a project.
const QString LookSection = QStringLiteral("Look");
// Each look setting's key is the one the table of settings gives it (see shotsettings.h).
QString lookKey(const char* option) {
    // The result is dereferenced directly, so the option must have a row in the table of settings.
    // The tables below call this while they are being initialised.
    return ShotSettingOfOption(QLatin1String(option))->preferenceKey;
}
// Pairs a key with a pointer to member, so the reading and the writing loop share one list and a
// new row takes part in both.
const std::pair<QString, bool StudioLook::*> LookValues[] = {
    {lookKey("--shadow"), &StudioLook::Shadow},
    {lookKey("--reflection"), &StudioLook::Reflection},
    {lookKey("--light"), &StudioLook::Light},
    {lookKey("--textures"), &StudioLook::SmoothTextures}};
// The studio dialog's settings, in percent.
const std::pair<QString, int StudioLook::*> LookPercents[] = {
    {lookKey("--shadow-strength"), &StudioLook::ShadowStrength},
    {lookKey("--shadow-softness"), &StudioLook::ShadowSoftness},
    {lookKey("--reflection-strength"), &StudioLook::ReflectionStrength},
    {lookKey("--contact-shadow"), &StudioLook::ContactShadow},
    {lookKey("--gloss"), &StudioLook::Gloss}};

// Reads one value; a value the store cannot read keeps its default and its error is collected,
// so a damaged store still lets the program start with what can be read.
template <typename T, typename Read> T readOr(T fallback, QStringList& problems, Read read) {
    // Only KubiqoError becomes a fallback; an exception of another type passes through to the
    // caller.
    try {
        return read();
    } catch (const KubiqoError& error) {
        problems << error.message();
        return fallback;
    }
}

// Takes in the space (0x20), tab and line ends, but not the no-break space (0xA0).
bool isBlankOrControl(QChar c) {
    return c.unicode() <= 0x20;
}

QString trimmedBlanksAndControls(const QString& text) {
    // The kept text is the half-open range first..last. For a space, a tab, "Box" and a space,
    // first stops at 2 and last at 5, so three characters remain. Text made only of blanks ends
    // with first equal to last and gives an empty string.
    int first = 0, last = text.size();
    while (first < last && isBlankOrControl(text[first]))
        ++first;
    while (last > first && isBlankOrControl(text[last - 1]))
        --last;
    return text.mid(first, last - first);
}
} // namespace

// Reads preference values one by one, collecting the problems of those it could not read.
struct PreferenceReader {
    // A reference, not owned: the store must outlive the reader.
    TMyRegistry& store;
    QStringList problems;
    QString text(const char* ident, const QString& fallback) {
        // The fallback serves twice: the store receives it as its default, and readOr returns it
        // when the read throws.
        return readOr(fallback, problems, [&] { return store.ReadString(Section, ident, fallback); });
    }
    int integer(const QString& ident, int fallback, const QString& section = Section) {
        return readOr(fallback, problems, [&] { return store.ReadInteger(section, ident, fallback); });
    }
    bool flag(const QString& ident, bool fallback, const QString& section = Section) {
        return readOr(fallback, problems, [&] { return store.ReadBool(section, ident, fallback); });
    }
    void reportProblems() const {
        if (!problems.isEmpty()) showErrorMessage(problems.join('\n'));
    }
};

// Takes the caller's reader, so its problems join the caller's single message instead of raising
// another one.
void TForm1::readOutputSettings(PreferenceReader& read) {
    OutputFolder = read.text("Output Folder", OutputFolder);
    BaseName = read.text("BaseName", QStringLiteral("Image"));
    const int format = read.integer("Output format", 0);
    // The range is checked on the int, before narrowing: a stored 260 would otherwise become 4 in
    // a uint8_t and pass as a valid format.
    OutputFormat = uint8_t(format < 0 || format > 4 ? 0 : format);
    OutputQuality = read.integer("Quality", 70);
    StatusPanels[2]->setText(OutputFolder);
}

// Refreshes the output options alone, so SaveResultImage can call it without changing the colour,
// fog or look on screen.
void TForm1::ReadOutputSettings() {
    PreferenceReader read{*MyRegistry, {}};
    readOutputSettings(read);
    read.reportProblems();
}

void TForm1::ReadPreferences() {
    PreferenceReader read{*MyRegistry, {}};
    ProjectFolder = read.text("Project Folder", ProjectFolder);
    DataFolder = read.text("Data Folder", DataFolder);
    readOutputSettings(read);
    cbClass->setCurrentIndex(read.integer("Size mode", 1));
    cbMode->setCurrentIndex(read.integer("Form mode", 0));
    cbFog->setCurrentIndex(read.integer("Fog", 0));
    pColor->setColor(uint32_t(read.integer("Background color", 0xFFFFFF)));
    OutputTransparent = read.flag("Transparent", false);
    readLookPreferences(read);
    // This call and cbFogChange take their values from pColor and cbFog, so both must come after
    // those controls are set.
    ApplyBackgroundColor();
    cbFogChange();
    read.reportProblems();
}

void TForm1::WritePreferences() {
    // The trimmed copy serves only for the test: a blank name becomes "Image", while a name with
    // blanks around it is stored as it stands.
    if (trimmedBlanksAndControls(BaseName).isEmpty()) BaseName = QStringLiteral("Image");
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
    writeLookPreferences();
}

void TForm1::readLookPreferences(PreferenceReader& read) {
    // A value missing or not a number leaves its option off, and its setting at the default;
    // a percentage outside 0..100 is taken to the nearest end. A lens of 0 (or none) is the
    // view's own perspective; one outside its range is taken to the nearest end.
    StudioLook look;
    // These switches fall back to false, whereas the settings below fall back to what a fresh
    // StudioLook holds.
    for (const auto& [ident, member] : LookValues)
        look.*member = read.flag(ident, false, LookSection);
    look.LightFromLeft = read.flag(lookKey("--light-from"), look.LightFromLeft, LookSection);
    for (const auto& [ident, member] : LookPercents)
        look.*member = read.integer(ident, look.*member, LookSection);
    look.LensMm = read.integer(lookKey("--lens"), look.LensMm, LookSection);
    view.setLook(look);
    syncLookControls();
    PageEdgesChoice = read.flag(lookKey("--pages"), false, LookSection);
    setPageEdgesShown(PageEdgesChoice);
    // Clamped before it is kept, so the next write stores a value within the range.
    EdgeRoundingChoice = ViewModel::EdgeRoundingRange.clamp(read.integer(lookKey("--round"), 0, LookSection));
    setEdgeRoundingShown(EdgeRoundingChoice);
    // Any number other than Bound's gives Block, so an unknown stored value never reaches the
    // enum.
    BookShapeChoice = read.integer(lookKey("--book"), 0, LookSection) == int(BookShape::Bound) ? BookShape::Bound
                                                                                              : BookShape::Block;
    setBookShapeShown(BookShapeChoice);
}

// The look comes from the view, but page edges, rounding and book shape come from their Choice
// fields, not from the view's current values that currentShot records in a project.
void TForm1::writeLookPreferences() {
    const StudioLook& look = view.look();
    for (const auto& [ident, member] : LookValues)
        MyRegistry->WriteBool(LookSection, ident, look.*member);
    MyRegistry->WriteBool(LookSection, lookKey("--light-from"), look.LightFromLeft);
    for (const auto& [ident, member] : LookPercents)
        MyRegistry->WriteInteger(LookSection, ident, look.*member);
    MyRegistry->WriteInteger(LookSection, lookKey("--lens"), look.LensMm);
    MyRegistry->WriteBool(LookSection, lookKey("--pages"), PageEdgesChoice);
    MyRegistry->WriteInteger(LookSection, lookKey("--round"), EdgeRoundingChoice);
    MyRegistry->WriteInteger(LookSection, lookKey("--book"), int(BookShapeChoice));
}

void TForm1::sbSettingsClick() {
    TSettings dialog(this);
    dialog.eFolder->setText(OutputFolder);
    dialog.OutputFormat = OutputFormat;
    dialog.OutputQuality = OutputQuality;
    dialog.OutputTransparent = OutputTransparent;
    dialog.seQuality->setValue(OutputQuality);
    dialog.eBaseName->setText(BaseName);
    // Until here only the dialog has been filled, so cancelling leaves the form and the store as
    // they were.
    if (prompts().runModal(dialog) != QDialog::Accepted) return;
    OutputFolder = dialog.eFolder->text();
    OutputFormat = dialog.OutputFormat;
    // Quality is taken from the spin box, the control filled above, and not from the dialog's
    // OutputQuality field.
    OutputQuality = dialog.seQuality->value();
    OutputTransparent = dialog.OutputTransparent;
    BaseName = dialog.eBaseName->text();
    WritePreferences();
    // Reading back runs the new values through the same checks as at start, such as the format
    // range, and shows the new folder in the status panel.
    ReadPreferences();
}
