#include "model/viewmodel.h"

#include <QString>
#include <algorithm>
#include <cmath>

namespace {
// No fog list selection: the mode stays as it was, with fog on.
constexpr uint8_t NoFogSelection = 255;

// position / maximum x (2 x scale) / 100 + 0.001, in extended precision, stored as single.
float halfExtent(int position, int scale) {
    const long double value =
        (long double)position / (long double)ViewModel::ExtentRange.maximum * (2.0L * scale) / 100.0L +
        0.001L;
    return float(value);
}

// The position (not rounded) that gives a half extent: the inverse of halfExtent.
double positionFor(double half, int scale) {
    return (half - 0.001) * ViewModel::ExtentRange.maximum * 100.0 / (2.0 * scale);
}

// How far two aspects are apart, alike for wider and narrower.
double aspectError(double aspect, double wanted) {
    return std::abs(std::log(aspect / wanted));
}

float channel(uint32_t color, int shift) {
    return float((color >> shift) & 0xFF) / 255.0f;
}
} // namespace

const std::array<TModeData, ViewModel::FormCount>& ViewModel::forms() {
    static const std::array<TModeData, FormCount> table = {{
        {QStringLiteral("Top view vertical box"), 70, 100, 30, 25, 0, 0, 36, 0, 0, 40},
        {QStringLiteral("Side view vertical box"), 70, 100, 30, 31, -2, 0, 28, -2, 0, 28},
        {QStringLiteral("Front view vertical box"), 70, 100, 30, 31, 0, 0, 28, 0, 0, 0},
        {QStringLiteral("vertical rotated image"), 100, 100, 0, 30, 2, 0, 30, -30, 0, 3},
        {QStringLiteral("horizontal rotated image"), 100, 70, 0, 27, 0, 9, 30, -30, 0, 3},
        {QStringLiteral("CD jewel box"), 80, 4, 80, 28, -1, -6, 31, 16, 0, 12},
        {QStringLiteral("Pizza box"), 80, 11, 80, 27, 0, -7, 30, 14, 0, 20},
        {QStringLiteral("Shoes box"), 40, 26, 80, 21, 4, -16, 34, 6, 0, 20},
        {QStringLiteral("Hard cover book"), 78, 107, 18, 32, 0, 0, 24, -25, 0, 8},
        {QStringLiteral("Soft cover book"), 78, 107, 10, 34, 0, 0, 33, -25, 0, 0},
        // The cases: as tall as the books at the same bars, in the proportions of the real ones
        // (135 x 190 x 14 mm, 128.5 x 148 x 12 mm, 142 x 125 x 10.4 mm).
        {QStringLiteral("DVD keep case"), 76, 107, 8, 34, 0, 0, 30, -20, 0, 6},
        {QStringLiteral("Blu-ray keep case"), 93, 107, 9, 34, 0, 0, 30, -20, 0, 6},
        {QStringLiteral("Clear CD jewel case"), 114, 100, 8, 44, 0, 0, 30, -20, 0, 6},
    }};
    return table;
}

CaseKind ViewModel::CaseOf(int form) {
    switch (form) {
    case 10:
        return CaseKind::DvdKeepCase;
    case 11:
        return CaseKind::BluRayKeepCase;
    case 12:
        return CaseKind::ClearJewelCase;
    default:
        return CaseKind::None;
    }
}

int ViewModel::NearestOriginalForm(int form) {
    switch (CaseOf(form)) {
    case CaseKind::DvdKeepCase:
    case CaseKind::BluRayKeepCase:
        return 9;
    case CaseKind::ClearJewelCase:
        return 5;
    case CaseKind::None:
        break;
    }
    return form;
}

int ViewModel::FormOfName(const QString& name) {
    const auto& table = forms();
    for (int i = 0; i < FormCount; ++i)
        if (table[size_t(i)].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int ViewModel::resultMaximum(int sizeClass) {
    switch (sizeClass) {
    case 0:
        return 300;
    case 1:
        return 500;
    case 2:
        return 800;
    default:
        return 100;
    }
}

uint8_t ViewModel::fogPresetOf(int selection) {
    return selection >= 0 && selection < FogPresetCount ? uint8_t(selection) : NoFogSelection;
}

ViewModel::ViewModel() {
    selectForm(StartupForm);
}

bool ViewModel::selectForm(int index) {
    if (index < 0 || index >= FormCount) return false;
    form_ = index;
    const TModeData& f = form();
    setDepth(f.DepthStart);
    setHorizontalShift(f.HorizontalStart);
    setVerticalShift(f.VerticalStart);
    setEyeAngle(f.EyeStart);
    setAngles(float(f.SideStart), float(f.TiltStart));
    return true;
}

const TModeData& ViewModel::form() const {
    return forms()[size_t(form_)];
}

float ViewModel::halfWidth() const {
    return halfExtent(fieldWidth_, form().WidthScale);
}
float ViewModel::halfHeight() const {
    return halfExtent(fieldHeight_, form().HeightScale);
}
float ViewModel::halfThick() const {
    return halfExtent(thickness_, form().ThickScale);
}

void ViewModel::setAngles(float side, float tilt) {
    side_ = side;
    tilt_ = tilt;
}

void ViewModel::beginDrag(int x, int y) {
    drag_ = Drag{true, x, y, x, y, side_, tilt_};
}

bool ViewModel::dragTo(int x, int y) {
    if (!drag_.active) return false;
    if (x != drag_.lastX) {
        side_ = float(x - drag_.startX) * DragStep + drag_.startSide;
        drag_.lastX = x;
    }
    if (y != drag_.lastY) {
        tilt_ = float(y - drag_.startY) * DragStep + drag_.startTilt;
        drag_.lastY = y;
    }
    return true;
}

bool ViewModel::wrapFullTurns() {
    bool changed = false;
    for (float* angle : {&side_, &tilt_}) {
        if (*angle >= 360) {
            *angle = 0;
            changed = true;
        }
    }
    return changed;
}

void ViewModel::setLook(const StudioLook& look) {
    look_ = look;
    for (int* percent : {&look_.ShadowStrength, &look_.ShadowSoftness, &look_.ReflectionStrength, &look_.ContactShadow,
                         &look_.Gloss})
        *percent = PercentRange.clamp(*percent);
    look_.LensMm = look_.LensMm > 0 ? LensRange.clamp(look_.LensMm) : 0;
}

bool ViewModel::fitToPhotos(double frontAspect, double sideAspect, double topAspect) {
    const TModeData& f = form();
    const auto usable = [](double aspect) { return aspect > 0 && std::isfinite(aspect); };
    const bool hasThickness = f.ThickScale > 0;
    // The cover face and its two bars, then the bar that the side photo sets from the second of
    // them. The side face runs thickness across and height up, whichever face is the cover.
    struct Bar {
        int* position;
        int scale;
    };
    Bar across{&fieldWidth_, f.WidthScale}, along{&fieldHeight_, f.HeightScale},
        spineBar{&thickness_, f.ThickScale};
    double coverAspect = frontAspect, spineRatio = sideAspect;
    if (CoverIsTopFace(form_) && hasThickness) {
        // A lying box: the top face (width by thickness) shows the cover, the height follows the
        // side photo (thickness over height).
        along = {&thickness_, f.ThickScale};
        spineBar = {&fieldHeight_, f.HeightScale};
        coverAspect = topAspect;
        spineRatio = usable(sideAspect) ? 1.0 / sideAspect : 0.0;
    }
    const bool fitCover = usable(coverAspect);
    const bool fitSpine = hasThickness && usable(spineRatio);
    if (!fitCover && !fitSpine) return false;
    const auto half = [](int position, int scale) { return double(halfExtent(position, scale)); };

    // Whole positions: the nearest aspects (the spine's only where the bar reaches it), then the
    // size of the cover kept nearest. Every pair is tried: next to the positions that keep the
    // size the aspect may come no nearer than a percent, a few positions away a pair may hit it.
    struct Choice {
        int a, b, spine;
        double error, cost;
    };
    const double size0 = std::log(half(*across.position, across.scale) * half(*along.position, along.scale));
    const auto choose = [&](int a, int b) {
        const double ha = half(a, across.scale), hb = half(b, along.scale);
        Choice choice{a, b, *spineBar.position, fitCover ? aspectError(ha / hb, coverAspect) : 0.0, 0};
        double spine = 0;
        if (fitSpine) {
            const double wanted = positionFor(hb * spineRatio, spineBar.scale);
            const int below = ExtentRange.clamp(int(std::floor(std::clamp(wanted, -1e6, 1e6))));
            spine = 1e300;
            for (int t : {below, ExtentRange.clamp(below + 1)}) {
                const double error = aspectError(half(t, spineBar.scale) / hb, spineRatio);
                if (error < spine) spine = error, choice.spine = t;
            }
            // A spine beyond the bar's reach takes the bar's end whatever the cover.
            if (wanted < ExtentRange.minimum || wanted > ExtentRange.maximum) spine = 0;
        }
        // The cover counts most, then the spine; a size changed by a tenth weighs as much as a
        // fifth of a percent of the cover's aspect.
        choice.cost = choice.error + 0.5 * spine + 0.02 * std::abs(std::log(ha * hb) - size0);
        choice.error = std::max(choice.error, spine);
        return choice;
    };
    Choice best = choose(*across.position, *along.position);
    // Fitted already, as near as the bars allow: a second fit changes nothing.
    const Choice current = best;
    if (fitCover)
        for (int a = ExtentRange.minimum; a <= ExtentRange.maximum; ++a)
            for (int b = ExtentRange.minimum; b <= ExtentRange.maximum; ++b) {
                const Choice choice = choose(a, b);
                if (choice.cost < best.cost) best = choice;
            }
    if (current.error <= best.error + 0.0025 && current.spine == *spineBar.position) return false;
    *across.position = best.a;
    *along.position = best.b;
    *spineBar.position = best.spine;
    return true;
}

void ViewModel::setSizeClass(int sizeClass) {
    sizeClass_ = sizeClass >= 0 && sizeClass <= 2 ? sizeClass : -1;
    resultWidth_ = resultHeight_ = resultMaximum(sizeClass_);
}

void ViewModel::setResultSize(int resultWidth, int resultHeight) {
    const ValueRange range{1, resultMaximum(sizeClass_)};
    resultWidth_ = range.clamp(resultWidth);
    resultHeight_ = range.clamp(resultHeight);
}

SceneValues ViewModel::scene() const {
    SceneValues s;
    s.EyeAngle = eye_;
    s.Depth = float(depth_);
    s.VerticalShift = float(vertical_);
    s.HorizontalShift = float(horizontal_);
    s.SideAngle = side_;
    s.TiltAngle = tilt_;
    s.Turn = float(turn_);
    s.HalfWidth = halfWidth();
    s.HalfHeight = halfHeight();
    s.HalfThick = halfThick();
    s.FogPreset = fog_;
    s.BackRed = channel(background_, 0);
    s.BackGreen = channel(background_, 8);
    s.BackBlue = channel(background_, 16);
    s.Look = look_;
    s.PageEdges = pageEdges_ && IsBookForm(form_);
    if (bookShape_ == BookShape::Bound && IsBookForm(form_)) {
        s.Binding = IsHardCoverForm(form_) ? BookBinding::HardCover : BookBinding::SoftCover;
        s.PagesPhoto = pagesPhoto_;
    }
    s.EdgeRadiusPercent = edgeRounding_;
    s.Case = CaseOf(form_);
    return s;
}
