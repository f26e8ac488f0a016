// Shared main of every test program: a QApplication for widgets and GL, and an error sink
// that records the texts the program would show in a message box.
#include "support/testsupport.h"

#include "common/errorreport.h"

#include <QApplication>
#include <gtest/gtest.h>

QStringList& shownErrors() {
    static QStringList errors;
    return errors;
}

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Listing tests must work without a display.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--gtest_list_tests"))
            return RUN_ALL_TESTS();
    KubiqoApplication app(argc, argv);
    app.setApplicationName("Kubiqo");
    setErrorSink([](const QString& text) { shownErrors().append(text); });
    return RUN_ALL_TESTS();
}
