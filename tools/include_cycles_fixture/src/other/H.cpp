#include "H.h"
#include "cross/F.h"
