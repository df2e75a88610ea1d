// The root of the toolkit's classes: what a handler receives as its sender.
#pragma once

namespace vcl {

class TObject {
public:
    TObject() = default;
    virtual ~TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
};

}  // namespace vcl
