/*
 * Holds one fixed table of sizes and searches it in order, returning the first match.
 */
#include "model/namedsizes.h"

const std::vector<NamedPictureSize>& NamedPictureSizes() {
    static const std::vector<NamedPictureSize> sizes = {
        {"square", "Square", {1080, 1080}}, {"portrait", "Portrait", {1080, 1350}},
        {"story", "Story", {1080, 1920}},   {"landscape", "Landscape", {1200, 628}},
        {"4k", "4K", {3840, 2160}},
    };
    return sizes;
}

// Only the name is compared, not the label: "STORY" gives 1080 x 1920.
std::optional<QSize> PictureSizeNamed(const QString& name) {
    for (const NamedPictureSize& named : NamedPictureSizes())
        if (named.name.compare(name, Qt::CaseInsensitive) == 0) return named.size;
    return std::nullopt;
}
