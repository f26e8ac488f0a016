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
    // The tests' servers listen on 127.0.0.1: a proxy named in the environment must not catch them.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // Listing tests must work without a display.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]).startsWith("--gtest_list_tests")) return RUN_ALL_TESTS();
    KubiqoApplication app(argc, argv);
    app.setApplicationName("Kubiqo");
    setErrorSink([](const QString& text) { shownErrors().append(text); });
    return RUN_ALL_TESTS();
}
