#pragma once
// Which font families the system has installed, asked by the settings store and the font manager.

#include <QString>

// Whether a family whose name begins with this one is installed; an empty name is none.
bool isInstalledFontName(const QString& name);
