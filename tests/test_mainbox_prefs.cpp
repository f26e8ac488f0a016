// Preferences in the key store, and the settings dialog as the window runs it.
#include "app/formwidgets.h"
#include "common/myregistry.h"
#include "dialogs/settingdlg.h"
#include "support/formfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

using PrefsTest = FormTest;

namespace {
const QString Section = "Preference";

// Closes and reopens the window on the same store, as a restart does.
void restart(std::unique_ptr<TForm1>& form) {
    // The window goes first because it writes its preferences as it closes, which needs the store.
    // Dropping MyRegistry after it makes the new window take its values from the stored file and
    // not from an object still in memory.
    form.reset();
    MyRegistry.reset();
    form = std::make_unique<TForm1>();
}

// Sets format, quality and base name through the settings dialog, as a user does.
void chooseOutput(TForm1& form, ScriptedPrompts& prompts, int format, int quality, const QString& baseName) {
    // The answer is queued before the click, because the dialog runs inside sbSettingsClick and
    // takes the function waiting in modalAnswers. Returning Accepted stands for OK.
    prompts.modalAnswers.push_back([=](QDialog& d) {
        auto& dialog = static_cast<TSettings&>(d);
        dialog.cbFormat->setCurrentIndex(format);
        // The change handler is called by hand after the index is set, so the format counts as
        // picked; a dialog whose format is left untouched keeps the old one.
        dialog.cbFormatChange();
        dialog.seQuality->setValue(quality);
        dialog.eBaseName->setText(baseName);
        return int(QDialog::Accepted);
    });
    form.sbSettingsClick();
}
} // namespace

TEST_F(PrefsTest, FirstRunUsesTheDefaults) {
    EXPECT_EQ(form->baseName(), "Image");
    EXPECT_EQ(form->outputFormat(), 0);
    EXPECT_EQ(form->outputQuality(), 70);
    EXPECT_FALSE(form->outputTransparent());
    EXPECT_EQ(form->backgroundColor(), 0xFFFFFFu);
    EXPECT_FLOAT_EQ(form->model().scene().BackBlue, 1.0f);
    EXPECT_EQ(form->model().fogPreset(), 0);
    EXPECT_TRUE(form->outputFolder().endsWith("Output/"));
    EXPECT_EQ(StatusPanel(2)->text(), form->outputFolder());
    EXPECT_TRUE(shownErrors().isEmpty());
    const QString guid = MyRegistry->ReadString("Main", "GUID", "");
    // A GUID in text form has 32 hex digits, 4 hyphens and 2 braces, which makes 38 characters.
    EXPECT_EQ(guid.size(), 38);
    EXPECT_EQ(form->installGuid(), guid);
    restart(form);
    EXPECT_EQ(form->installGuid(), guid) << "a second start keeps the identifier";
}

TEST_F(PrefsTest, FogColourAndOutputSurviveARestartButFormAndClassDoNot) {
    cbFog()->setCurrentIndex(1);
    form->cbFogChange();
    prompts->colorAnswers.push_back(QColor(10, 20, 30));
    form->pColorClick();
    chooseOutput(*form, *prompts, 1, 85, "Box");
    cbMode()->setCurrentIndex(7);
    form->cbModeChange();
    // Form 7 and class 0 are chosen here only to see them gone after the restart, which brings
    // back form 3 and class 2.
    cbClass()->setCurrentIndex(0);
    restart(form);
    EXPECT_EQ(form->model().fogPreset(), 1);
    // The colour keeps red in the lowest byte: 10, 20, 30 are 0A, 14, 1E in hex, so the number
    // reads 0x1E140A.
    EXPECT_EQ(form->backgroundColor(), 0x1E140Au);
    EXPECT_FLOAT_EQ(form->model().scene().BackRed, 10 / 255.0f);
    EXPECT_EQ(form->outputQuality(), 85);
    EXPECT_EQ(form->outputFormat(), 1);
    EXPECT_EQ(form->baseName(), "Box");
    EXPECT_EQ(cbMode()->currentIndex(), 3);
    EXPECT_EQ(cbClass()->currentIndex(), 2);
}

TEST_F(PrefsTest, StoredValuesAreReadWithTheirRules) {
    MyRegistry->WriteInteger(Section, "Output format", 7);
    MyRegistry->WriteInteger(Section, "Quality", 5);
    MyRegistry->WriteString(Section, "Fog", "abc");
    // ReadPreferences runs again on the open window, so no restart is needed to see how each
    // stored value is taken.
    form->ReadPreferences();
    EXPECT_EQ(form->outputFormat(), 0) << "out of range becomes JPEG";
    EXPECT_EQ(form->outputQuality(), 5) << "used unchanged until the settings dialog is confirmed";
    EXPECT_EQ(cbFog()->currentIndex(), 0) << "text that is no number reads as the default";
    // Format 3 passes where 7 did not, so the check rejects by range and does not simply fall back
    // to 0 for every stored number.
    MyRegistry->WriteInteger(Section, "Output format", 3);
    form->ReadPreferences();
    EXPECT_EQ(form->outputFormat(), 3);
}

TEST_F(PrefsTest, ValueOfTheWrongKindIsReportedAndTheRestIsRead) {
    MyRegistry->WriteInteger(Section, "Quality", 90);
    // The window must be closed before the file is edited, since closing writes preferences and
    // could replace the values put in below.
    form.reset();
    MyRegistry.reset();
    {
        // The inner block ends the life of this QSettings, which writes its changes to the file
        // before the new window reads it.
        QSettings ini(store->iniPath(), QSettings::IniFormat);
        ini.setValue("Preference/Background color", QByteArray("\x01\x02", 2));
        // Quality is set once more after the closing, so the 90 stands whatever the old window
        // wrote.
        ini.setValue("Preference/Quality", "90");
    }
    shownErrors().clear();
    form = std::make_unique<TForm1>();
    ASSERT_EQ(shownErrors().size(), 1);
    EXPECT_EQ(shownErrors().first(), "Invalid data type for 'Background color'");
    EXPECT_EQ(form->backgroundColor(), 0xFFFFFFu) << "the default for what could not be read";
    EXPECT_EQ(form->outputQuality(), 90);
}

TEST_F(PrefsTest, BaseNameOfBlanksIsStoredAsImage) {
    // Only a name made up entirely of white space becomes Image; spaces around a real letter are
    // kept as typed.
    const std::pair<QString, QString> names[] = {{"   ", "Image"}, {" a ", " a "}, {"\t\n", "Image"}};
    for (const auto& [typed, stored] : names) {
        chooseOutput(*form, *prompts, 0, 70, typed);
        EXPECT_EQ(MyRegistry->ReadString(Section, "BaseName", "?"), stored);
    }
}

TEST_F(PrefsTest, SettingsDialogCancelChangesNothing) {
    const QString folder = form->outputFolder();
    prompts->modalAnswers.push_back([](QDialog& d) {
        auto& dialog = static_cast<TSettings&>(d);
        dialog.eBaseName->setText("Other");
        return int(QDialog::Rejected);
    });
    form->sbSettingsClick();
    EXPECT_EQ(form->baseName(), "Image");
    EXPECT_EQ(form->outputFolder(), folder);
    // ReadString returns its third argument for an absent key, so getting none back shows that
    // Cancel wrote no name, not even the unchanged one.
    EXPECT_EQ(MyRegistry->ReadString(Section, "BaseName", "none"), "none") << "nothing written";
}

TEST_F(PrefsTest, SettingsDialogOkStoresWhatWasChosen) {
    // Format 1 is stored first, because the default 0 could not show whether OK kept the format or
    // reset it.
    chooseOutput(*form, *prompts, 1, 70, "Image");
    const QString target = temp.filePath("results") + "/";
    prompts->modalAnswers.push_back([&](QDialog& d) {
        auto& dialog = static_cast<TSettings&>(d);
        EXPECT_EQ(dialog.eFolder->text(), form->outputFolder());
        EXPECT_EQ(dialog.seQuality->value(), 70);
        EXPECT_EQ(dialog.cbFormat->currentIndex(), -1) << "no format picked at opening";
        dialog.eFolder->setText(target);
        dialog.eBaseName->setText("Shot");
        dialog.seQuality->setValue(90);
        return int(QDialog::Accepted);
    });
    form->sbSettingsClick();
    EXPECT_EQ(form->outputFormat(), 1) << "OK without touching the format keeps it";
    EXPECT_EQ(form->outputQuality(), 90);
    EXPECT_EQ(form->baseName(), "Shot");
    EXPECT_EQ(form->outputFolder(), target);
    EXPECT_EQ(StatusPanel(2)->text(), target);
    EXPECT_EQ(MyRegistry->ReadInteger(Section, "Quality", 0), 90);
}

TEST_F(PrefsTest, TypedFormatIsStoredAs255AndReadBackAsJpeg) {
    // Typed text selects no entry; the dialog reports it as format 255.
    prompts->modalAnswers.push_back([](QDialog& d) {
        auto& dialog = static_cast<TSettings&>(d);
        dialog.cbFormat->setEditText("TIFF please");
        dialog.cbFormat->setCurrentIndex(-1);
        dialog.cbFormatChange();
        return int(QDialog::Accepted);
    });
    form->sbSettingsClick();
    EXPECT_EQ(form->outputFormat(), 0);
    // The store keeps the raw 255 while the window reports 0, so the range rule does not alter
    // what is written.
    EXPECT_EQ(MyRegistry->ReadInteger(Section, "Output format", 0), 255);
}

namespace {
StudioLook shownLook(const TForm1& form) {
    StudioLook look;
    look.Shadow = Control<QCheckBox>(form, "cbShadow")->isChecked();
    look.Reflection = Control<QCheckBox>(form, "cbReflection")->isChecked();
    look.Light = Control<QCheckBox>(form, "cbLight")->isChecked();
    // A mismatch between menu action and check box fails the calling test here, but the function
    // goes on and returns what the check boxes show.
    EXPECT_EQ(Control<QAction>(form, "actShadow")->isChecked(), look.Shadow);
    EXPECT_EQ(Control<QAction>(form, "actReflection")->isChecked(), look.Reflection);
    EXPECT_EQ(Control<QAction>(form, "actLight")->isChecked(), look.Light);
    return look;
}
} // namespace

TEST_F(PrefsTest, LookOptionsSurviveARestartAndAreReadWhileTheFirstWindowStillRuns) {
    EXPECT_EQ(shownLook(*form), StudioLook()) << "off on an empty store";
    // One option is switched by its menu action and the other by its check box, so both ways must
    // reach the model and the store.
    Control<QAction>(*form, "actShadow")->trigger();
    Control<QCheckBox>(*form, "cbLight")->setChecked(true);
    const StudioLook chosen{true, false, true};
    ASSERT_EQ(form->model().look(), chosen);

    // A second window made before the first one has shut down (and written its preferences):
    // what it reads was stored when the options were toggled.
    {
        auto second = std::make_unique<TForm1>();
        EXPECT_EQ(second->model().look(), chosen);
        EXPECT_EQ(shownLook(*second), chosen);
        // Taking over stored options is not a change to the project, so the new window starts
        // unmodified.
        EXPECT_FALSE(second->isWindowModified());
    }
    restart(form);
    EXPECT_EQ(form->model().look(), chosen);
    EXPECT_EQ(shownLook(*form), chosen);

    Control<QCheckBox>(*form, "cbShadow")->setChecked(false);
    restart(form);
    EXPECT_EQ(form->model().look(), (StudioLook{false, false, true}));
    QSettings ini(store->iniPath(), QSettings::IniFormat);
    // An option that is off is stored as 0 and not removed, including Reflection, which this test
    // does not switch.
    EXPECT_EQ(ini.value("Look/Shadow").toString(), "0");
    EXPECT_EQ(ini.value("Look/Reflection").toString(), "0");
    EXPECT_EQ(ini.value("Look/Light").toString(), "1");
    EXPECT_TRUE(shownErrors().isEmpty());
}

TEST_F(PrefsTest, StoredLookValuesAreReadWithTheirRules) {
    // An invalid QVariant means the key is not written at all, and an empty error means that no
    // message is expected.
    const struct {
        const char* name;
        QVariant shadow, reflection, light;
        StudioLook read;
        QString error;
    } cases[] = {
        {"ones and zeros", "1", "0", "1", {true, false, true}, {}},
        {"missing values are off", {}, "1", {}, {false, true, false}, {}},
        {"text that is no number is off", "yes", "on", "1", {false, false, true}, {}},
        {"empty text is off", "", "", "", {}, {}},
        {"a value of the wrong kind is off and reported",
         QByteArray("\x01\x02", 2),
         "1",
         "1",
         {false, true, true},
         "Invalid data type for 'Shadow'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        form.reset();
        MyRegistry.reset();
        {
            QSettings ini(store->iniPath(), QSettings::IniFormat);
            // The whole group is removed, or a key left from the case before would fill in for one
            // this case leaves out.
            ini.remove("Look");
            const std::pair<const char*, QVariant> values[] = {
                {"Look/Shadow", c.shadow}, {"Look/Reflection", c.reflection}, {"Look/Light", c.light}};
            for (const auto& [key, value] : values)
                if (value.isValid()) ini.setValue(key, value);
        }
        shownErrors().clear();
        form = std::make_unique<TForm1>();
        EXPECT_EQ(form->model().look(), c.read);
        EXPECT_EQ(shownLook(*form), c.read);
        if (c.error.isEmpty())
            EXPECT_TRUE(shownErrors().isEmpty()) << shownErrors().join('\n').toStdString();
        else
            EXPECT_EQ(shownErrors(), QStringList{c.error});
    }
}
