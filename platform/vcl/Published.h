// The published table of one form class, filled from member pointers to its fields and handlers.
#pragma once

#include <string>
#include <utility>

#include "vcl/Events.h"
#include "vcl/PublishedTable.h"

namespace vcl {

template <class Form>
class Published final : public PublishedTable {
public:
    Published(Form& form, std::string className) : PublishedTable(std::move(className)), form_(form) {}

    template <class Control>
    Published& field(std::string name, Control* Form::*member) {
        addField(std::move(name), [&form = form_, member](TControl& control) {
            auto* typed = dynamic_cast<Control*>(&control);
            if (typed == nullptr) {
                return false;
            }
            form.*member = typed;
            return true;
        });
        return *this;
    }

    Published& handler(std::string name, void (Form::*method)(TObject*)) {
        addHandler(std::move(name), TNotifyEvent([&form = form_, method](TObject* sender) { (form.*method)(sender); }));
        return *this;
    }

    Published& handler(std::string name, void (Form::*method)(TObject*, TMouseButton, TShiftState, int, int)) {
        addHandler(std::move(name),
                   TMouseEvent([&form = form_, method](TObject* sender, TMouseButton button, TShiftState shift, int x,
                                                       int y) { (form.*method)(sender, button, shift, x, y); }));
        return *this;
    }

private:
    Form& form_;
};

}  // namespace vcl
