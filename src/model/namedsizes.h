#pragma once
#include <QSize>
#include <QString>
#include <optional>
#include <vector>

// Picture sizes people ask for by name (the sizes of the places they post pictures), for the
// Export dialog's size list and kubiqo-render's --size.
struct NamedPictureSize {
    QString name;  // as --size takes it: "square"
    QString label; // as a list shows it: "Square"
    QSize size;
};

const std::vector<NamedPictureSize>& NamedPictureSizes();
// The size a name stands for, in any case; none for a name that is not one of them.
std::optional<QSize> PictureSizeNamed(const QString& name);
