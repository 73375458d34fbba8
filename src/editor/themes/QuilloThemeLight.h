#pragma once
// The light look: dark grey text on an off-white page.

#include "editor/themes/QuilloThemeBase.h"

class QuilloThemeLight final : public QuilloThemeBase {
public:
    QuilloThemeLight();
};
