#include "common/myregistry.h"
#include "dialogs/exportdlg.h"
#include "support/testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <gtest/gtest.h>

namespace {

const QSize View(400, 300);
const QSize Limit(16384, 16384);

class ExportSettingsTest : public ::testing::Test {
  protected:
    TempStore temp;
    TMyRegistry store{"\\Software\\Tarvel\\Kubiqo\\"};

    QString stored(const char* ident) {
        QSettings ini(temp.iniPath(), QSettings::IniFormat);
        return ini.value(QStringLiteral("Export/") + ident).toString();
    }
};

void pickSize(TExportDialog& dialog, int item) {
    dialog.cbSize->setCurrentIndex(item);
    emit dialog.cbSize->activated(item);
}

QStringList items(const QComboBox* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

} // namespace

TEST_F(ExportSettingsTest, NothingStoredGivesTheViewSizeFourSamplesPngOpaqueQuality90) {
    QStringList problems;
    const ExportSettings s = ReadExportSettings(store, View, &problems);
    EXPECT_EQ(s.Width, 400);
    EXPECT_EQ(s.Height, 300);
    EXPECT_EQ(s.Samples, 4);
    EXPECT_EQ(s.Format, "png");
    EXPECT_FALSE(s.Transparent);
    EXPECT_EQ(s.Quality, 90);
    EXPECT_TRUE(problems.isEmpty());

    TExportDialog dialog(View, Limit, 16);
    dialog.setSettings(s);
    EXPECT_EQ(dialog.windowTitle(), "Export picture");
    EXPECT_EQ(dialog.cbSize->currentText(), "View size (400 x 300)");
    EXPECT_TRUE(dialog.cbKeepAspect->isChecked());
    EXPECT_EQ(dialog.cbSamples->currentText(), "4 samples");
    EXPECT_EQ(dialog.cbFormat->currentText(), "PNG");
    EXPECT_FALSE(dialog.cbTransparent->isChecked());
    EXPECT_EQ(dialog.seQuality->value(), 90);
}

TEST_F(ExportSettingsTest, ValuesGoToTheExportSectionInTheStoresEncodingsAndComeBack) {
    const ExportSettings written{1600, 1200, 8, "tga", true, 55};
    WriteExportSettings(store, written);
    EXPECT_EQ(stored("Width"), "1600");
    EXPECT_EQ(stored("Height"), "1200");
    EXPECT_EQ(stored("Samples"), "8");
    EXPECT_EQ(stored("Format"), "tga");
    EXPECT_EQ(stored("Transparent"), "1");
    EXPECT_EQ(stored("Quality"), "55");
    const ExportSettings read = ReadExportSettings(store, View);
    EXPECT_EQ(read.Width, 1600);
    EXPECT_EQ(read.Height, 1200);
    EXPECT_EQ(read.Samples, 8);
    EXPECT_EQ(read.Format, "tga");
    EXPECT_TRUE(read.Transparent);
    EXPECT_EQ(read.Quality, 55);

    WriteExportSettings(store, ExportSettings{10, 20, 0, "jpg", false, 90});
    EXPECT_EQ(stored("Transparent"), "0");
    EXPECT_EQ(stored("Samples"), "0");
}

TEST_F(ExportSettingsTest, OddStoredValuesOpenTheDialogWithSomethingItOffers) {
    const struct {
        const char* ident;
        const char* value;
        QSize size;
        const char* samples;
        const char* format;
        int quality;
    } cases[] = {
        {"Format", "PNG", {400, 300}, "4 samples", "PNG", 90},
        {"Format", "GIF", {400, 300}, "4 samples", "GIF", 90},
        {"Format", "exe", {400, 300}, "4 samples", "PNG", 90},
        {"Width", "wide", {400, 300}, "4 samples", "PNG", 90},
        {"Width", "0", {400, 300}, "4 samples", "PNG", 90},
        {"Height", "-5", {400, 300}, "4 samples", "PNG", 90},
        {"Width", "99999", {16384, 300}, "4 samples", "PNG", 90},
        {"Samples", "3", {400, 300}, "2 samples", "PNG", 90},
        {"Samples", "1", {400, 300}, "Off", "PNG", 90},
        {"Samples", "64", {400, 300}, "16 samples", "PNG", 90},
        {"Quality", "500", {400, 300}, "4 samples", "PNG", 100},
        {"Quality", "0", {400, 300}, "4 samples", "PNG", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ident) + "=" + c.value);
        {
            QSettings ini(temp.iniPath(), QSettings::IniFormat);
            ini.remove("Export");
            ini.setValue(QStringLiteral("Export/") + c.ident, QString::fromLatin1(c.value));
        }
        TMyRegistry fresh("\\Software\\Tarvel\\Kubiqo\\");
        TExportDialog dialog(View, Limit, 16);
        dialog.setSettings(ReadExportSettings(fresh, View));
        const ExportSettings shown = dialog.settings();
        EXPECT_EQ(QSize(shown.Width, shown.Height), c.size);
        EXPECT_EQ(dialog.cbSamples->currentText(), c.samples);
        EXPECT_EQ(dialog.cbFormat->currentText(), c.format);
        EXPECT_EQ(shown.Quality, c.quality);
    }
}

TEST(ExportDialog, PresetsSetTheSizeAndTypedSizesShowTheirPreset) {
    TExportDialog dialog(View, Limit, 16);
    EXPECT_EQ(items(dialog.cbSize),
              QStringList({"View size (400 x 300)", "1920 x 1080", "3000 x 3000", "3840 x 2160", "Custom"}));
    pickSize(dialog, 3);
    EXPECT_EQ(dialog.settings().Width, 3840);
    EXPECT_EQ(dialog.settings().Height, 2160);
    EXPECT_FALSE(dialog.cbKeepAspect->isChecked()); // 16:9 is not the view's 4:3
    dialog.seWidth->setValue(3000);
    dialog.seHeight->setValue(3000);
    EXPECT_EQ(dialog.cbSize->currentText(), "3000 x 3000");
    dialog.seHeight->setValue(2999);
    EXPECT_EQ(dialog.cbSize->currentText(), "Custom");
    pickSize(dialog, 0);
    EXPECT_EQ(QSize(dialog.settings().Width, dialog.settings().Height), View);
    EXPECT_TRUE(dialog.cbKeepAspect->isChecked());
}

TEST(ExportDialog, TheLockKeepsTheViewsAspectBothWays) {
    TExportDialog dialog(QSize(333, 207), Limit, 16);
    ASSERT_TRUE(dialog.cbKeepAspect->isChecked());
    dialog.seWidth->setValue(3330);
    EXPECT_EQ(dialog.seHeight->value(), 2070);
    dialog.seHeight->setValue(1000);
    EXPECT_EQ(dialog.seWidth->value(), 1609); // 1000 * 333 / 207 = 1608.7
    dialog.cbKeepAspect->setChecked(false);
    dialog.seWidth->setValue(500);
    EXPECT_EQ(dialog.seHeight->value(), 1000);
    // Ticking it again brings the height back to the view's shape.
    dialog.cbKeepAspect->setChecked(true);
    EXPECT_EQ(dialog.seHeight->value(), 311);
    // Clamped sizes stay within the limit even when the lock asks for more.
    dialog.seWidth->setValue(16384);
    EXPECT_LE(dialog.seHeight->value(), 16384);
}

TEST(ExportDialog, OnlyWhatTheImplementationDrawsIsOffered) {
    TExportDialog small(View, QSize(2048, 4096), 4);
    EXPECT_EQ(small.seWidth->maximum(), 2048);
    EXPECT_EQ(small.seHeight->maximum(), 4096);
    EXPECT_EQ(items(small.cbSamples), QStringList({"Off", "2 samples", "4 samples"}));
    // Presets wider than the limit are shown but cannot be picked.
    const auto enabled = [&](int item) {
        return small.cbSize->itemData(item, Qt::UserRole - 1).toInt() != 0 ||
               !small.cbSize->itemData(item, Qt::UserRole - 1).isValid();
    };
    EXPECT_TRUE(enabled(0));
    EXPECT_TRUE(enabled(1));
    EXPECT_FALSE(enabled(2));
    EXPECT_FALSE(enabled(3));

    TExportDialog none(View, Limit, 1);
    EXPECT_EQ(items(none.cbSamples), QStringList({"Off"}));
    TExportDialog all(View, Limit, 16);
    EXPECT_EQ(items(all.cbSamples),
              QStringList({"Off", "2 samples", "4 samples", "8 samples", "16 samples"}));
}

TEST(ExportDialog, QualityForJpegAndTransparencyForPngTgaAndGifOnly) {
    TExportDialog dialog(View, Limit, 16);
    EXPECT_EQ(items(dialog.cbFormat), QStringList({"PNG", "JPEG", "BMP", "TGA", "GIF"}));
    const struct {
        const char* format;
        bool quality, transparent;
    } cases[] = {{"png", false, true},
                 {"jpg", true, false},
                 {"bmp", false, false},
                 {"tga", false, true},
                 {"gif", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        dialog.cbFormat->setCurrentIndex(dialog.cbFormat->findData(QString(c.format)));
        EXPECT_EQ(dialog.settings().Format, c.format);
        EXPECT_EQ(dialog.seQuality->isEnabled(), c.quality);
        EXPECT_EQ(dialog.cbTransparent->isEnabled(), c.transparent);
        ExportSettings s = dialog.settings();
        s.Transparent = true;
        EXPECT_EQ(ExportKeepsAlpha(s), c.transparent);
    }
}

TEST(ExportDialog, ReturnAccepts) {
    for (const char* where : {"width", "samples", "dialog"}) {
        SCOPED_TRACE(where);
        TExportDialog dialog(View, Limit, 16);
        dialog.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        QWidget* target = QString(where) == "width"     ? static_cast<QWidget*>(dialog.seWidth)
                          : QString(where) == "samples" ? static_cast<QWidget*>(dialog.cbSamples)
                                                        : static_cast<QWidget*>(&dialog);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.isVisible());
    }
}
