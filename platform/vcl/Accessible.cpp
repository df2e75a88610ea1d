// The form as a window, the image as a picture and the progress bar with its value, for screen readers.
#include "vcl/Accessible.h"

#include <QAccessibleWidget>

#include "vcl/FormWidget.h"
#include "vcl/ImageWidget.h"
#include "vcl/ProgressBarWidget.h"

namespace vcl {
namespace {

// The position in the range; a reader can read it but not move it.
class ProgressBarAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressBarAccessible(ProgressBarWidget& bar) : QAccessibleWidget(&bar, QAccessible::ProgressBar) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface) {
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    [[nodiscard]] QVariant currentValue() const override { return bar().position(); }
    void setCurrentValue(const QVariant& /*value*/) override {}
    [[nodiscard]] QVariant maximumValue() const override { return bar().maximum(); }
    [[nodiscard]] QVariant minimumValue() const override { return bar().minimum(); }
    [[nodiscard]] QVariant minimumStepSize() const override { return 1; }

private:
    [[nodiscard]] const ProgressBarWidget& bar() const { return static_cast<const ProgressBarWidget&>(*widget()); }
};

// Qt asks with each class name of the object's line of descent in turn; the toolkit's widgets declare no class name of
// their own (no Q_OBJECT), so they are told by their type.
QAccessibleInterface* toolkitInterface(const QString& /*className*/, QObject* object) {
    // Qt's cache of interfaces owns what this returns.
    if (auto* form = dynamic_cast<FormWidget*>(object)) {
        return new QAccessibleWidget(form, QAccessible::Window);
    }
    if (auto* image = dynamic_cast<ImageWidget*>(object)) {
        return new QAccessibleWidget(image, QAccessible::Graphic);
    }
    if (auto* bar = dynamic_cast<ProgressBarWidget*>(object)) {
        return new ProgressBarAccessible(*bar);
    }
    return nullptr;
}

}  // namespace

void installAccessibleInterfaces() {
    // Qt asks the factories installed last first.
    QAccessible::installFactory(&toolkitInterface);
}

}  // namespace vcl
