/*
 * Decides by the extension alone which reader a file goes to, and words the refusal when a photo
 * cannot be loaded. PhotoKindOf turns an extension into a kind, and the name check and the loader
 * both rely on it. The reason for a refusal comes from PhotoPrecheck before reading or from one of
 * the two reason functions after it, and PhotoRefusalMessage joins it to the file's name.
 */
#include "scene/photokinds.h"

#include "scene/glbmp.h"

#include <QDir>
#include <QFileInfo>

PhotoKind PhotoKindOf(const QString& fileName) {
    const QString ext = FileExtension(fileName).toLower();
    if (ext == ".jpg" || ext == ".jpeg" || ext == ".jpe") return PhotoKind::Jpeg;
    if (ext == ".png") return PhotoKind::Png;
    if (ext == ".bmp") return PhotoKind::Bmp;
    if (ext == ".gif") return PhotoKind::Gif;
    if (ext == ".tga") return PhotoKind::Tga;
    return PhotoKind::None;
}

const QStringList& PhotoExtensions() {
    // Has to hold the same extensions as PhotoKindOf: one missing here would load but not show in
    // the dialog's first row.
    static const QStringList list{".jpg", ".jpeg", ".jpe", ".png", ".bmp", ".gif", ".tga"};
    return list;
}

bool IsPhotoName(const QString& fileName) {
    return PhotoKindOf(fileName) != PhotoKind::None;
}

bool IsProjectName(const QString& fileName) {
    return FileExtension(fileName).compare(QLatin1String(".kbq"), Qt::CaseInsensitive) == 0;
}

QString PhotoDialogFilter() {
    QStringList patterns;
    for (const QString& ext : PhotoExtensions())
        patterns << "*" + ext;
    // Serves as both the label and the pattern of the first row: "*.jpg;*.jpeg;*.jpe" and so on.
    const QString all = patterns.join(';');
    return "Pictures (" + all + ")|" + all +
           "|Image (*.jpg;*.bmp)|*.jpg;*.bmp|jpg image|*.jpg|bmp image|*.bmp";
}

bool LoadPhotoFile(TGLBMP& picture, const QString& fileName, int leastSide) {
    if (!QFileInfo(fileName).isFile()) return false;
    // A photo shows as a viewer shows it on a white page: its transparent areas white.
    constexpr auto overWhite = TGLBMP::Transparency::OverWhite;
    const PhotoKind kind = PhotoKindOf(fileName);
    if (kind == PhotoKind::None) return false;
    // A missing file or an unknown kind has returned by now, so those leave `picture` untouched.
    picture.FreeData();
    switch (kind) {
    case PhotoKind::Jpeg:
        // JPEG has no transparency, so this reader gets no background choice; it alone takes
        // leastSide.
        return picture.LoadJPG(fileName, leastSide);
    case PhotoKind::Png:
        return picture.LoadPNG(fileName, overWhite);
    case PhotoKind::Bmp:
        return picture.LoadBMP(fileName, overWhite);
    case PhotoKind::Gif:
        return picture.LoadGIF(fileName, overWhite);
    case PhotoKind::Tga:
        return picture.LoadTGA(fileName, overWhite);
    case PhotoKind::None:
        break;
    }
    return false;
}

QString PhotoPrecheck(const QString& fileName) {
    const QFileInfo info(fileName);
    if (!info.exists()) return QStringLiteral("The file does not exist.");
    // A folder named "trip.jpg" exists, but stops here before its name is judged.
    if (!info.isFile()) return QStringLiteral("It is not a file.");
    if (!IsPhotoName(fileName))
        return QStringLiteral("Kubiqo reads photos named .jpg, .jpeg, .jpe, .png, .bmp, .gif or .tga.");
    if (!info.isReadable()) return QStringLiteral("The file cannot be read.");
    return QString();
}

QString UnreadablePhotoReason(const QString& fileName) {
    const QString ext = FileExtension(fileName).mid(1).toUpper();
    return QStringLiteral("The file is damaged, or it is not a %1 picture of a kind Kubiqo reads.").arg(ext);
}

QString ReaderErrorReason(const QString& fileName, const QString& error) {
    const QString ext = FileExtension(fileName).mid(1).toUpper();
    // Both texts go in with one call, so a "%1" inside the error is not taken for a placeholder.
    return QStringLiteral("It cannot be read as a %1 picture: %2").arg(ext, error);
}

QString PhotoRefusalMessage(const QString& fileName, const QString& reason) {
    return "The photo " + QDir::toNativeSeparators(fileName) + " was not loaded.\n" + reason;
}
