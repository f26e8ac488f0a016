/*
 * Lets the user choose the size, format, framing and file of an exported picture beside a live
 * preview, and keeps the choices in the registry store. ReadExportSettings fills an
 * ExportSettings, setSettings puts it into the controls, settings() collects it again and
 * WriteExportSettings stores it. Changes of size, frame, samples, format or transparency end in
 * previewLater, which gathers a burst into one drawing. Width and height correct each other under
 * the adjusting flag. Drawing and choosing a file are callbacks; without them the preview and the
 * Save as button do nothing.
 */
#include "dialogs/exportdlg.h"
#include "common/accesskeys.h"
#include "dialogs/picturecontrols.h"

#include "common/myregistry.h"
#include "model/namedsizes.h"
#include "model/pictureframe.h"
#include "picture/kubiqoerror.h"
#include "picture/picturefiles.h"
#include "platform/prompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {
const QString Section = QStringLiteral("Export");
struct SizePreset {
    QString label;
    QSize size;
};

// Declared ahead because the preset list uses it before its definition.
QString sizeText(QSize size);

// The sizes the list offers after the view's: three of our own, then those people post pictures
// at, by name (a named size already among them is not offered twice).
const std::vector<SizePreset>& presets() {
    // Built on the first call and then kept, so the labels stay in the language in force at that
    // moment.
    static const std::vector<SizePreset> list = [] {
        std::vector<SizePreset> sizes;
        for (const QSize size : {QSize(1920, 1080), QSize(3000, 3000), QSize(3840, 2160)})
            sizes.push_back({sizeText(size), size});
        for (const NamedPictureSize& named : NamedPictureSizes()) {
            // Compares sizes, not labels. As the list grows during the loop, two named sizes of
            // equal measure also give one entry, under the first name.
            const bool offered = std::any_of(sizes.begin(), sizes.end(), [&](const SizePreset& preset) {
                return preset.size == named.size;
            });
            if (!offered)
                sizes.push_back(
                    {TExportDialog::tr(qPrintable(named.label)) + ' ' + sizeText(named.size), named.size});
        }
        return sizes;
    }();
    return list;
}

// Order of the size list: item 0 is the view, items 1 to n are presets 0 to n - 1, and Custom
// comes last. This is why 1 is added or taken away wherever an item number meets a preset number.
constexpr int ViewSizeItem = 0;
int customItem() {
    return int(presets().size()) + 1;
}

QString sizeText(QSize size) {
    return QStringLiteral("%1 x %2").arg(size.width()).arg(size.height());
}

int rounded(double value) {
    // Halves go away from zero: 562.5 becomes 563.
    return int(std::lround(value));
}

// The format a file name's extension names, with the usual spelling of JPEG too.
QString formatOfName(const QString& path) {
    // The suffix is what follows the last dot, in lower case, so "Box.JPEG" is looked up as "jpg".
    // An empty answer means that the name has no picture extension.
    QString extension = QFileInfo(path).suffix().toLower();
    if (extension == QLatin1String("jpeg")) extension = QStringLiteral("jpg");
    return PictureFormatFromExtension(extension) ? extension : QString();
}

// The file dialog's choices, the current format first so that the dialog starts on it.
QString pictureFilter(const QString& current) {
    QStringList choices;
    for (const PictureFormatInfo& info : PictureFormats()) {
        QString patterns = QStringLiteral("*.") + QString::fromLatin1(info.extension);
        if (info.format == PictureFormat::Jpeg) patterns += QStringLiteral(";*.jpeg");
        // The patterns appear twice, once in brackets for the reader and once after the bar for
        // the dialog. Choices are joined with the same bar, so descriptions and patterns alternate
        // through the whole text.
        const QString choice =
            QStringLiteral("%1 picture (%2)|%2").arg(QString::fromLatin1(info.name), patterns);
        if (current == QLatin1String(info.extension))
            choices.prepend(choice);
        else
            choices << choice;
    }
    return choices.join('|');
}

} // namespace

ExportSettings ReadExportSettings(TMyRegistry& store, QSize viewSize, QStringList* problems) {
    ExportSettings s;
    // Set before reading, because each read below passes the field's present value as its default.
    s.Width = viewSize.width();
    s.Height = viewSize.height();
    // Wraps one value at a time: an entry that raises a KubiqoError is reported and keeps its
    // default, and the entries after it are still read.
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
        // An unknown format name leaves the default format in place.
        if (PictureFormatFromExtension(format)) s.Format = format;
    });
    read([&] { s.Transparent = store.ReadBool(Section, "Transparent", s.Transparent); });
    read([&] { s.Quality = store.ReadInteger(Section, "Quality", s.Quality); });
    read([&] { s.FitBox = store.ReadBool(Section, "FitBox", s.FitBox); });
    read([&] {
        // Brought into range here; the quality and the largest size are limited later by the
        // dialog's spin boxes.
        s.FrameMargin = std::clamp(store.ReadInteger(Section, "FrameMargin", s.FrameMargin), MinFrameMargin,
                                   MaxFrameMargin);
    });
    read([&] { s.SaveFolder = store.ReadString(Section, "SaveFolder", s.SaveFolder); });
    // A size that cannot be a picture is taken as not stored.
    if (s.Width < 1 || s.Height < 1) {
        s.Width = viewSize.width();
        s.Height = viewSize.height();
    }
    return s;
}

void WriteExportSettings(TMyRegistry& store, const ExportSettings& s) {
    // Section and idents must match those in ReadExportSettings; a name changed on one side alone
    // makes that value fall back to its default.
    store.WriteInteger(Section, "Width", s.Width);
    store.WriteInteger(Section, "Height", s.Height);
    store.WriteInteger(Section, "Samples", s.Samples);
    store.WriteString(Section, "Format", s.Format);
    store.WriteBool(Section, "Transparent", s.Transparent);
    store.WriteInteger(Section, "Quality", s.Quality);
    store.WriteBool(Section, "FitBox", s.FitBox);
    store.WriteInteger(Section, "FrameMargin", s.FrameMargin);
    store.WriteString(Section, "SaveFolder", s.SaveFolder);
}

bool ExportKeepsAlpha(const ExportSettings& s) {
    const auto format = PictureFormatFromExtension(s.Format);
    // The format is tested before it is dereferenced, so an unknown one answers false.
    return s.Transparent && format && PictureFormatOf(*format).keepsAlpha;
}

// The view is raised to at least 1 x 1 because the aspect sums divide by both of its sides. The
// order of the steps matters: the timer must exist before the controls that start it, and the
// ranges must be set before setSettings, since a new spin box stops at 99 and would cut the view's
// size.
TExportDialog::TExportDialog(QSize viewSize, QSize maxSize, int maxSamples, QWidget* owner)
    : QDialog(owner), view(viewSize.expandedTo(QSize(1, 1))) {
    setWindowTitle(tr("Export picture"));
    // One preview for a burst of changes (typing a width, holding a spin button).
    previewTimer = new QTimer(this);
    previewTimer->setSingleShot(true);
    // Zero means as soon as the event loop has dealt with the events already waiting.
    previewTimer->setInterval(0);
    connect(previewTimer, &QTimer::timeout, this, &TExportDialog::updatePreview);
    buildControls(maxSamples);
    // A reported limit of 0 still leaves the valid range 1 to 1.
    seWidth->setRange(1, std::max(1, maxSize.width()));
    seHeight->setRange(1, std::max(1, maxSize.height()));
    cbSize->setItemText(ViewSizeItem, tr("View size (%1)").arg(sizeText(view)));
    // A preset beyond the implementation's limit cannot be picked.
    for (int item = ViewSizeItem; item < customItem(); ++item) {
        const QSize size = item == ViewSizeItem ? view : presets()[size_t(item - 1)].size;
        // The combo box's own item model keeps an item's flags under this role; 0 takes away both
        // enabled and selectable, so the entry is greyed.
        if (size.width() > seWidth->maximum() || size.height() > seHeight->maximum())
            cbSize->setItemData(item, 0, Qt::UserRole - 1); // disabled
    }
    // Starts from the view's size and the struct's defaults; a later setSettings replaces them.
    setSettings(ExportSettings{view.width(), view.height()});
    GiveAccessKeys(this); // each button and field label its own underlined letter
}

// Signals are connected at the end, so filling the controls runs none of the handlers while some
// controls are still missing.
void TExportDialog::buildControls(int maxSamples) {
    cbSize = new QComboBox(this);
    // Holds the place of the view size; the constructor writes its text.
    cbSize->addItem(QString());
    for (const SizePreset& preset : presets())
        cbSize->addItem(preset.label);
    cbSize->addItem(tr("Custom"));
    seWidth = new QSpinBox(this);
    seHeight = new QSpinBox(this);
    for (QSpinBox* box : {seWidth, seHeight}) {
        box->setSuffix(tr(" pixels"));
        box->setAccelerated(true);
    }
    cbKeepAspect = new QCheckBox(tr("Keep the view's aspect"), this);

    cbSamples = new QComboBox(this);
    AddSampleChoices(*cbSamples, maxSamples);

    cbFormat = new QComboBox(this);
    // The visible text is the format's name, the item data its extension. Settings and file names
    // use the data.
    for (const PictureFormatInfo& info : PictureFormats())
        cbFormat->addItem(QString::fromLatin1(info.name), QString::fromLatin1(info.extension));
    lbQuality = new QLabel(tr("JPEG quality"), this);
    seQuality = new QSpinBox(this);
    seQuality->setRange(1, 100);
    lbQuality->setBuddy(seQuality);
    cbTransparent = new QCheckBox(tr("Transparent background"), this);

    cbFrame = new QComboBox(this);
    AddFrameChoices(*cbFrame);
    lbMargin = new QLabel(tr("&Margin"), this);
    seMargin = new QSpinBox(this);
    seMargin->setRange(MinFrameMargin, MaxFrameMargin);
    seMargin->setSuffix(tr(" %"));
    seMargin->setToolTip(tr("Free space on either side of the picture's tighter side"));
    lbMargin->setBuddy(seMargin);
    lbPreview = new QLabel(this);
    lbPreview->setFixedSize(PreviewWidth + 2, PreviewHeight + 2);
    lbPreview->setAlignment(Qt::AlignCenter);
    lbPreview->setFrameShape(QFrame::StyledPanel);
    lbPreview->setToolTip(tr("The picture as it will be written"));
    lbFile = new QLabel(this);
    lbFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With the Ignored policy, this keeps a long path from widening the dialog; the text is
    // shortened to the label instead.
    lbFile->setMinimumWidth(1);
    lbFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    lbFile->installEventFilter(this);
    btSaveAs = new QPushButton(tr("Save &as..."), this);
    // An auto-default button becomes the default while it has the focus, and Enter would then open
    // the file chooser instead of accepting the dialog.
    btSaveAs->setAutoDefault(false);
    btSaveAs->setToolTip(tr("Write the picture into a file of your choice"));

    btOk = new QPushButton(tr("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(tr("Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(tr("Size"), cbSize);
    form->addRow(tr("Width"), seWidth);
    form->addRow(tr("Height"), seHeight);
    form->addRow(QString(), cbKeepAspect);
    form->addRow(tr("&Frame"), cbFrame);
    form->addRow(lbMargin, seMargin);
    form->addRow(tr("Anti-aliasing"), cbSamples);
    form->addRow(tr("Format"), cbFormat);
    form->addRow(lbQuality, seQuality);
    form->addRow(QString(), cbTransparent);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(lbPreview);
    previewColumn->addStretch();
    LayOutPictureDialog(*this, form, previewColumn, lbFile, btSaveAs, btOk, btCancel);

    // The activated signal comes from the user's choice alone, so showMatchingPreset can set the
    // item without starting sizePicked.
    connect(cbSize, qOverload<int>(&QComboBox::activated), this, &TExportDialog::sizePicked);
    connect(seWidth, qOverload<int>(&QSpinBox::valueChanged), this, &TExportDialog::widthEdited);
    connect(seHeight, qOverload<int>(&QSpinBox::valueChanged), this, &TExportDialog::heightEdited);
    // Switching the lock on fits the height to the present width at once; switching it off changes
    // no number.
    connect(cbKeepAspect, &QCheckBox::toggled, this, [this](bool on) {
        if (on) widthEdited(seWidth->value());
    });
    connect(cbFormat, qOverload<int>(&QComboBox::currentIndexChanged), this, &TExportDialog::formatChanged);
    connect(cbFrame, qOverload<int>(&QComboBox::currentIndexChanged), this, &TExportDialog::frameChanged);
    connect(seMargin, qOverload<int>(&QSpinBox::valueChanged), this, &TExportDialog::previewLater);
    connect(cbSamples, qOverload<int>(&QComboBox::currentIndexChanged), this, &TExportDialog::previewLater);
    connect(cbTransparent, &QCheckBox::toggled, this, &TExportDialog::previewLater);
    connect(btSaveAs, &QPushButton::clicked, this, &TExportDialog::saveAsClicked);
    connect(btOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TExportDialog::setSettings(const ExportSettings& s) {
    {
        // With the lock still on from earlier, setting the width would recompute the height, and
        // setting the height would recompute the width. Blocking the signals lets the two stored
        // numbers arrive unchanged.
        const QSignalBlocker blockWidth(seWidth), blockHeight(seHeight), blockAspect(cbKeepAspect);
        seWidth->setValue(s.Width);
        seHeight->setValue(s.Height);
        // The lock starts on when the size already has the view's aspect.
        const int matchingHeight = rounded(double(seWidth->value()) * view.height() / view.width());
        // In a 1600 x 900 view a width of 800 asks for 450, so heights from 449 to 451 count as
        // the same aspect. The one pixel allows for rounding.
        cbKeepAspect->setChecked(std::abs(matchingHeight - seHeight->value()) <= 1);
    }
    // Called by hand because the spin boxes' signals were blocked above.
    showMatchingPreset();
    SelectSamples(*cbSamples, s.Samples);
    const int formatItem = cbFormat->findData(s.Format.toLower());
    // A format the list does not hold falls back to the first one.
    cbFormat->setCurrentIndex(formatItem >= 0 ? formatItem : 0);
    seQuality->setValue(s.Quality);
    cbTransparent->setChecked(s.Transparent);
    cbFrame->setCurrentIndex(s.FitBox ? FitTheBoxItem : AsTheViewItem);
    seMargin->setValue(s.FrameMargin);
    saveFolder = s.SaveFolder;
    // Called directly, with frameChanged, because setCurrentIndex sends no signal when the item
    // stays the same; the enabled states would then be left as they were.
    formatChanged();
    frameChanged();
}

ExportSettings TExportDialog::settings() const {
    ExportSettings s;
    s.Width = seWidth->value();
    s.Height = seHeight->value();
    // Samples and format come from the item data, so the wording of the lists can change without
    // touching the stored values.
    s.Samples = cbSamples->currentData().toInt();
    s.Format = cbFormat->currentData().toString();
    s.Transparent = cbTransparent->isChecked();
    s.Quality = seQuality->value();
    s.FitBox = cbFrame->currentIndex() == FitTheBoxItem;
    s.FrameMargin = seMargin->value();
    s.SaveFolder = saveFolder;
    return s;
}

void TExportDialog::setPreviewer(Previewer draw) {
    previewer = std::move(draw);
    // Draws soon after a previewer is set, as the changes made before that started no timer.
    previewLater();
}

void TExportDialog::setFileChooser(FileChooser chooser) {
    chooseFile = std::move(chooser);
}

void TExportDialog::setStampedName(const QString& folder, const QString& base) {
    outputFolder = folder;
    baseName = base;
    showFile();
}

void TExportDialog::previewLater() {
    // Starting a running timer begins its wait again, so setting width and height in a row leads
    // to a single drawing.
    if (previewer) previewTimer->start();
}

void TExportDialog::updatePreview() {
    // A direct call also cancels the one still waiting, so the same picture is not drawn twice.
    previewTimer->stop();
    if (!previewer) return;
    // The picture's shape within the preview's room.
    const QSize size = QSize(seWidth->value(), seHeight->value())
                           .scaled(PreviewWidth, PreviewHeight, Qt::KeepAspectRatio)
                           .expandedTo(QSize(1, 1));
    // One copy serves both the drawing and the alpha test below, so the two agree.
    const ExportSettings s = settings();
    const QImage picture = previewer(s, size);
    if (picture.isNull()) {
        lbPreview->setPixmap(QPixmap());
        lbPreview->setText(tr("No preview"));
        return;
    }
    // The check box alone would not do: it can stay ticked while a format without alpha is chosen.
    lbPreview->setPixmap(PreviewPixmap(picture, ExportKeepsAlpha(s)));
}

void TExportDialog::frameChanged() {
    const bool fit = cbFrame->currentIndex() == FitTheBoxItem;
    lbMargin->setEnabled(fit);
    seMargin->setEnabled(fit);
    previewLater();
}

void TExportDialog::saveAsClicked() {
    if (!chooseFile) return;
    const QString format = cbFormat->currentData().toString();
    FileDialogRequest request;
    request.title = tr("Export picture as");
    request.filter = pictureFilter(format);
    request.defaultSuffix = format;
    request.confirmOverwrite = true;
    // The folder of the last Save as, possibly from an earlier run, comes before the output
    // folder.
    request.initialFolder = saveFolder.isEmpty() ? outputFolder : saveFolder;
    // Before a file is chosen the proposal is the base name with the format's extension, for
    // example "box" and "png" giving "box.png"; later it is the file chosen last.
    request.fileName =
        fileName.isEmpty() ? QDir(request.initialFolder).filePath(baseName + '.' + format) : fileName;
    const QString chosen = chooseFile(request);
    // Cancelling keeps the earlier file, folder and format.
    if (chosen.isEmpty()) return;
    // Stored before the format changes, because setCurrentIndex below runs formatChanged, which
    // reads fileName. The extension then already agrees with the format and the name stays as
    // typed; "box.jpeg" counts as jpg and keeps its spelling.
    fileName = chosen;
    saveFolder = QFileInfo(chosen).absolutePath();
    // The name's extension chooses the format; a name without a picture's extension is written
    // in the format chosen in the dialog.
    const QString named = formatOfName(chosen);
    // -1 leaves the chosen format alone when the name has no picture extension.
    const int item = named.isEmpty() ? -1 : cbFormat->findData(named);
    if (item >= 0) cbFormat->setCurrentIndex(item);
    // Needed when the format did not change, as formatChanged did not run then.
    showFile();
}

void TExportDialog::showFile() {
    const QString format = cbFormat->currentData().toString();
    QString path;
    // No file chosen yet: the output folder and base name are shown with "<stamp>" in the place of
    // the digits.
    if (fileName.isEmpty()) {
        path = QDir::toNativeSeparators(QDir(outputFolder).filePath(baseName)) + tr("<stamp>.") + format;
        lbFile->setToolTip(tr("In the output folder, named with a time stamp"));
    } else {
        path = QDir::toNativeSeparators(fileName);
        lbFile->setToolTip(path);
    }
    // The end of a long path, where the file's name is.
    shownPath = path;
    // The label may get another width later. shownPath keeps the full text, so eventFilter can
    // shorten it afresh; shortening the label's own text again would lose more of it and could not
    // bring it back.
    lbFile->setText(lbFile->fontMetrics().elidedText(path, Qt::ElideMiddle, lbFile->width()));
}

bool TExportDialog::eventFilter(QObject* watched, QEvent* event) {
    // A long path is shortened in its middle to the width the label gets.
    if (watched == lbFile && event->type() == QEvent::Resize)
        lbFile->setText(lbFile->fontMetrics().elidedText(shownPath, Qt::ElideMiddle, lbFile->width()));
    // The resize goes on to the label, which still has to handle it itself.
    return QDialog::eventFilter(watched, event);
}

void TExportDialog::sizePicked(int index) {
    // Custom stands for the numbers already in the boxes, so picking it changes nothing.
    if (index == customItem()) return;
    const QSize size = index == ViewSizeItem ? view : presets()[size_t(index - 1)].size;
    {
        // Without this, ticking the box would run widthEdited and fit the height to the old width
        // first.
        const QSignalBlocker blockAspect(cbKeepAspect);
        // A preset of another shape than the view's cannot keep its aspect.
        cbKeepAspect->setChecked(index == ViewSizeItem);
        // The spin boxes still send their signals here. The flag stops widthEdited and
        // heightEdited from correcting the other side while the two numbers are being set.
        adjusting = true;
        seWidth->setValue(size.width());
        seHeight->setValue(size.height());
        adjusting = false;
    }
    // Settles the entry for the finished size. If the view is itself 1920 x 1080, picking that
    // preset ends on the view's entry, which is compared first.
    showMatchingPreset();
}

void TExportDialog::widthEdited(int width) {
    if (!adjusting && cbKeepAspect->isChecked()) {
        adjusting = true;
        // A width of 1000 in a 1600 x 900 view gives 562.5, so 563. Without the flag heightEdited
        // would answer with 563 x 1600 / 900, rounded to 1001, and overwrite the width being
        // typed. At least 1 keeps a very flat shape valid, and the box's maximum still applies.
        seHeight->setValue(std::max(1, rounded(double(width) * view.height() / view.width())));
        adjusting = false;
    }
    showMatchingPreset();
}

void TExportDialog::heightEdited(int height) {
    if (!adjusting && cbKeepAspect->isChecked()) {
        adjusting = true;
        // The same lock the other way: height 450 in a 1600 x 900 view gives width 800, and the
        // typed height stays.
        seWidth->setValue(std::max(1, rounded(double(height) * view.width() / view.height())));
        adjusting = false;
    }
    showMatchingPreset();
}

void TExportDialog::showMatchingPreset() {
    const QSize size(seWidth->value(), seHeight->value());
    // Custom holds unless something matches. The view is tried first, and the loop ends at the
    // first preset that fits because item is then no longer Custom.
    int item = customItem();
    if (size == view) item = ViewSizeItem;
    for (int preset = 0; preset < int(presets().size()) && item == customItem(); ++preset)
        if (size == presets()[size_t(preset)].size) item = preset + 1;
    cbSize->setCurrentIndex(item);
    previewLater();
}

void TExportDialog::formatChanged() {
    const auto format = PictureFormatFromExtension(cbFormat->currentData().toString());
    // An unknown format is an empty optional, which compares unequal to Jpeg, so the quality is
    // greyed.
    const bool jpeg = format == PictureFormat::Jpeg;
    lbQuality->setEnabled(jpeg);
    seQuality->setEnabled(jpeg);
    // The box is greyed but keeps its tick, so going back to a format with alpha brings the
    // earlier choice back.
    cbTransparent->setEnabled(format && PictureFormatOf(*format).keepsAlpha);
    // A named file's picture extension follows the format; another extension is the user's.
    const QString current = cbFormat->currentData().toString();
    const QString named = formatOfName(fileName);
    // With no file chosen yet the name is empty and nothing is renamed.
    if (!named.isEmpty() && named != current) {
        const QFileInfo info(fileName);
        // completeBaseName drops just the last extension: "box.v2.jpg" changed to png becomes
        // "box.v2.png", in the same folder.
        fileName = QDir(info.path()).filePath(info.completeBaseName() + '.' + current);
    }
    // Also needed without a chosen file, since the stamped name shown ends in the format's
    // extension.
    showFile();
    previewLater();
}
