// The preview in the host window.
#pragma once

namespace tolvi {

struct PreviewState {
    int PreviewDepth = 0;
};
extern PreviewState gPreview;

void PreviewFrame();

}  // namespace tolvi
