#include "dialogs/settingdlg.h"
#include "common/accesskeys.h"

#include "common/shdirdlg.h"
#include "platform/prompts.h"
#include "platform/services.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr uint8_t FormatJpeg = 0;
} // namespace

TSettings::TSettings(QWidget* owner) : QDialog(owner) {
    setWindowTitle("Settings");
    buildControls();
    FormCreate();
    GiveAccessKeys(this); // each button and field label its own underlined letter
}

void TSettings::buildControls() {
    gbFolder = new QGroupBox("Output folder ", this);
    eFolder = new QLineEdit(gbFolder);
    eFolder->setReadOnly(true);
    SpeedButton1 = new QPushButton("Set", gbFolder);
    auto* folderLayout = new QHBoxLayout(gbFolder);
    folderLayout->addWidget(eFolder, 1);
    folderLayout->addWidget(SpeedButton1);

    gbFormat = new QGroupBox("Output format", this);
    cbFormat = new QComboBox(gbFormat);
    cbFormat->setEditable(true);
    cbFormat->setInsertPolicy(QComboBox::NoInsert); // typed text never becomes an entry
    cbFormat->setCompleter(nullptr);                // and is taken as typed
    lbQuality = new QLabel("Quality", gbFormat);
    seQuality = new QSpinBox(gbFormat);
    seQuality->setRange(10, 100);
    seQuality->setSingleStep(5);
    seQuality->setValue(70);
    if (auto* edit = seQuality->findChild<QLineEdit*>())
        edit->setReadOnly(true); // arrows and keys step; typing is off
    lbQuality->setBuddy(seQuality);
    cbTransparent = new QCheckBox("Transparent", gbFormat);
    auto* formatLayout = new QGridLayout(gbFormat);
    formatLayout->addWidget(cbFormat, 0, 0, 1, 2);
    formatLayout->addWidget(lbQuality, 1, 0);
    formatLayout->addWidget(seQuality, 1, 1);
    formatLayout->addWidget(cbTransparent, 2, 0, 1, 2);

    gbNaming = new QGroupBox("FIle naming", this);
    lbBaseName = new QLabel("Base name", gbNaming);
    eBaseName = new QLineEdit(gbNaming);
    lbBaseName->setBuddy(eBaseName);
    auto* namingLayout = new QVBoxLayout(gbNaming);
    namingLayout->addWidget(lbBaseName);
    namingLayout->addWidget(eBaseName);
    namingLayout->addStretch();

    btnOk = new QPushButton("OK", this);
    btnOk->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);

    auto* groupsLayout = new QHBoxLayout;
    groupsLayout->addWidget(gbFormat);
    groupsLayout->addWidget(gbNaming);
    auto* buttonLayout = new QHBoxLayout;
    buttonLayout->addStretch();
    buttonLayout->addWidget(btnOk);
    buttonLayout->addWidget(btnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbFolder);
    layout->addLayout(groupsLayout);
    layout->addLayout(buttonLayout);

    connect(SpeedButton1, &QPushButton::clicked, this, &TSettings::SpeedButton1Click);
    // Only the user's picks and typing count; code that fills or selects calls the handler itself.
    connect(cbFormat, qOverload<int>(&QComboBox::activated), this, &TSettings::cbFormatChange);
    connect(cbFormat->lineEdit(), &QLineEdit::textEdited, this, &TSettings::cbFormatChange);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSettings::FormCreate() {
    cbFormat->clear();
    cbFormat->addItems({"JPG image", "BMP image"});
    cbFormat->setCurrentIndex(-1); // opens with nothing picked and an empty text
}

int TSettings::selectedFormatIndex() const {
    // Typed text selects the entry it spells, or none.
    return cbFormat->findText(cbFormat->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void TSettings::cbFormatChange() {
    lbQuality->hide();
    seQuality->hide();
    cbTransparent->hide();
    OutputFormat = uint8_t(selectedFormatIndex()); // none picked: 255
    if (OutputFormat == FormatJpeg) {
        lbQuality->show();
        seQuality->show();
    }
}

void TSettings::SpeedButton1Click() {
    QString folder = eFolder->text();
    if (!SelectFolder(this, "Select output folder", folder)) return;
    if (QDir(folder).exists()) {
        eFolder->setText(folder);
        return;
    }
    if (!prompts().confirm(this, "Directory " + folder + " does not exists. Create it first?",
                           ConfirmButtons::OkCancel))
        return;
    // A folder that cannot be made is entered anyway; the result writer tries again.
    QDir().mkpath(folder);
    eFolder->setText(folder);
}

void TSettings::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The list opens on the format results are written in, so the user sees it; a stored number
    // that is no entry leaves it empty.
    if (!formatShown) {
        formatShown = true;
        if (cbFormat->currentIndex() < 0 && OutputFormat < cbFormat->count()) {
            cbFormat->setCurrentIndex(OutputFormat);
            cbFormatChange();
        }
    }
    if (QScreen* where = screen()) move(where->availableGeometry().center() - rect().center());
}
