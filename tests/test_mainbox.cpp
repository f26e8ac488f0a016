// The main window's layout at the smallest size the window allows.
#include "common/accesskeys.h"
#include "support/formfixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <algorithm>

namespace {
// How far the thumb can travel along the bar, in pixels.
int thumbTravel(const QScrollBar& bar) {
    QStyleOptionSlider option;
    option.initFrom(&bar);
    option.orientation = bar.orientation();
    option.minimum = bar.minimum();
    option.maximum = bar.maximum();
    option.sliderPosition = bar.sliderPosition();
    option.sliderValue = bar.value();
    option.singleStep = bar.singleStep();
    option.pageStep = bar.pageStep();
    option.subControls = QStyle::SC_All;
    const QStyle* style = bar.style();
    const QRect groove =
        style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, &bar);
    const QRect thumb =
        style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, &bar);
    return groove.width() - thumb.width();
}

// The distance between two rectangles, 0 when they touch or overlap.
int gapBetween(const QRect& a, const QRect& b) {
    const int dx = std::max({0, a.left() - b.right() - 1, b.left() - a.right() - 1});
    const int dy = std::max({0, a.top() - b.bottom() - 1, b.top() - a.bottom() - 1});
    return dx + dy;
}

QRect barRect(const QWidget& window, const QScrollBar* bar) {
    return {bar->mapTo(&window, QPoint(0, 0)), bar->size()};
}

// The caption label laid out to the right of a widget in the same row, if any.
QLabel* nextCaptionAfter(const QWidget* widget, const QList<QLabel*>& captions) {
    const QRect place(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
    QLabel* next = nullptr;
    int nextX = 0;
    for (QLabel* caption : captions) {
        const QRect other(caption->mapTo(caption->window(), QPoint(0, 0)), caption->size());
        const bool sameRow = std::abs(other.center().y() - place.center().y()) < 4;
        if (sameRow && other.x() > place.x() && (!next || other.x() < nextX)) {
            next = caption;
            nextX = other.x();
        }
    }
    return next;
}
} // namespace

class LayoutTest : public FormTest {
  protected:
    // Shows the window at normal size, then as small as it may get.
    void showSmallest() {
        form->setWindowState(Qt::WindowNoState);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->resize(1, 1);
        QTest::qWait(50);
        QApplication::processEvents();
        ASSERT_EQ(form->size(), form->minimumSize());
    }
};

TEST_F(LayoutTest, EveryBarKeepsRoomForItsThumbToTravel) {
    showSmallest();
    // A one-pixel drag moves Depth (78 steps) by at most one step, and the others no more than
    // their range over 80 pixels.
    for (QScrollBar* bar : {tbVertical(), tbHoriz(), tbDepth(), tbTurn(), tbBreed(), tbHeight()})
        EXPECT_GE(thumbTravel(*bar), 80)
            << "bar " << bar->width() << " px wide, range " << bar->minimum() << ".." << bar->maximum();
    // The smallest window still fits a small screen.
    EXPECT_LE(form->minimumSize().width(), 1024);
    EXPECT_LE(form->minimumSize().height(), 768);
}

TEST_F(LayoutTest, TheAngleShowsItsWholeValue) {
    showSmallest();
    QSpinBox* angle = seEye();
    EXPECT_GE(angle->width(), angle->sizeHint().width());
    const QString widest = angle->prefix() + QString::number(angle->maximum()) + angle->suffix();
    const QLineEdit* edit = angle->findChild<QLineEdit*>();
    ASSERT_NE(edit, nullptr);
    // The text's room inside the edit: its width less the frame and text margins.
    const QMargins margins = edit->textMargins();
    const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
    EXPECT_GE(edit->width() - margins.left() - margins.right() - 2 * frame,
              edit->fontMetrics().horizontalAdvance(widest))
        << "edit " << edit->width() << " px";
}

TEST_F(LayoutTest, EachValueSitsWithItsOwnBar) {
    showSmallest();
    // Every value the bars can show.
    tbVertical()->setValue(-300);
    tbHoriz()->setValue(-300);
    tbTurn()->setValue(-1800);
    tbDepth()->setValue(80);
    QApplication::processEvents();

    QList<QLabel*> captions;
    for (QLabel* label : form->findChildren<QLabel*>())
        if (QStringList{"Angle", "Vertical", "Horiz.", "Depth", "Turn"}.contains(
                WithoutAccessKey(label->text())))
            captions << label;
    ASSERT_EQ(captions.size(), 5);

    const std::pair<QScrollBar*, QLabel*> pairs[] = {{tbVertical(), lbVertical()}, {tbHoriz(), lbHoriz()},
                                                     {tbDepth(), lbDepth()},       {tbTurn(), lbTurn()},
                                                     {tbBreed(), lbBreed()},       {tbHeight(), lbHeight()}};
    for (const auto& [bar, value] : pairs) {
        const QString where = value->text();
        const int textWidth = value->fontMetrics().horizontalAdvance(value->text());
        EXPECT_GE(value->contentsRect().width(), textWidth) << qPrintable(where);
        // Where the text itself stands, in the window's coordinates.
        const bool right = value->alignment() & Qt::AlignRight;
        const QRect text(value->mapTo(form.get(), QPoint(right ? value->width() - textWidth : 0, 0)),
                         QSize(textWidth, value->height()));
        // Its own bar is the nearest of all.
        const int own = gapBetween(text, barRect(*form, bar));
        for (const auto& [other, unused] : pairs) {
            if (other == bar) continue;
            EXPECT_LT(own, gapBetween(text, barRect(*form, other))) << qPrintable(where);
        }
        // And it is nearer to its bar than to the caption that follows it in its row.
        if (QLabel* next = nextCaptionAfter(value, captions)) {
            const QRect caption(next->mapTo(form.get(), QPoint(0, 0)), next->size());
            EXPECT_LT(own, gapBetween(text, caption)) << qPrintable(where + " before " + next->text());
        }
    }
}
