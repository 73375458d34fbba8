#pragma once
#include "loop/inner/C.h"
