// What the tests of the main window share: the window, shown and active before each test and gone after it, and the
// error boxes it shows, recorded in place of the real box.
#pragma once

#include <QObject>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VclTestMain.h"
#include "ui/Unit1.h"

class MainWindowTest : public QObject {
    Q_OBJECT

protected slots:
    // A test class with set-up or clean-up of its own calls these from its init() and cleanup().
    void init();
    void cleanup();

protected:
    [[nodiscard]] TForm1& form() const { return *form_; }
    [[nodiscard]] const std::vector<RecordedErrorBoxes::Box>& boxes() const { return boxes_->boxes(); }
    [[nodiscard]] std::vector<std::string> boxTexts() const { return boxes_->texts(); }

private:
    std::optional<RecordedErrorBoxes> boxes_;
    std::unique_ptr<TForm1> form_;
};
