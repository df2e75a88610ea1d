// The main window's test fixture.
#include "MainWindowTest.h"

#include <QTest>

void MainWindowTest::init() {
    boxes_.emplace();
    form_ = std::make_unique<TForm1>();
    form_->Show();
    QVERIFY(QTest::qWaitForWindowActive(&form_->widget()));
}

void MainWindowTest::cleanup() {
    form_.reset();
    boxes_.reset();
}
