#pragma once
// The dark look: light grey text on a near-black page.

#include "editor/themes/QuilloThemeBase.h"

class QuilloThemeDark final : public QuilloThemeBase {
public:
    QuilloThemeDark();
};
