/*
 * Holds one constant table of settings and finds its rows by option or by column. Both lookups
 * scan from the top and return a pointer into the table, which stays valid because the table is
 * static.
 */
#include "model/shotsettings.h"

#include "model/pictureframe.h"
#include "model/viewmodel.h"

const std::vector<ShotSetting>& ShotSettings() {
    using Kind = ShotSetting::Kind;
    // The percent limits come from the view model, so a change of its range reaches these options
    // too.
    constexpr int percentMin = ViewModel::PercentRange.minimum, percentMax = ViewModel::PercentRange.maximum;
    // Minimum and maximum count only for Whole rows; the other kinds leave both at 0.
    static const std::vector<ShotSetting> table = {
        {"--size", "size", Kind::Size, 0, 0, ""},
        {"--format", "format", Kind::Choice, 0, 0, ""},
        {"--samples", "samples", Kind::Whole, 0, 64, ""},
        {"--quality", "quality", Kind::Whole, 1, 100, ""},
        {"--transparent", "transparent", Kind::Switch, 0, 0, ""},
        {"--shadow", "shadow", Kind::Switch, 0, 0, "Shadow"},
        {"--reflection", "reflection", Kind::Switch, 0, 0, "Reflection"},
        {"--light", "light", Kind::Switch, 0, 0, "Light"},
        {"--light-from", "light_from", Kind::Choice, 0, 0, "LightFromLeft"},
        {"--shadow-strength", "shadow_strength", Kind::Whole, percentMin, percentMax, "ShadowStrength"},
        {"--shadow-softness", "shadow_softness", Kind::Whole, percentMin, percentMax, "ShadowSoftness"},
        {"--reflection-strength", "reflection_strength", Kind::Whole, percentMin, percentMax,
         "ReflectionStrength"},
        {"--fit", "fit", Kind::Switch, 0, 0, ""},
        {"--frame", "frame", Kind::Whole, MinFrameMargin, MaxFrameMargin, ""},
        {"--pages", "pages", Kind::Switch, 0, 0, "Page edges"},
        {"--wrap", "wrap", Kind::Path, 0, 0, ""},
        {"--spine", "spine", Kind::Whole, 1, 1000000, ""},
        {"--back", "back", Kind::Path, 0, 0, ""},
    };
    return table;
}

// The match is exact, dashes and case included: "--fit" is found, "fit" is not.
const ShotSetting* ShotSettingOfOption(const QString& option) {
    for (const ShotSetting& setting : ShotSettings())
        if (setting.option == option) return &setting;
    return nullptr;
}

// Columns use underscores: "light_from" is found, "light-from" gives null.
const ShotSetting* ShotSettingOfColumn(const QString& column) {
    for (const ShotSetting& setting : ShotSettings())
        if (setting.column == column) return &setting;
    return nullptr;
}
