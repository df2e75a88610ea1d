// The layout builder and its table of control classes.
#include "vcl/LayoutBuilder.h"

#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "vcl/ELayoutError.h"
#include "vcl/PropertyValue.h"
#include "vcl/PublishedTable.h"
#include "vcl/TBitBtn.h"
#include "vcl/TButton.h"
#include "vcl/TEdit.h"
#include "vcl/TForm.h"
#include "vcl/TImage.h"
#include "vcl/TLabel.h"
#include "vcl/TProgressBar.h"

namespace vcl {
namespace {

using Factory = std::unique_ptr<TControl> (*)(QWidget& parent);

template <class Control>
[[nodiscard]] std::unique_ptr<TControl> create(QWidget& parent) {
    return std::make_unique<Control>(parent);
}

[[nodiscard]] const std::map<std::string, Factory, std::less<>>& factories() {
    static const std::map<std::string, Factory, std::less<>> table = {
        {"TBitBtn", &create<TBitBtn>}, {"TButton", &create<TButton>}, {"TEdit", &create<TEdit>},
        {"TImage", &create<TImage>},   {"TLabel", &create<TLabel>},   {"TProgressBar", &create<TProgressBar>},
    };
    return table;
}

class Builder {
public:
    Builder(TForm& form, PublishedTable& published, const std::string& source)
        : form_(form), published_(published), source_(source) {}

    void build(const LayoutObject& root) {
        if (root.className != published_.className()) {
            fail(root.line, "The layout describes a " + root.className + ", the form is a " + published_.className());
        }
        form_.setName(root.name);
        setProperties(form_, root);
        for (const LayoutObject& child : root.children) {
            addControl(child);
        }
        const std::vector<std::string> unused = published_.unusedNames();
        if (!unused.empty()) {
            fail(root.line, "The form publishes " + unused.front() + ", which the layout of " + root.name + " lacks");
        }
        published_.resolveReferences();
        form_.loaded();
    }

private:
    [[noreturn]] void fail(int line, const std::string& text) const { throw ELayoutError(source_, line, text); }

    void setProperties(TControl& control, const LayoutObject& object) {
        for (const LayoutProperty& property : object.properties) {
            if (!control.setProperty(PropertyValue(property, source_, published_))) {
                fail(property.line, "Unknown property " + property.name + " of " + object.className);
            }
        }
    }

    void addControl(const LayoutObject& object) {
        const auto factory = factories().find(object.className);
        if (factory == factories().end()) {
            fail(object.line, "Unknown class " + object.className);
        }
        if (form_.FindComponent(object.name) != nullptr) {
            fail(object.line, "A second control named " + object.name);
        }
        std::unique_ptr<TControl> control = factory->second(form_.widget());
        control->setName(object.name);
        switch (published_.bindField(object.name, *control)) {
        case PublishedTable::Binding::bound:
            break;
        case PublishedTable::Binding::unknownName:
            fail(object.line, "The form publishes no field " + object.name);
        case PublishedTable::Binding::wrongClass:
            fail(object.line, "The field " + object.name + " of the form is not a " + object.className);
        }
        setProperties(*control, object);
        if (!object.children.empty()) {
            fail(object.children.front().line, "A " + object.className + " cannot hold other controls");
        }
        form_.addControl(std::move(control));
    }

    TForm& form_;
    PublishedTable& published_;
    const std::string& source_;
};

}  // namespace

void buildLayout(TForm& form, const LayoutObject& root, PublishedTable& published, const std::string& source) {
    Builder(form, published, source).build(root);
}

}  // namespace vcl
