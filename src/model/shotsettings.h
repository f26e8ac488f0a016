#pragma once
#include <QString>
#include <vector>

// A setting of the picture that kubiqo-render takes as an option and a batch list as a column,
// declared once: the option parser, the batch list and their usage texts take names, kinds and
// ranges from this table, and a test holds the reference (docs/kubiqo-render.md), the help page and the
// manual page to it.
struct ShotSetting {
    enum class Kind {
        Switch, // on when given; a batch cell says yes or no
        Whole,  // a whole number from minimum to maximum
        Choice, // a word of a fixed set
        Size,   // WIDTHxHEIGHT
        Path,   // a file, relative to the batch list's folder in a list
    };
    QString option; // "--shadow-softness"
    QString column; // "shadow_softness"
    Kind kind = Kind::Switch;
    int minimum = 0, maximum = 0; // Whole
    // The window's key for it in the preferences' section "Look", else empty.
    QString preferenceKey;

    bool takesValue() const { return kind != Kind::Switch; }
};

const std::vector<ShotSetting>& ShotSettings();
// The row of an option ("--quality") or a batch column ("quality"); null when there is none.
const ShotSetting* ShotSettingOfOption(const QString& option);
const ShotSetting* ShotSettingOfColumn(const QString& column);
