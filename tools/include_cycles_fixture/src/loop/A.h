#pragma once
#include "loop/B.h"
