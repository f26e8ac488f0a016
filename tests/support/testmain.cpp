// Shared main of every test program, compiled into each with KUBIQO_TEST_APP naming the
// application object its unit needs: 0 none but Qt Core (QCoreApplication), 1 widgets that are
// never drawn on a screen (QApplication, offscreen when there is no display), 2 a display (GL or
// shown windows). An error sink records the texts the program would show in a message box.
#include "support/testsupport.h"

#include "common/errorreport.h"

#include <QApplication>
#include <QCoreApplication>
#include <gtest/gtest.h>
#include <memory>
#include <sys/resource.h>

#ifndef KUBIQO_TEST_APP
#define KUBIQO_TEST_APP 2
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KUBIQO_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KUBIQO_TEST_ASAN 1
#endif
#endif

QStringList& shownErrors() {
    static QStringList errors;
    return errors;
}

namespace {
// A fault that loops and allocates fails at once instead of taking the machine's memory. The
// largest real need is a GL test on llvmpipe; AddressSanitizer reserves terabytes of address
// space, so the sanitizer build goes without.
void limitMemory() {
#ifndef KUBIQO_TEST_ASAN
    constexpr rlim_t Limit = rlim_t(4) << 30;
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > Limit)) {
        limit.rlim_cur = Limit;
        setrlimit(RLIMIT_AS, &limit);
    }
#endif
}

std::unique_ptr<QCoreApplication> makeApplication(int& argc, char** argv) {
#if KUBIQO_TEST_APP == 0
    return std::make_unique<QCoreApplication>(argc, argv);
#else
#if KUBIQO_TEST_APP == 1
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    // Pixels compared in GL tests are Mesa's software renderer's.
    if (qEnvironmentVariableIsEmpty("LIBGL_ALWAYS_SOFTWARE"))
        qputenv("LIBGL_ALWAYS_SOFTWARE", "1");
#endif
    return std::make_unique<KubiqoApplication>(argc, argv);
#endif
}
} // namespace

int main(int argc, char** argv) {
    limitMemory();
    ::testing::InitGoogleTest(&argc, argv);
    // The tests' servers listen on 127.0.0.1: a proxy named in the environment must not catch them.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qunsetenv(name);
    // Listing tests must work without a display (the flag has left argv by now).
    if (GTEST_FLAG_GET(list_tests))
        return RUN_ALL_TESTS();
    const auto app = makeApplication(argc, argv);
    QCoreApplication::setApplicationName("Kubiqo");
    setErrorSink([](const QString& text) { shownErrors().append(text); });
    return RUN_ALL_TESTS();
}
