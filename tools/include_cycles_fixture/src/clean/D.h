#pragma once
#include "clean/inner/E.h"
#include "loop/A.h"
