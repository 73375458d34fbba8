#include "low/L.h"
#include "high/A.h"
