#include "dialogs/exportdlg.h"
#include "common/accesskeys.h"

#include "common/kubiqoerror.h"
#include "common/myregistry.h"
#include "gl/picturefiles.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
const QString Section = QStringLiteral("Export");
const QSize Presets[] = {{1920, 1080}, {3000, 3000}, {3840, 2160}};
constexpr int ViewSizeItem = 0, CustomItem = 4;
const int SampleChoices[] = {0, 2, 4, 8, 16};

QString sizeText(QSize size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

int rounded(double value) {
    return int(std::lround(value));
}
} // namespace

ExportSettings ReadExportSettings(TMyRegistry& store, QSize viewSize, QStringList* problems) {
    ExportSettings s;
    s.Width = viewSize.width();
    s.Height = viewSize.height();
    const auto read = [&](auto readValue) {
        try {
            readValue();
        } catch (const KubiqoError& error) {
            if (problems) *problems << error.message();
        }
    };
    read([&] { s.Width = store.ReadInteger(Section, "Width", s.Width); });
    read([&] { s.Height = store.ReadInteger(Section, "Height", s.Height); });
    read([&] { s.Samples = store.ReadInteger(Section, "Samples", s.Samples); });
    read([&] {
        const QString format = store.ReadString(Section, "Format", s.Format).toLower();
        if (PictureFormatFromExtension(format)) s.Format = format;
    });
    read([&] { s.Transparent = store.ReadBool(Section, "Transparent", s.Transparent); });
    read([&] { s.Quality = store.ReadInteger(Section, "Quality", s.Quality); });
    // A size that cannot be a picture is taken as not stored.
    if (s.Width < 1 || s.Height < 1) {
        s.Width = viewSize.width();
        s.Height = viewSize.height();
    }
    return s;
}

void WriteExportSettings(TMyRegistry& store, const ExportSettings& s) {
    store.WriteInteger(Section, "Width", s.Width);
    store.WriteInteger(Section, "Height", s.Height);
    store.WriteInteger(Section, "Samples", s.Samples);
    store.WriteString(Section, "Format", s.Format);
    store.WriteBool(Section, "Transparent", s.Transparent);
    store.WriteInteger(Section, "Quality", s.Quality);
}

bool ExportKeepsAlpha(const ExportSettings& s) {
    const auto format = PictureFormatFromExtension(s.Format);
    return s.Transparent && format && PictureFormatOf(*format).keepsAlpha;
}

TExportDialog::TExportDialog(QSize viewSize, QSize maxSize, int maxSamples, QWidget* owner)
    : QDialog(owner), view(viewSize.expandedTo(QSize(1, 1))) {
    setWindowTitle(tr("Export picture"));
    buildControls(maxSamples);
    seWidth->setRange(1, std::max(1, maxSize.width()));
    seHeight->setRange(1, std::max(1, maxSize.height()));
    cbSize->setItemText(ViewSizeItem, tr("View size (%1)").arg(sizeText(view)));
    // A preset beyond the implementation's limit cannot be picked.
    for (int item = ViewSizeItem; item < CustomItem; ++item) {
        const QSize size = item == ViewSizeItem ? view : Presets[item - 1];
        if (size.width() > seWidth->maximum() || size.height() > seHeight->maximum())
            cbSize->setItemData(item, 0, Qt::UserRole - 1); // disabled
    }
    setSettings(ExportSettings{view.width(), view.height()});
    GiveAccessKeys(this); // each button and field label its own underlined letter
}

void TExportDialog::buildControls(int maxSamples) {
    cbSize = new QComboBox(this);
    cbSize->addItem(QString());
    for (const QSize& preset : Presets)
        cbSize->addItem(sizeText(preset));
    cbSize->addItem(tr("Custom"));
    seWidth = new QSpinBox(this);
    seHeight = new QSpinBox(this);
    for (QSpinBox* box : {seWidth, seHeight}) {
        box->setSuffix(tr(" pixels"));
        box->setAccelerated(true);
    }
    cbKeepAspect = new QCheckBox(tr("Keep the view's aspect"), this);

    cbSamples = new QComboBox(this);
    for (int samples : SampleChoices)
        if (samples <= std::max(1, maxSamples))
            cbSamples->addItem(samples ? tr("%1 samples").arg(samples) : tr("Off"), samples);

    cbFormat = new QComboBox(this);
    for (const PictureFormatInfo& info : PictureFormats())
        cbFormat->addItem(QString::fromLatin1(info.name), QString::fromLatin1(info.extension));
    lbQuality = new QLabel(tr("JPEG quality"), this);
    seQuality = new QSpinBox(this);
    seQuality->setRange(1, 100);
    lbQuality->setBuddy(seQuality);
    cbTransparent = new QCheckBox(tr("Transparent background"), this);

    btOk = new QPushButton(tr("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(tr("Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(tr("Size"), cbSize);
    form->addRow(tr("Width"), seWidth);
    form->addRow(tr("Height"), seHeight);
    form->addRow(QString(), cbKeepAspect);
    form->addRow(tr("Anti-aliasing"), cbSamples);
    form->addRow(tr("Format"), cbFormat);
    form->addRow(lbQuality, seQuality);
    form->addRow(QString(), cbTransparent);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btOk);
    buttons->addWidget(btCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    connect(cbSize, qOverload<int>(&QComboBox::activated), this, &TExportDialog::sizePicked);
    connect(seWidth, qOverload<int>(&QSpinBox::valueChanged), this, &TExportDialog::widthEdited);
    connect(seHeight, qOverload<int>(&QSpinBox::valueChanged), this, &TExportDialog::heightEdited);
    connect(cbKeepAspect, &QCheckBox::toggled, this, [this](bool on) {
        if (on) widthEdited(seWidth->value());
    });
    connect(cbFormat, qOverload<int>(&QComboBox::currentIndexChanged), this, &TExportDialog::formatChanged);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TExportDialog::setSettings(const ExportSettings& s) {
    {
        const QSignalBlocker blockWidth(seWidth), blockHeight(seHeight), blockAspect(cbKeepAspect);
        seWidth->setValue(s.Width);
        seHeight->setValue(s.Height);
        // The lock starts on when the size already has the view's aspect.
        const int matchingHeight = rounded(double(seWidth->value()) * view.height() / view.width());
        cbKeepAspect->setChecked(std::abs(matchingHeight - seHeight->value()) <= 1);
    }
    showMatchingPreset();
    // The largest choice offered that does not exceed the stored count.
    int samplesItem = 0;
    for (int item = 0; item < cbSamples->count(); ++item)
        if (cbSamples->itemData(item).toInt() <= s.Samples) samplesItem = item;
    cbSamples->setCurrentIndex(samplesItem);
    const int formatItem = cbFormat->findData(s.Format.toLower());
    cbFormat->setCurrentIndex(formatItem >= 0 ? formatItem : 0);
    seQuality->setValue(s.Quality);
    cbTransparent->setChecked(s.Transparent);
    formatChanged();
}

ExportSettings TExportDialog::settings() const {
    ExportSettings s;
    s.Width = seWidth->value();
    s.Height = seHeight->value();
    s.Samples = cbSamples->currentData().toInt();
    s.Format = cbFormat->currentData().toString();
    s.Transparent = cbTransparent->isChecked();
    s.Quality = seQuality->value();
    return s;
}

void TExportDialog::sizePicked(int index) {
    if (index == CustomItem) return;
    const QSize size = index == ViewSizeItem ? view : Presets[index - 1];
    {
        const QSignalBlocker blockAspect(cbKeepAspect);
        // A preset of another shape than the view's cannot keep its aspect.
        cbKeepAspect->setChecked(index == ViewSizeItem);
        adjusting = true;
        seWidth->setValue(size.width());
        seHeight->setValue(size.height());
        adjusting = false;
    }
    showMatchingPreset();
}

void TExportDialog::widthEdited(int width) {
    if (!adjusting && cbKeepAspect->isChecked()) {
        adjusting = true;
        seHeight->setValue(std::max(1, rounded(double(width) * view.height() / view.width())));
        adjusting = false;
    }
    showMatchingPreset();
}

void TExportDialog::heightEdited(int height) {
    if (!adjusting && cbKeepAspect->isChecked()) {
        adjusting = true;
        seWidth->setValue(std::max(1, rounded(double(height) * view.width() / view.height())));
        adjusting = false;
    }
    showMatchingPreset();
}

void TExportDialog::showMatchingPreset() {
    const QSize size(seWidth->value(), seHeight->value());
    int item = CustomItem;
    if (size == view) item = ViewSizeItem;
    for (int preset = 0; preset < 3 && item == CustomItem; ++preset)
        if (size == Presets[preset]) item = preset + 1;
    cbSize->setCurrentIndex(item);
}

void TExportDialog::formatChanged() {
    const auto format = PictureFormatFromExtension(cbFormat->currentData().toString());
    const bool jpeg = format == PictureFormat::Jpeg;
    lbQuality->setEnabled(jpeg);
    seQuality->setEnabled(jpeg);
    cbTransparent->setEnabled(format && PictureFormatOf(*format).keepsAlpha);
}
