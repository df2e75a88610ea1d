// The base of every control: a name, a place on its form, a hint and a cursor, shown by one Qt widget.
#pragma once

#include <memory>
#include <string>

#include "vcl/TObject.h"

class QWidget;

namespace vcl {

class PropertyValue;

class TControl : public TObject {
public:
    ~TControl() override;

    [[nodiscard]] const std::string& Name() const noexcept { return name_; }
    [[nodiscard]] int Width() const;
    [[nodiscard]] int Height() const;

    // The Qt widget that shows the control; its objectName is the control's name.
    [[nodiscard]] QWidget& widget() const noexcept { return widget_; }

    // Tells a screen reader the message, as a reader hears a live region, without showing anything. Qt 6.8 carries it
    // (to AT-SPI as an announcement); Qt 6.4 has no way to, and the reader hears nothing.
    void announce(const std::string& message) const;

    void setName(std::string name);
    // Sets one property from the layout; false when the class has no property of that name.
    virtual bool setProperty(const PropertyValue& value);
    // Called once every control of the form has its properties and references.
    virtual void loaded();

protected:
    // Each widget has one owner: a child widget belongs to its Qt parent, a window, which has none, to its
    // control.
    explicit TControl(QWidget& child);
    explicit TControl(std::unique_ptr<QWidget> window);

private:
    void applyHint();

    std::unique_ptr<QWidget> window_;
    QWidget& widget_;
    std::string name_;
    std::string hint_;
    bool showHint_ = false;
};

}  // namespace vcl
