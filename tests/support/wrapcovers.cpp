/*
 * Paints flat-coloured book wraps for the tests and measures how much of each colour shows in a
 * drawn picture. Painter and measure share the three constants, so a changed colour changes both
 * together. Any two colours must stay more than 80 apart in some channel, or one pixel could count
 * for two parts; green and blue differ by 160 in blue.
 */
#include "support/wrapcovers.h"

#include <cstdlib>

const QRgb WrapBackGreen = qRgb(20, 160, 40), WrapSpineRed = qRgb(200, 20, 20),
           WrapFrontBlue = qRgb(20, 40, 200);

QImage MakeWrapCover(int backWidth, int spineWidth, int frontWidth, int height) {
    QImage wrap(backWidth + spineWidth + frontWidth, height, QImage::Format_RGB888);
    const int spineEnd = backWidth + spineWidth;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < wrap.width(); ++x) {
            const bool spine = x >= backWidth && x < spineEnd;
            // Rows 0 to 3 of every 40 carry text. With a back of 100 and a spine of 60, x runs
            // from 111 to 149; a spine 21 wide or narrower gets none.
            const bool text = spine && y % 40 < 4 && x > backWidth + 10 && x < spineEnd - 10;
            wrap.setPixel(x, y,
                          text            ? qRgb(255, 255, 255)
                          : spine         ? WrapSpineRed
                          : x < backWidth ? WrapBackGreen
                                          : WrapFrontBlue);
        }
    return wrap;
}

std::map<std::string, double> WrapColourShares(const QImage& picture) {
    const auto near = [](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= 40 && std::abs(qGreen(a) - qGreen(b)) <= 40 &&
               std::abs(qBlue(a) - qBlue(b)) <= 40;
    };
    std::map<std::string, double> share{{"back", 0}, {"spine", 0}, {"front", 0}};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            if (near(p, WrapBackGreen)) share["back"] += 1;
            if (near(p, WrapSpineRed)) share["spine"] += 1;
            if (near(p, WrapFrontBlue)) share["front"] += 1;
        }
    // White text and the background match no part, so the shares may add up to less than 1.
    for (auto& [name, count] : share)
        count /= double(picture.width()) * picture.height();
    return share;
}

Shot BookShowingItsSpine() {
    Shot r;
    r.ShapeForm = 8;
    r.FogPreset = 0;
    r.FieldWidth = 50, r.FieldHeight = 67, r.Thickness = 80;
    r.Depth = 40;
    r.VerticalShift = r.HorizontalShift = r.Turn = 0;
    r.EyeAngle = 0;
    r.TiltAngle = 0;
    r.SideAngle = 90;
    r.BackgroundColor = 0x00303030;
    return r;
}
