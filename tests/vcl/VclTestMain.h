// The main of a Qt test of window code: the toolkit's application object first, then the test class.
#pragma once

#include <QTest>

#include "vcl/TApplication.h"

template <class Test>
int runVclTests(int argc, char** argv) {
    vcl::TApplication application;
    vcl::Application->Initialize();
    vcl::Application->SetTitle("Зельдавин");
    Test test;
    return QTest::qExec(&test, argc, argv);
}
