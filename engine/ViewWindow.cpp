// Reading and writing the view window through its bound texts.
#include "engine/ViewWindow.h"

#include "rtl/FloatConvert.h"

namespace engine {

ViewWindow readViewWindow(const BoundTexts& texts) {
    ViewWindow view;
    view.pMin = rtl::strToFloat(texts[0]);
    view.pMax = rtl::strToFloat(texts[1]);
    view.qMin = rtl::strToFloat(texts[2]);
    view.qMax = rtl::strToFloat(texts[3]);
    return view;
}

BoundTexts writeViewWindow(const ViewWindow& view) {
    return {rtl::floatToStr(view.pMin), rtl::floatToStr(view.pMax), rtl::floatToStr(view.qMin),
            rtl::floatToStr(view.qMax)};
}

}  // namespace engine
