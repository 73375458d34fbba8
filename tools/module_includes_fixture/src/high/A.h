#pragma once
#include "low/L.h"
