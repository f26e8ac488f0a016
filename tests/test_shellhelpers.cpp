/*
 * Checks the time stamps, processor speed texts and desktop opening of the shell helpers without
 * depending on the real clock or desktop. Time tests put a fixed moment behind TimeStampText or
 * pass day counts directly, while speed tests feed raw system text to the parsers. The replaced
 * clock is shared state, so each test that sets it must put the real one back.
 */
#include "common/shellhelpers.h"
#include "support/testsupport.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace {
// Fixes the clock for one test and puts the real one back afterwards.
class FixedClock {
  public:
    explicit FixedClock(const QDateTime& moment) {
        setClockForTesting([moment] { return moment; });
    }
    // Runs also when a failed ASSERT leaves the test early. It restores the real clock, not an
    // earlier fixed one, so these objects must not be nested.
    ~FixedClock() { setClockForTesting(nullptr); }
};

QDateTime localMoment(int year, int month, int day, int hour, int minute, int second = 0, int msec = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second, msec));
}
} // namespace

TEST(TimeStamp, TextOfInjectedMoments) {
    struct Case {
        QDateTime moment;
        const char* stamp;
        const char* fromFifth; // what a result file name takes
    };
    // A stamp is the day count times 1,000,000, rounded. For 14:30 on 1 March 2025 that is day
    // 45717 plus 14.5 / 24 = 0.604167, giving "45717604167". Dropping four digits leaves the last
    // digit of the day and the six of the fraction, so the shorter text repeats every ten days.
    const Case cases[] = {
        {localMoment(2025, 3, 1, 14, 30), "45717604167", "7604167"},
        {localMoment(2006, 1, 1, 12, 0), "38718500000", "8500000"},
        {QDateTime(QDate(1899, 12, 30).addDays(38880), QTime(12, 0)), "38880500000", "0500000"},
        {localMoment(1927, 5, 18, 0, 0), "10000000000", "0000000"},
    };
    for (const Case& c : cases) {
        FixedClock clock(c.moment);
        const QString stamp = TimeStampText();
        EXPECT_EQ(stamp, c.stamp) << c.moment.toString().toStdString();
        EXPECT_EQ(stamp.mid(4), c.fromFifth);
    }
}

// Day 0 is midnight on 30 December 1899; 18:00 adds 0.75 and one millisecond adds 1 / 86,400,000.
TEST(TimeStamp, DayCountKeepsTheTimeOfDayAsFraction) {
    EXPECT_DOUBLE_EQ(DateTimeToDays(localMoment(1899, 12, 30, 0, 0)), 0.0);
    EXPECT_DOUBLE_EQ(DateTimeToDays(localMoment(2006, 1, 1, 0, 0)), 38718.0);
    EXPECT_DOUBLE_EQ(DateTimeToDays(localMoment(2006, 1, 1, 18, 0)), 38718.75);
    EXPECT_DOUBLE_EQ(DateTimeToDays(localMoment(2006, 1, 1, 0, 0, 0, 1)), 38718.0 + 1 / 86400000.0);
    // A moment given in UTC counts in local time, as the user's clock shows it.
    const QDateTime local = localMoment(2025, 3, 1, 14, 30);
    EXPECT_DOUBLE_EQ(DateTimeToDays(local.toUTC()), DateTimeToDays(local));
}

// 38718000000.5 goes down to the even 38718000000, and 38718000001.5 goes up to 38718000002.
// Rounding every half up would turn the first into 38718000001.
TEST(TimeStamp, ExactHalvesRoundToEven) {
    // Day counts whose product with 1,000,000 is exactly a half.
    EXPECT_EQ(TimeStampTextFor(38718.0000005), "38718000000");
    EXPECT_EQ(TimeStampTextFor(38718.0000015), "38718000002");
    EXPECT_EQ(TimeStampTextFor(45717.0000025), "45717000002");
    EXPECT_EQ(TimeStampTextFor(45717.0000035), "45717000004");
}

TEST(TimeStamp, MomentsATenthOfASecondApartDiffer) {
    const QDateTime first = localMoment(2025, 3, 1, 14, 30, 0, 0);
    QString a, b;
    {
        FixedClock clock(first);
        a = TimeStampText();
    }
    {
        // One unit of the stamp is a millionth of a day, 0.0864 seconds, so 100 ms always moves it
        // by at least one.
        FixedClock clock(first.addMSecs(100));
        b = TimeStampText();
    }
    EXPECT_NE(a, b);
}

TEST(TimeStamp, RealClockIsBackAfterTesting) {
    // A moment decades away makes a fixed clock left in place miss the one-second tolerance below.
    setClockForTesting([] { return localMoment(2000, 1, 1, 0, 0); });
    setClockForTesting(nullptr);
    const double now = DateTimeToDays(QDateTime::currentDateTime());
    EXPECT_NEAR(NowAsDays(), now, 1.0 / 86400); // within a second
}

TEST(CpuSpeed, FromCpuInfoText) {
    struct Case {
        const char* text;
        const char* speed;
    };
    // The first usable clock line decides, so 2400 wins over the second processor's 800. The key
    // must match as a whole, which is why "cpu MHz dynamic" is passed over. A missing, unreadable
    // or zero clock gives an empty text.
    const Case cases[] = {
        {"processor\t: 0\nmodel name\t: Some CPU\ncpu MHz\t\t: 2400.000\ncache size\t: 512 KB\n"
         "processor\t: 1\ncpu MHz\t\t: 800.000\n",
         "2400 MHz"},
        {"cpu MHz\t\t: 2096.010\n", "2096 MHz"},
        {"cpu MHz : 2500.5\n", "2500 MHz"}, // half to even
        {"cpu MHz : 2501.5\n", "2502 MHz"},
        {"cpu MHz dynamic : 1200\ncpu MHz : 3000\n", "3000 MHz"},
        {"processor : 0\nBogoMIPS : 48.00\n", ""}, // no clock given (many ARM boards)
        {"cpu MHz : unknown\n", ""},
        {"cpu MHz : 0\n", ""},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPUSpeedTextFromCpuInfo(c.text), c.speed) << c.text;
}

// Kilohertz are divided by 1000 with the same rounding: 2095500 is 2095.5 and becomes the even
// 2096.
TEST(CpuSpeed, FromMaximumFrequencyInKiloHertz) {
    EXPECT_EQ(CPUSpeedTextFromMaxFrequency("3500000\n"), "3500 MHz");
    EXPECT_EQ(CPUSpeedTextFromMaxFrequency("2095500"), "2096 MHz");
    EXPECT_EQ(CPUSpeedTextFromMaxFrequency(""), "");
    EXPECT_EQ(CPUSpeedTextFromMaxFrequency("fast"), "");
}

// The speed differs by machine and may be unavailable, so only the form is checked; the first
// digit cannot be 0.
TEST(CpuSpeed, OfThisMachineIsEmptyOrMegaHertz) {
    const QString text = CPUSpeedText();
    if (!text.isEmpty()) {
        EXPECT_TRUE(QRegularExpression("^[1-9][0-9]* MHz$").match(text).hasMatch()) << text.toStdString();
    }
}

TEST(ShellOpen, HandsTheTargetToTheDesktopAndReportsItsAnswer) {
    RecordingShell desktop;
    EXPECT_TRUE(ShellOpen("mailto:someone@example.com?subject=Hi"));
    // A refused target is still recorded, so both appear in the list below.
    desktop.answer = false;
    EXPECT_FALSE(ShellOpen("/no/such/file.htm"));
    EXPECT_EQ(desktop.opened, QStringList({"mailto:someone@example.com?subject=Hi", "/no/such/file.htm"}));
}
