#pragma once
#include <QString>
#include <vector>

// A setting of the shot that kubiqo-render takes as an option and a batch list as a column,
// declared once: the option parser, the batch list, the window's preferences and the usage text
// take names, kinds, ranges, keys and descriptions from this table, and a test holds the
// reference (docs/kubiqo-render.md), the help page and the manual page to it. Adding a setting is
// adding a row here, a member to Shot, and the code that draws it.
struct ShotSetting {
    enum class Kind {
        Switch, // on when given; a batch cell says yes or no
        Whole,  // a whole number from minimum to maximum
        Number, // a number above minimum, at most maximum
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
    // Where a project keeps it (the name of its value or addition), else empty: a setting of the
    // output or of the program.
    QString projectField;
    QString valueName;    // what --help calls its value: "N", "WxH", "PHOTO"; empty for a switch
    QString defaultValue; // as --help says it, empty when off by default
    QString help;         // what it does, in a line or two of --help

    bool takesValue() const { return kind != Kind::Switch; }
    // Its lines in --help: the option, its value and what it does, with range and default.
    QString usageLines() const;
};

const std::vector<ShotSetting>& ShotSettings();
// The row of an option ("--quality") or a batch column ("quality"); null when there is none.
const ShotSetting* ShotSettingOfOption(const QString& option);
const ShotSetting* ShotSettingOfColumn(const QString& column);
