// A form: a top-level window built from its layout description, owning its controls.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vcl/TControl.h"

namespace vcl {

class PublishedTable;

class TForm : public TControl {
public:
    ~TForm() override;

    void Show();
    // Closes the window; closing the main form ends the application's loop.
    void Close();
    [[nodiscard]] TControl* FindComponent(const std::string& name) const;

    // For the layout builder: the form takes the control, then is told when every property is set.
    void addControl(std::unique_ptr<TControl> control);
    void loaded();
    bool setProperty(const PropertyValue& value) override;

protected:
    TForm();

    // Builds the form from a layout description compiled in as a Qt resource (":/...").
    void ReadLayout(const std::string& resourcePath, PublishedTable& published);
    // Builds the form from a layout text; `source` names it in errors.
    void LoadLayout(std::string_view text, const std::string& source, PublishedTable& published);

private:
    enum class BorderStyle { sizeable, toolWindow };

    void closed();
    [[nodiscard]] bool setFontProperty(const PropertyValue& value);
    void orderTabs();

    std::vector<std::unique_ptr<TControl>> controls_;
    BorderStyle borderStyle_ = BorderStyle::sizeable;
    int left_ = 0;
    int top_ = 0;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
};

}  // namespace vcl
