/*
 * Moves the settings of a turntable export between a TurntableSettings struct, the store's section
 * and the dialog's controls. ReadTurntableSettings fills the struct, setSettings shows it,
 * settings() collects it again and WriteTurntableSettings stores it; accept refuses settings that
 * cannot be used. Drawing and file choosing are done by functions handed in from outside. Changes
 * that affect the picture end in restartPreview, after which a timer calls stepPreview to draw a
 * first turn frame by frame and then loop it. The chosen file name follows the format, and a newly
 * chosen name can in turn change the format.
 */
#include "dialogs/turntabledlg.h"

#include "common/accesskeys.h"
#include "common/myregistry.h"
#include "dialogs/picturecontrols.h"
#include "model/pictureframe.h"
#include "picture/kubiqoerror.h"
#include "picture/videowriter.h"
#include "platform/prompts.h"
#include "platform/services.h"
#include "shot/shot.h"
#include "shot/turntable.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
const QString Section = QStringLiteral("Turntable");
constexpr int LeftItem = 0, RightItem = 1;

bool isVideo(AnimationFormat format) {
    return format == AnimationFormat::Mp4 || format == AnimationFormat::Webm;
}

// The format a chosen file's name asks for: its extension, .png for PNG frames.
std::optional<AnimationFormat> formatOfChosenName(const QString& path) {
    // PNG is tested first and by its extension alone: box.PNG asks for frames although it has no
    // frame number in its name.
    if (QFileInfo(path).suffix().compare(QLatin1String("png"), Qt::CaseInsensitive) == 0)
        return AnimationFormat::PngFrames;
    return AnimationFormatOfName(path);
}

// A chosen name made to fit the format: its ending replaced by the format's, the frame number
// put in before ".png" for PNG frames.
QString nameForFormat(const QString& path, AnimationFormat format) {
    const QFileInfo info(path);
    QString base = info.completeBaseName();
    // box.v2.mp4 has the base box.v2. In box.v2 the .v2 names no format, and completeBaseName
    // would cut it off, so the full name is kept.
    if (formatOfChosenName(path) == std::nullopt) base = info.fileName(); // no ending of ours to replace
    // The frame number goes out together with its underscore first; the other way round the
    // underscore would be left behind. Removing it before the ending is added lets a finished name
    // pass through here again unchanged, which happens each time formatChanged runs.
    base.remove(QLatin1String("_") + AnimationFrameNumber());
    base.remove(AnimationFrameNumber());
    return QDir(info.path()).filePath(base + TurntableFileEnding(format));
}
} // namespace

const std::vector<TurntableFormatInfo>& TurntableFormats() {
    // The order is that of the format list in the dialog, and its first entry is what setSettings
    // falls back on. The keys are also what is stored, so a renamed key would make choices stored
    // before unknown.
    static const std::vector<TurntableFormatInfo> formats = {
        {AnimationFormat::Mp4, "mp4", "MP4 video (H.264)"},
        {AnimationFormat::Webm, "webm", "WebM video (VP9)"},
        {AnimationFormat::Webp, "webp", "Animated WebP"},
        {AnimationFormat::Gif, "gif", "Animated GIF"},
        {AnimationFormat::PngFrames, "png", "PNG frames"},
    };
    return formats;
}

// The comparison is case-sensitive: MP4 finds nothing. ReadTurntableSettings and setSettings lower
// the key first.
std::optional<AnimationFormat> TurntableFormatOfKey(const QString& key) {
    for (const TurntableFormatInfo& info : TurntableFormats())
        if (key == QLatin1String(info.key)) return info.format;
    return std::nullopt;
}

QString TurntableFileEnding(AnimationFormat format) {
    switch (format) {
    // For PNG frames the ending carries the frame number, so that each frame can get a name of its
    // own: box is followed by an underscore, the number and .png.
    case AnimationFormat::PngFrames:
        return QStringLiteral("_") + AnimationFrameNumber() + QStringLiteral(".png");
    case AnimationFormat::Gif:
        return QStringLiteral(".gif");
    case AnimationFormat::Webp:
        return QStringLiteral(".webp");
    case AnimationFormat::Mp4:
        return QStringLiteral(".mp4");
    case AnimationFormat::Webm:
        return QStringLiteral(".webm");
    }
    return QString();
}

TurntableOutput TurntableOutputOf(const TurntableSettings& s) {
    TurntableOutput turntable;
    turntable.Frames = s.Frames;
    turntable.Seconds = s.Seconds;
    turntable.Turns = s.Turns;
    turntable.Left = s.Left;
    return turntable;
}

// The tick alone is not enough, as it may stay set while a format without alpha is chosen. An
// unknown key gives false.
bool TurntableKeepsAlpha(const TurntableSettings& s) {
    const std::optional<AnimationFormat> format = TurntableFormatOfKey(s.Format);
    return s.Picture.Transparent && format && AnimationKeepsAlpha(*format);
}

QString TurntableSettingsProblem(const TurntableSettings& s) {
    const QString problem = TurntableProblem(TurntableOutputOf(s));
    if (!problem.isEmpty()) return problem.left(1).toUpper() + problem.mid(1);
    if (!TurntableFormatOfKey(s.Format))
        return TTurntableDialog::tr("A turntable cannot be written as \"%1\"").arg(s.Format);
    if (s.Picture.Width < 1 || s.Picture.Height < 1)
        return TTurntableDialog::tr("A turntable's frames need a size, not %1 x %2")
            .arg(s.Picture.Width)
            .arg(s.Picture.Height);
    return QString();
}

// Starts from the defaults and the general export settings and lays the stored turntable entries
// over them, one by one. The start angle is not stored: it is taken from the view each time.
TurntableSettings ReadTurntableSettings(TMyRegistry& store, QSize viewSize, double sideAngle,
                                        QStringList* problems) {
    TurntableSettings s;
    s.Picture = ReadExportSettings(store, viewSize, problems);
    s.StartAngle = sideAngle;
    // Each entry is read in a step of its own, so one that fails with this error keeps the value
    // it had and the entries after it are still read. The message goes into problems when the
    // caller passed a list.
    const auto read = [&](auto readValue) {
        try {
            readValue();
        } catch (const KubiqoError& error) {
            if (problems) *problems << error.message();
        }
    };
    read([&] {
        s.Frames = std::clamp(store.ReadInteger(Section, "Frames", s.Frames), TurntableOutput::MinFrames,
                              TurntableOutput::MaxFrames);
    });
    read([&] {
        bool ok = false;
        const double seconds = store.ReadString(Section, "Seconds", QString()).toDouble(&ok);
        if (ok && seconds > 0 && seconds <= TurntableOutput::MaxSeconds) s.Seconds = seconds;
    });
    read([&] {
        s.Turns = std::clamp(store.ReadInteger(Section, "Turns", s.Turns), 1, TurntableOutput::MaxTurns);
    });
    // Anything other than right, even Right, counts as left.
    read([&] { s.Left = store.ReadString(Section, "Direction", "left") != QLatin1String("right"); });
    read([&] {
        const QString format = store.ReadString(Section, "Format", s.Format).toLower();
        if (TurntableFormatOfKey(format)) s.Format = format;
    });
    read([&] { s.Quality = std::clamp(store.ReadInteger(Section, "Quality", s.Quality), 1, 100); });
    read([&] { s.Picture.Width = store.ReadInteger(Section, "Width", s.Picture.Width); });
    read([&] { s.Picture.Height = store.ReadInteger(Section, "Height", s.Picture.Height); });
    read([&] { s.Picture.Samples = store.ReadInteger(Section, "Samples", s.Picture.Samples); });
    read([&] { s.Picture.Transparent = store.ReadBool(Section, "Transparent", s.Picture.Transparent); });
    read([&] { s.Picture.FitBox = store.ReadBool(Section, "FitBox", s.Picture.FitBox); });
    read([&] {
        s.Picture.FrameMargin = std::clamp(store.ReadInteger(Section, "FrameMargin", s.Picture.FrameMargin),
                                           MinFrameMargin, MaxFrameMargin);
    });
    read([&] { s.Picture.SaveFolder = store.ReadString(Section, "SaveFolder", s.Picture.SaveFolder); });
    // A size that cannot be a picture is taken as not stored.
    if (s.Picture.Width < 1 || s.Picture.Height < 1) {
        // One bad side replaces both, so the picture gets the view's proportions: a stored 0 x 600
        // with a view of 800 x 500 gives 800 x 500, not 800 x 600.
        s.Picture.Width = viewSize.width();
        s.Picture.Height = viewSize.height();
    }
    return s;
}

// Keys and spellings must match those in ReadTurntableSettings. The start angle is not among them,
// since it comes from the view.
void WriteTurntableSettings(TMyRegistry& store, const TurntableSettings& s) {
    store.WriteInteger(Section, "Frames", s.Frames);
    store.WriteString(Section, "Seconds", QString::number(s.Seconds, 'g', 10));
    store.WriteInteger(Section, "Turns", s.Turns);
    store.WriteString(Section, "Direction", s.Left ? "left" : "right");
    store.WriteString(Section, "Format", s.Format);
    store.WriteInteger(Section, "Quality", s.Quality);
    store.WriteInteger(Section, "Width", s.Picture.Width);
    store.WriteInteger(Section, "Height", s.Picture.Height);
    store.WriteInteger(Section, "Samples", s.Picture.Samples);
    store.WriteBool(Section, "Transparent", s.Picture.Transparent);
    store.WriteBool(Section, "FitBox", s.Picture.FitBox);
    store.WriteInteger(Section, "FrameMargin", s.Picture.FrameMargin);
    store.WriteString(Section, "SaveFolder", s.Picture.SaveFolder);
}

// The size ranges come before setSettings, because a new spin box stops at 99 and would cut a
// width of 1920 down to that. The max calls keep range and start size at 1 or more when an empty
// size is passed in.
TTurntableDialog::TTurntableDialog(QSize viewSize, QSize maxSize, int maxSamples, QWidget* owner)
    : QDialog(owner) {
    setWindowTitle(tr("Export turntable"));
    buildControls(maxSamples);
    seWidth->setRange(1, std::max(1, maxSize.width()));
    seHeight->setRange(1, std::max(1, maxSize.height()));
    TurntableSettings start;
    start.Picture.Width = std::max(1, viewSize.width());
    start.Picture.Height = std::max(1, viewSize.height());
    setSettings(start);
    GiveAccessKeys(this);
}

void TTurntableDialog::buildControls(int maxSamples) {
    seFrames = new QSpinBox(this);
    seFrames->setRange(TurntableOutput::MinFrames, TurntableOutput::MaxFrames);
    seFrames->setAccelerated(true);
    seSeconds = new QDoubleSpinBox(this);
    seSeconds->setRange(0.1, TurntableOutput::MaxSeconds);
    seSeconds->setDecimals(1);
    seSeconds->setSuffix(tr(" s"));
    seSeconds->setToolTip(tr("How long one turn takes"));
    seTurns = new QSpinBox(this);
    seTurns->setRange(1, TurntableOutput::MaxTurns);
    cbDirection = new QComboBox(this);
    cbDirection->addItem(tr("To the left"));
    cbDirection->addItem(tr("To the right"));
    cbDirection->setToolTip(tr("Where the front moves as seen"));
    seStartAngle = new QDoubleSpinBox(this);
    seStartAngle->setRange(-360, 360);
    seStartAngle->setDecimals(1);
    seStartAngle->setSuffix(tr(" °"));
    seStartAngle->setToolTip(tr("The side angle of the first frame; the view's when the dialog opens"));
    lbTiming = new QLabel(this);

    seWidth = new QSpinBox(this);
    seHeight = new QSpinBox(this);
    for (QSpinBox* box : {seWidth, seHeight}) {
        box->setSuffix(tr(" pixels"));
        box->setAccelerated(true);
    }
    cbSamples = new QComboBox(this);
    AddSampleChoices(*cbSamples, maxSamples);
    cbFrame = new QComboBox(this);
    AddFrameChoices(*cbFrame);
    lbMargin = new QLabel(tr("&Margin"), this);
    seMargin = new QSpinBox(this);
    seMargin->setRange(MinFrameMargin, MaxFrameMargin);
    seMargin->setSuffix(tr(" %"));
    lbMargin->setBuddy(seMargin);
    cbTransparent = new QCheckBox(tr("Transparent background"), this);

    cbFormat = new QComboBox(this);
    for (const TurntableFormatInfo& info : TurntableFormats())
        cbFormat->addItem(tr(info.name), QString::fromLatin1(info.key));
    lbQuality = new QLabel(tr("Quality"), this);
    seQuality = new QSpinBox(this);
    seQuality->setRange(1, 100);
    seQuality->setToolTip(tr("Of WebP, MP4 and WebM: higher is sharper and larger; WebP is lossless at 100"));
    lbQuality->setBuddy(seQuality);
    lbVideo = new QLabel(this);
    lbVideo->setWordWrap(true);
    lbVideo->setStyleSheet(QStringLiteral("color: #a00000"));
    lbVideo->hide();

    lbPreview = new QLabel(this);
    lbPreview->setFixedSize(PreviewWidth + 2, PreviewHeight + 2);
    lbPreview->setAlignment(Qt::AlignCenter);
    lbPreview->setFrameShape(QFrame::StyledPanel);
    lbPreview->setToolTip(tr("The first turn, as it will be written"));
    previewTimer = new QTimer(this);
    connect(previewTimer, &QTimer::timeout, this, [this] { stepPreview(); });

    lbFile = new QLabel(this);
    lbFile->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Together with the Ignored policy this keeps a long path from widening the dialog; showFile
    // fits the text to whatever width the label gets.
    lbFile->setMinimumWidth(1);
    lbFile->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    btSaveAs = new QPushButton(tr("Save &as..."), this);
    btSaveAs->setAutoDefault(false);
    btSaveAs->setToolTip(tr("Write the turntable into a file of your choice"));
    btOk = new QPushButton(tr("OK"), this);
    btOk->setDefault(true);
    btCancel = new QPushButton(tr("Cancel"), this);

    auto* form = new QFormLayout;
    form->addRow(tr("Frames"), seFrames);
    form->addRow(tr("One turn"), seSeconds);
    form->addRow(tr("Turns"), seTurns);
    form->addRow(tr("Direction"), cbDirection);
    form->addRow(tr("Start angle"), seStartAngle);
    form->addRow(QString(), lbTiming);
    form->addRow(tr("Width"), seWidth);
    form->addRow(tr("Height"), seHeight);
    form->addRow(tr("&Frame"), cbFrame);
    form->addRow(lbMargin, seMargin);
    form->addRow(tr("Anti-aliasing"), cbSamples);
    form->addRow(tr("Format"), cbFormat);
    form->addRow(lbQuality, seQuality);
    form->addRow(QString(), cbTransparent);
    auto* previewColumn = new QVBoxLayout;
    previewColumn->addWidget(lbPreview);
    previewColumn->addWidget(lbVideo);
    previewColumn->addStretch();
    LayOutPictureDialog(*this, form, previewColumn, lbFile, btSaveAs, btOk, btCancel);

    // Connected last, because the slots read controls all over the dialog through settings(), and
    // filling the lists above already changes their index. seQuality is not connected, so changing
    // it leaves the preview running.
    const auto spinChanged = qOverload<int>(&QSpinBox::valueChanged);
    const auto comboChanged = qOverload<int>(&QComboBox::currentIndexChanged);
    connect(seFrames, spinChanged, this, &TTurntableDialog::timingChanged);
    connect(seSeconds, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &TTurntableDialog::timingChanged);
    connect(seTurns, spinChanged, this, &TTurntableDialog::timingChanged);
    connect(cbDirection, comboChanged, this, &TTurntableDialog::restartPreview);
    connect(seStartAngle, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &TTurntableDialog::restartPreview);
    connect(seWidth, spinChanged, this, &TTurntableDialog::restartPreview);
    connect(seHeight, spinChanged, this, &TTurntableDialog::restartPreview);
    connect(cbSamples, comboChanged, this, &TTurntableDialog::restartPreview);
    connect(cbFrame, comboChanged, this, &TTurntableDialog::frameChanged);
    connect(seMargin, spinChanged, this, &TTurntableDialog::restartPreview);
    connect(cbTransparent, &QCheckBox::toggled, this, &TTurntableDialog::restartPreview);
    connect(cbFormat, comboChanged, this, &TTurntableDialog::formatChanged);
    connect(btSaveAs, &QPushButton::clicked, this, &TTurntableDialog::saveAsClicked);
    connect(btOk, &QPushButton::clicked, this, &TTurntableDialog::accept);
    connect(btCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TTurntableDialog::setSettings(const TurntableSettings& s) {
    seFrames->setValue(s.Frames);
    seSeconds->setValue(s.Seconds);
    seTurns->setValue(s.Turns);
    cbDirection->setCurrentIndex(s.Left ? LeftItem : RightItem);
    givenStartAngle = s.StartAngle;
    seStartAngle->setValue(s.StartAngle);
    seWidth->setValue(s.Picture.Width);
    seHeight->setValue(s.Picture.Height);
    SelectSamples(*cbSamples, s.Picture.Samples);
    cbFrame->setCurrentIndex(s.Picture.FitBox ? FitTheBoxItem : AsTheViewItem);
    seMargin->setValue(s.Picture.FrameMargin);
    cbTransparent->setChecked(s.Picture.Transparent);
    const int formatItem = cbFormat->findData(s.Format.toLower());
    cbFormat->setCurrentIndex(formatItem >= 0 ? formatItem : 0);
    seQuality->setValue(s.Quality);
    saveFolder = s.Picture.SaveFolder;
    // Setting a control sends a signal only if its value changes, so these three calls bring the
    // dependent texts, enabled states and preview up to date in any case.
    formatChanged();
    frameChanged();
    timingChanged();
}

TurntableSettings TTurntableDialog::settings() const {
    TurntableSettings s;
    s.Frames = seFrames->value();
    s.Seconds = seSeconds->value();
    s.Turns = seTurns->value();
    s.Left = cbDirection->currentIndex() == LeftItem;
    s.StartAngle = seStartAngle->value();
    // The view's angle is drawn as it is, not as the field rounds it.
    const double shown = std::round(givenStartAngle * std::pow(10, seStartAngle->decimals())) /
                         std::pow(10, seStartAngle->decimals());
    // A view angle of 33.47 is shown as 33.5; round(334.7) / 10 is also 33.5, so the exact 33.47
    // is returned. Once the user picks 40.0 the two differ and the field counts.
    if (s.StartAngle == shown) s.StartAngle = givenStartAngle;
    s.Format = cbFormat->currentData().toString();
    s.Quality = seQuality->value();
    s.Picture.Width = seWidth->value();
    s.Picture.Height = seHeight->value();
    s.Picture.Samples = cbSamples->currentData().toInt();
    s.Picture.Transparent = cbTransparent->isChecked();
    s.Picture.FitBox = cbFrame->currentIndex() == FitTheBoxItem;
    s.Picture.FrameMargin = seMargin->value();
    s.Picture.SaveFolder = saveFolder;
    return s;
}

void TTurntableDialog::setPreviewer(Previewer draw) {
    previewer = std::move(draw);
    restartPreview();
}

void TTurntableDialog::setFileChooser(FileChooser chooser) {
    chooseFile = std::move(chooser);
}

void TTurntableDialog::setStampedName(const QString& folder, const QString& base) {
    outputFolder = folder;
    baseName = base;
    showFile();
}

void TTurntableDialog::setVideoAvailable(bool available) {
    videoAvailable = available;
    formatChanged();
}

std::optional<AnimationFormat> TTurntableDialog::currentFormat() const {
    return TurntableFormatOfKey(cbFormat->currentData().toString());
}

// Frames counts all turns, Seconds a single one. 120 frames in 2 turns make 60 for the first turn,
// held between MinFrames and PreviewFrames; Seconds can be left as it is. The max keeps the
// division from meeting a zero.
TurntableSettings TTurntableDialog::previewSettings(const TurntableSettings& settings) {
    TurntableSettings first = settings;
    first.Frames = std::clamp(settings.Frames / std::max(1, settings.Turns), TurntableOutput::MinFrames,
                              int(PreviewFrames));
    first.Turns = 1;
    return first;
}

// Drops the drawn pictures and starts the timer anew; the old picture stays in the label until the
// first tick. As start on a running timer begins the interval again, nothing is drawn while
// changes follow each other faster than that.
void TTurntableDialog::restartPreview() {
    previewFrames.clear();
    previewShown = 0;
    if (!previewer) return;
    const TurntableSettings first = previewSettings(settings());
    // The preview plays at the turntable's own pace: one turn in its seconds.
    const double interval = first.Seconds * 1000 / first.Frames;
    // 36 frames in 6 s give 166.7, so 167 ms. The limits keep a fast turn from ticking more often
    // than every 20 ms and a slow one from standing still for over a second.
    previewTimer->start(std::clamp(int(std::lround(interval)), 20, 1000));
}

// Works in two phases: until the turn is complete each tick draws one more picture and shows it,
// afterwards the ticks go round the kept pictures. Returns how many pictures are drawn so far.
int TTurntableDialog::stepPreview() {
    if (!previewer) return 0;
    const TurntableSettings s = settings();
    const TurntableSettings first = previewSettings(s);
    // The size below is the frame's shape fitted into the preview; expandedTo keeps a very narrow
    // frame, whose scaled width would come out as 0, at one pixel.
    if (int(previewFrames.size()) < first.Frames) {
        // Drawn once each, one a tick, so the dialog never waits for a whole turn.
        const QSize size = QSize(s.Picture.Width, s.Picture.Height)
                               .scaled(PreviewWidth, PreviewHeight, Qt::KeepAspectRatio)
                               .expandedTo(QSize(1, 1));
        const QImage picture = previewer(first, int(previewFrames.size()), size);
        // An empty picture ends the attempts; the next restartPreview starts the timer again.
        if (picture.isNull()) {
            previewTimer->stop();
            lbPreview->setPixmap(QPixmap());
            lbPreview->setText(tr("No preview"));
            return int(previewFrames.size());
        }
        previewFrames.push_back(picture);
        previewShown = int(previewFrames.size()) - 1;
    } else {
        previewShown = (previewShown + 1) % int(previewFrames.size());
    }
    lbPreview->setPixmap(PreviewPixmap(previewFrames[size_t(previewShown)], TurntableKeepsAlpha(s)));
    return int(previewFrames.size());
}

void TTurntableDialog::timingChanged() {
    const TurntableSettings s = settings();
    const double rate = TurntableFrameRate(TurntableOutputOf(s));
    // Seconds is for one turn, so 6 s and 2 turns are shown as 12 s in all.
    lbTiming->setText(tr("%1 frames a second, %2 s in all")
                          .arg(QLocale().toString(rate, 'g', 4))
                          .arg(QLocale().toString(s.Seconds * s.Turns, 'g', 6)));
    restartPreview();
}

// The margin can be edited only when the frame is fitted to the box; otherwise its value is kept
// and still returned by settings().
void TTurntableDialog::frameChanged() {
    const bool fit = cbFrame->currentIndex() == FitTheBoxItem;
    lbMargin->setEnabled(fit);
    seMargin->setEnabled(fit);
    restartPreview();
}

void TTurntableDialog::formatChanged() {
    const std::optional<AnimationFormat> format = currentFormat();
    const bool video = format && isVideo(*format);
    lbQuality->setEnabled(format == AnimationFormat::Webp || video);
    seQuality->setEnabled(lbQuality->isEnabled());
    cbTransparent->setEnabled(format && AnimationKeepsAlpha(*format));
    lbVideo->setText(video && !videoAvailable ? VideoProgramMissingText() : QString());
    lbVideo->setVisible(video && !videoAvailable);
    if (format && !fileName.isEmpty()) fileName = nameForFormat(fileName, *format);
    showFile();
    restartPreview();
}

// Only remembers the name and leaves the dialog open; it is OK that confirms. Without a chooser or
// a format it does nothing.
void TTurntableDialog::saveAsClicked() {
    const std::optional<AnimationFormat> format = currentFormat();
    if (!chooseFile || !format) return;
    FileDialogRequest request;
    request.title = tr("Export turntable as");
    const QString ending = TurntableFileEnding(*format);
    const QString extension = QFileInfo(ending).suffix();
    request.filter = QStringLiteral("%1 (*.%2)|*.%2").arg(cbFormat->currentText(), extension);
    request.defaultSuffix = extension;
    request.confirmOverwrite = true;
    request.initialFolder = saveFolder.isEmpty() ? outputFolder : saveFolder;
    // A name chosen before is offered without its frame number, which nameForFormat puts back
    // afterwards.
    request.fileName = fileName.isEmpty()
                           ? QDir(request.initialFolder).filePath(baseName + '.' + extension)
                           : QString(fileName).remove(QLatin1String("_") + AnimationFrameNumber());
    const QString chosen = chooseFile(request);
    // An empty answer leaves name, folder and format as they were.
    if (chosen.isEmpty()) return;
    saveFolder = QFileInfo(chosen).absolutePath();
    // The name's extension chooses the format; another extension is written in the format chosen.
    const std::optional<AnimationFormat> named = formatOfChosenName(chosen);
    // With MP4 selected, a chosen box.gif switches to GIF, while box.v2 stays MP4 and becomes
    // box.v2.mp4. Selecting the format below runs formatChanged, which sends the name through
    // nameForFormat again without altering it.
    const AnimationFormat written = named.value_or(*format);
    fileName = nameForFormat(chosen, written);
    for (const TurntableFormatInfo& info : TurntableFormats())
        if (info.format == written)
            cbFormat->setCurrentIndex(cbFormat->findData(QString::fromLatin1(info.key)));
    // Needed when the format stays the same, as then no signal reaches formatChanged.
    showFile();
}

void TTurntableDialog::showFile() {
    const std::optional<AnimationFormat> format = currentFormat();
    const QString ending = format ? TurntableFileEnding(*format) : QString();
    QString path;
    if (fileName.isEmpty()) {
        path = QDir::toNativeSeparators(QDir(outputFolder).filePath(baseName)) + tr("<stamp>") + ending;
        lbFile->setToolTip(tr("In the output folder, named with a time stamp"));
    } else {
        path = QDir::toNativeSeparators(fileName);
        lbFile->setToolTip(path);
    }
    // The full path is kept because the label may hold a shortened one, from which resizeEvent
    // could not win back the rest.
    shownPath = path;
    lbFile->setText(lbFile->fontMetrics().elidedText(path, Qt::ElideMiddle, lbFile->width()));
}

void TTurntableDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // A long path is shortened in its middle to the width the label gets, where its name shows.
    lbFile->setText(lbFile->fontMetrics().elidedText(shownPath, Qt::ElideMiddle, lbFile->width()));
}

// Closes the dialog only without a problem; otherwise it tells the problem and stays open for
// another try. The missing video program is checked last and here, since TurntableSettingsProblem
// knows only the settings, not whether that program is available.
void TTurntableDialog::accept() {
    QString problem = TurntableSettingsProblem(settings());
    const std::optional<AnimationFormat> format = currentFormat();
    if (problem.isEmpty() && format && isVideo(*format) && !videoAvailable)
        problem = VideoProgramMissingText();
    if (!problem.isEmpty()) {
        prompts().message(this, problem);
        return;
    }
    previewTimer->stop();
    QDialog::accept();
}
