// The main of a Qt test of window code: the toolkit's application object first, then the test class.
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QTimer>

#include "vcl/TApplication.h"

template <class Test>
int runVclTests(int argc, char** argv) {
    vcl::TApplication application;
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Зельдавин");
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// Runs the application's loop; should it not end by itself within ten seconds, ends it and returns false.
[[nodiscard]] inline bool runLoopUntilItEnds() {
    bool timedOut = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&timedOut] {
        timedOut = true;
        QCoreApplication::exit(1);
    });
    guard.start(10000);
    vcl::Application->Run();
    return !timedOut;
}
