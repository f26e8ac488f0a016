#pragma once
// The values of the view and the scene derived from them, without any widget. The window's
// controls, the project reader and the batch renderer all go through this class, so each rule
// (ranges, extents, size classes, fog, colour, dragging) is written once.
#include "model/modedata.h"

#include <array>
#include <limits>
#include <cstdint>

// The studio look: options of the program (not of a project). The three switches are off by
// default so that a picture stays as the plain view draws it; the settings of the studio dialog
// default to what gives a good picture.
struct StudioLook {
    bool Shadow = false;     // a soft shadow on the floor under the box
    bool Reflection = false; // the box mirrored in the floor, fading out
    bool Light = false;      // a key light and a soft fill: the artwork keeps its colours
    // Whether the key light stands on the viewer's left. On the right by default: the forms
    // start turned so that their front looks that way.
    bool LightFromLeft = false;
    // Photos shrunk on screen sampled through their mipmaps with anisotropic filtering, so small
    // print stays sharp and page edges show no moire; off, the plain linear filter of the view.
    bool SmoothTextures = false;
    // In percent, 0 to 100.
    int ShadowStrength = 60;
    int ShadowSoftness = 50;
    int ReflectionStrength = 40;
    // The dark, tight shadow where the box meets the floor (with the floor shadow), in percent.
    int ContactShadow = 50;
    // The lens, as the focal length of a full-frame camera in millimetres; 0 for the view's own
    // perspective (about 29 mm). The camera stands back as the lens gets longer, so the box keeps
    // its size in the picture.
    int LensMm = 0;
    // The finish of the faces, in percent: 0 matte, 100 glossy (a soft white highlight of the
    // key light, or of a light beside the viewer without the studio light).
    int Gloss = 0;
    bool any() const { return Shadow || Reflection || Light; }
    // The floor is there with its shadow or its reflection: the box then rests on it.
    bool floor() const { return Shadow || Reflection; }
    bool operator==(const StudioLook& other) const {
        return Shadow == other.Shadow && Reflection == other.Reflection && Light == other.Light &&
               LightFromLeft == other.LightFromLeft && ShadowStrength == other.ShadowStrength &&
               ShadowSoftness == other.ShadowSoftness && ReflectionStrength == other.ReflectionStrength &&
               ContactShadow == other.ContactShadow && LensMm == other.LensMm && Gloss == other.Gloss &&
               SmoothTextures == other.SmoothTextures;
    }
    bool operator!=(const StudioLook& other) const { return !(*this == other); }
};

// The cases among the forms: a keep case (rounded shell with a rim, the cover sheet under a clear
// sleeve) in two sizes and the clear CD jewel case (booklet under a clear lid, tray and hinge).
enum class CaseKind : uint8_t { None = 0, DvdKeepCase, BluRayKeepCase, ClearJewelCase };

// How a book form is made: a plain block (paper flush with the covers, as the book forms have
// always been drawn) or bound, with covers and a rounded spine round a block of pages.
enum class BookShape : uint8_t { Block = 0, Bound = 1 };

// What a bound book is drawn as: none (not a book, or a block), a hard cover (boards that overhang
// the pages, a rounded spine) or a soft cover (flush edges, a slight round at the spine).
enum class BookBinding : uint8_t { None = 0, HardCover = 1, SoftCover = 2 };

// What the draw routine needs of the view for one frame.
struct SceneValues {
    int EyeAngle = 0;
    float Depth = 50, VerticalShift = 0, HorizontalShift = 0;
    float SideAngle = 30, TiltAngle = 0, Turn = 0;
    float HalfWidth = 0.8f, HalfHeight = 1.0f, HalfThick = 0.3f;
    uint8_t FogPreset = 0;
    // A bound book form (see BoundBookFacesOf); none for every other box.
    BookBinding Binding = BookBinding::None;
    float BackRed = 1, BackGreen = 1, BackBlue = 1;
    StudioLook Look;
    // Paper page edges on the fore-edge (the right face, +x) and on top and bottom, the side
    // photo on the spine (the left face, as a book seen from its front has it) only: set for
    // the book forms when the page edges are asked for.
    bool PageEdges = false;
    // The case forms draw a case of plastic round their photos instead of a plain box.
    CaseKind Case = CaseKind::None;
    // A bound book's pages have a photo of their own (the top photo): without the page edges
    // their top and bottom show it, as the block's do.
    bool PagesPhoto = false;
    // Rounded edges and corners: their radius in percent of the box's smallest side (0: sharp).
    int EdgeRadiusPercent = 0;
    // The side angle a lens places the camera for; NaN: the side angle. A turntable keeps its
    // start here, so the camera stays where it is while the box turns.
    float LensSideAngle = std::numeric_limits<float>::quiet_NaN();
};

// The inclusive range of a control's position.
struct ValueRange {
    int minimum, maximum;
    constexpr int clamp(int value) const {
        return value < minimum ? minimum : value > maximum ? maximum : value;
    }
};

class ViewModel {
  public:
    // The ten forms of the program's first version (what a project's form value can name), then
    // the forms added since, which a project names among its additions.
    static constexpr int OriginalFormCount = 10;
    static constexpr int FormCount = 13;
    // The form a fresh view starts on; it stays in effect when a project names no valid form.
    static constexpr int StartupForm = 3;
    static constexpr ValueRange ExtentRange{1, 100}; // field width, field height, thickness
    static constexpr ValueRange DepthRange{2, 80};
    static constexpr ValueRange ShiftRange{-300, 300};  // vertical and horizontal
    static constexpr ValueRange TurnRange{-1800, 1800}; // tenths of a degree
    static constexpr ValueRange EyeRange{0, 60};
    static constexpr ValueRange PercentRange{0, 100};     // the studio look's strengths and softness
    static constexpr ValueRange LensRange{24, 200};       // focal lengths in millimetres
    static constexpr ValueRange EdgeRoundingRange{0, 10}; // percent of the box's smallest side
    static constexpr int FogPresetCount = 4;
    // Degrees per pixel of a drag, both ways.
    static constexpr float DragStep = 0.5f;

    // The shape forms, in the order of the form list.
    static const std::array<TModeData, FormCount>& forms();
    // The largest result width and height of a size class (0 small, 1 medium, 2 large; none: 100).
    static int resultMaximum(int sizeClass);
    // The fog preset of a fog list selection. No selection (or one outside the list) gives 255,
    // which leaves fog on in the mode last set.
    static uint8_t fogPresetOf(int selection);

    ViewModel();

    // Puts the form in effect and applies its start distance, shifts, eye angle and angles; the
    // turn and the extents' positions stay. An index outside the list changes nothing: false.
    bool selectForm(int index);
    int formIndex() const { return form_; }
    const TModeData& form() const;

    // Control positions, each clamped to its control's range.
    void setFieldWidth(int position) { fieldWidth_ = ExtentRange.clamp(position); }
    void setFieldHeight(int position) { fieldHeight_ = ExtentRange.clamp(position); }
    void setThickness(int position) { thickness_ = ExtentRange.clamp(position); }
    void setDepth(int position) { depth_ = DepthRange.clamp(position); }
    void setVerticalShift(int position) { vertical_ = ShiftRange.clamp(position); }
    void setHorizontalShift(int position) { horizontal_ = ShiftRange.clamp(position); }
    void setTurn(int position) { turn_ = TurnRange.clamp(position); }
    void setEyeAngle(int degrees) { eye_ = EyeRange.clamp(degrees); }
    int fieldWidth() const { return fieldWidth_; }
    int fieldHeight() const { return fieldHeight_; }
    int thickness() const { return thickness_; }
    int depth() const { return depth_; }
    int verticalShift() const { return vertical_; }
    int horizontalShift() const { return horizontal_; }
    int turn() const { return turn_; }
    int eyeAngle() const { return eye_; }

    // Half the box's width, height and thickness: the position's share of the range times twice
    // the form's scale, in hundredths, plus 0.001 so no face is ever flat.
    float halfWidth() const;
    float halfHeight() const;
    float halfThick() const;

    // Side and tilt angles in degrees, any value (a project may hold any float).
    void setAngles(float side, float tilt);
    float sideAngle() const { return side_; }
    float tiltAngle() const { return tilt_; }
    // A drag turns the box from the angles it had at the press, so it is exact and reversible.
    void beginDrag(int x, int y);
    // Returns false when no drag is going on (nothing changes then).
    bool dragTo(int x, int y);
    void endDrag() { drag_.active = false; }
    bool dragging() const { return drag_.active; }
    // A frame drawn with an angle of a full turn or more sets it back to 0 for the next frames.
    // Returns whether an angle changed.
    bool wrapFullTurns();

    void setFogPreset(uint8_t preset) { fog_ = preset; }
    uint8_t fogPreset() const { return fog_; }

    // 0x00BBGGRR, as the program stores it.
    void setBackgroundColor(uint32_t color) { background_ = color; }
    uint32_t backgroundColor() const { return background_; }

    // Selecting a size class sets the result width and height to its maximum. A class outside the
    // list is kept as -1 (no selection).
    void setSizeClass(int sizeClass);
    int sizeClass() const { return sizeClass_; }
    // Each side clamped to 1 .. the class's maximum.
    void setResultSize(int resultWidth, int resultHeight);
    int resultWidth() const { return resultWidth_; }
    int resultHeight() const { return resultHeight_; }

    // Not read from or written to a project: the window keeps it in the preferences. The
    // percentages are clamped to their range, a lens to its range (0 and below: none).
    void setLook(const StudioLook& look);
    const StudioLook& look() const { return look_; }

    // Page edges on the book forms; the other forms show their photos whatever this says.
    void setPageEdges(bool on) { pageEdges_ = on; }
    bool pageEdges() const { return pageEdges_; }
    static bool IsBookForm(int form) { return form == 8 || form == 9; }
    static bool IsHardCoverForm(int form) { return form == 8; }

    // The book forms as a block or bound; the other forms are boxes whatever this says.
    void setBookShape(BookShape shape) { bookShape_ = shape; }
    BookShape bookShape() const { return bookShape_; }
    // Whether a top photo is loaded (not its placeholder): a bound book's pages then show it.
    void setPagesPhoto(bool given) { pagesPhoto_ = given; }

    // The radius of the box's rounded edges and corners, in percent of its smallest side (0: a
    // box with sharp edges, as it has always been), clamped to its range.
    void setEdgeRounding(int percent) { edgeRounding_ = EdgeRoundingRange.clamp(percent); }
    int edgeRounding() const { return edgeRounding_; }

    // The case a form draws (none for the ten original forms).
    static CaseKind CaseOf(int form);
    // The form among the original ten that comes nearest to a form: itself for those, for a case
    // the one a reader that knows only the ten shows best (a keep case the soft cover book, thin
    // and upright with its cover wrapped round; the clear jewel case the CD jewel box).
    static int NearestOriginalForm(int form);
    // The form of a name, whatever its case; -1 for none.
    static int FormOfName(const QString& name);

    // Forms that lie flat and show their cover on the top face (the CD jewel box, the pizza box).
    static bool CoverIsTopFace(int form) { return form == 5 || form == 6; }

    // Fit to photos: sets the bars so that each face has the aspect of the photo it shows. The
    // cover face (the front, or the top for a form whose cover is on top) takes the aspect of
    // its photo (front: width over height; top: width over thickness), keeping its size; for a
    // form with a thickness, the left and right faces then take the side photo's (thickness
    // over height) through the remaining bar. An aspect of 0 (no photo) leaves its bars as
    // they are. The positions are whole numbers within the bars' range: of those that come
    // nearest to the aspects, the ones that keep the cover's size nearest to what it was.
    // Returns whether a position changed.
    bool fitToPhotos(double frontAspect, double sideAspect, double topAspect = 0);

    // Everything the draw routine needs, derived from the values above.
    SceneValues scene() const;

  private:
    struct Drag {
        bool active = false;
        int startX = 0, startY = 0, lastX = 0, lastY = 0;
        float startSide = 0, startTilt = 0;
    };

    int form_ = StartupForm;
    int fieldWidth_ = 50, fieldHeight_ = 50, thickness_ = 50;
    int depth_ = 50, vertical_ = 0, horizontal_ = 0, turn_ = 0, eye_ = 30;
    float side_ = 30, tilt_ = 0;
    Drag drag_;
    uint8_t fog_ = 0;
    uint32_t background_ = 0xFFFFFF;
    int sizeClass_ = 2;
    int resultWidth_ = 800, resultHeight_ = 800;
    StudioLook look_;
    bool pageEdges_ = false;
    int edgeRounding_ = 0;
    BookShape bookShape_ = BookShape::Block;
    bool pagesPhoto_ = false;
};
