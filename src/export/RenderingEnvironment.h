#pragma once
// Worker threads that build themed pages read the settings store, the font manager and the
// bundle. Each is made on first use; preparing them on the main thread before a render starts
// keeps that first use off the workers.

void prepareRenderingEnvironment();
